// Laps per driver as 3-D bars: of one run with a legend, or of all runs laid over each other.
#include "chartaxes.h"
#include "charts.h"
#include "graphicsmode.h"
#include "rundata.h"

using gfx::maxX;
using gfx::maxY;

namespace {

// A legend name ends before the next column's small bar (columns 120 pixels apart, the bar
// 30 pixels left of its name).
constexpr int kLegendNamePx = 85;

// A bar between two columns in either order: narrow slots give a left edge right of the
// right one.
void drawDriverBar(int x1, int x2, int laps, int lapStep, int depthPx) {
  int left = std::min(x1, x2), right = std::max(x1, x2);
  gfx::bar3d(left, maxY() - 30 - laps * lapStep, right, maxY() - 30, depthPx, true);
}

void drawOneRun(int r, int lapStep) {
  gfx::setTextStyle(gfx::Font::Triplex, gfx::Direction::Horizontal, 2);
  gfx::setColour(gfx::kWhite);
  gfx::outTextXY(10, 40, statisticsRunTitle(r));
  gfx::setTextJustify(gfx::HorizontalJustify::Centre, gfx::VerticalJustify::Centre);
  drawCommonAxes();
  drawLapTicks(runData.lapScaleMax);

  int n = runData.driverCount;
  if (n < 1) return;
  int barStep = (maxX() - 60) / n;
  setText(gfx::Font::Small, 4, gfx::HorizontalJustify::Left, gfx::VerticalJustify::Bottom);
  int lx = maxX() - 350, k = 0;
  for (int p = 1; p <= n; ++p) {
    const RunDriverData& d = runData.drivers[p - 1];
    gfx::setFillStyle(driverPattern(p), driverColour(p));
    gfx::setColour(driverColour(p));
    drawDriverBar(barStep * (p - 1) + 40, barStep * p + 20, d.laps, lapStep, 10);
    if (k > 4) {
      k = 0;
      lx += 120;
    }
    gfx::bar3d(lx - 30, 20 * k + 5, lx - 10, 20 * k + 20, 5, true);
    gfx::outTextXY(lx, 20 * k + 9, fitToWidth(d.displayName, kLegendNamePx));
    ++k;
  }
}

void drawRunOfSeries(bool lastRun, int lapStep) {
  int n = runData.driverCount;
  int slots = std::max(stats.raceDriverCount, n);
  gfx::setTextStyle(gfx::Font::Triplex, gfx::Direction::Horizontal, 2);
  gfx::setColour(gfx::kWhite);
  gfx::outTextXY(10, 40, "Alle Läufe"_cp);
  gfx::setTextJustify(gfx::HorizontalJustify::Centre, gfx::VerticalJustify::Centre);
  drawCommonAxes();
  if (slots < 1) return;
  int slotStep = (maxX() - 60) / slots;
  if (lastRun) {
    drawLapTicks(runData.lapScaleMax);
    for (int i = 1; i <= slots; ++i)
      gfx::line(slotStep * i + 30, maxY() - 32, slotStep * i + 30, maxY() - 28);
  }
  gfx::setFillStyle(gfx::kSolidFill, gfx::kWhite);
  gfx::setColour(gfx::kWhite);
  for (int p = 1; p <= n; ++p)
    drawDriverBar(slotStep * (p - 1) + 40, slotStep * p + 20, runData.drivers[p - 1].laps, lapStep,
                  10);
}

}  // namespace

void drawBarChart(int r, BarSeries& series) {
  if (!series.graphicsOpen) {
    if (!openGraphicsOrSay()) {
      releaseRunData();
      return;
    }
    series.graphicsOpen = true;
  }
  gfx::setColour(gfx::kWhite);
  setText(gfx::Font::Small, 5, gfx::HorizontalJustify::Left, gfx::VerticalJustify::Bottom);
  gfx::outTextXY(10, 20, stats.settings.eventTitle);
  int lapStep = lapStepPx(runData.lapScaleMax);
  if (stats.allRunsMode)
    drawRunOfSeries(series.lastRun, lapStep);
  else
    drawOneRun(r, lapStep);
  releaseRunData();
  if (series.lastRun) {
    waitForChartEnter({"balken", stats.allRunsMode ? 0 : r});
    closeGraphics();
    series.graphicsOpen = false;
  }
}
