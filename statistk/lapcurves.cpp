// Laps over run time, one curve per driver, on the time axis of the run's nominal length.
#include <cstdint>

#include "buttonpanel.h"
#include "chartaxes.h"
#include "charts.h"
#include "platform/timeunits.h"
#include "rundata.h"
#include "textui/helpers.h"

using gfx::maxX;
using gfx::maxY;

namespace {

// The legend's names from maxX - 200 to the screen's edge.
constexpr int kLegendWidthPx = 195;

// The minutes the time axis spans: the run's own, or for a run without a length the
// whole minutes its laps reach (at least one).
int axisMinutes() {
  if (runData.runMinutes > 0) return runData.runMinutes;
  int reached =
      (runData.lastLapEntryMax + plat::kHundredthsPerMinute - 1) / plat::kHundredthsPerMinute;
  return std::max(1, reached);
}

void drawMinuteTicks(int minutes) {
  int stepPx = (maxX() - 60) / minutes;
  setText(gfx::Font::Small, 4, gfx::HorizontalJustify::Centre, gfx::VerticalJustify::Centre);
  for (int i = 1; i <= minutes; ++i) {
    int x = stepPx * i + 30;
    gfx::line(x, maxY() - 33, x, maxY() - 27);
    gfx::outTextXY(stepPx * i + 28, maxY() - 18, realToText(i, 2, 0));
  }
}

void drawCurve(const RunDriverData& d, int j, int minutes, int lapStep) {
  // A lap counted after the run's time lies beyond the time axis: the curve ends at its end.
  const int axisEnd = maxX() - 30;
  int x = 30, y = maxY() - 30;
  for (int i = 1; i <= d.laps && x < axisEnd; ++i) {
    int64_t e = lapEntry(d, i);
    int64_t nx = 30 + e * (maxX() - 60) / (int64_t{minutes} * plat::kHundredthsPerMinute);
    int ny = maxY() - 30 - lapStep * i;
    if (nx > axisEnd) {
      ny = y + static_cast<int>((ny - y) * (axisEnd - x) / (nx - x));
      nx = axisEnd;
    }
    gfx::line(x, y, static_cast<int>(nx), ny);
    x = static_cast<int>(nx);
    y = ny;
  }
  int n = runData.driverCount;
  gfx::outTextXY(maxX() - 200, maxY() - 50 - 15 * n + 15 * j,
                 fitToWidth(d.displayName, kLegendWidthPx));
}

}  // namespace

void drawLapCurvesPicture(int r) {
  drawCentredTitles(statisticsRunTitle(r), stats.settings.eventTitle);
  drawCommonAxes();
  setText(gfx::Font::Small, 5, gfx::HorizontalJustify::Centre, gfx::VerticalJustify::Centre);
  gfx::outTextXY(maxX() / 2, maxY() - 7, "Fahrzeit (in Minuten)");

  int minutes = axisMinutes();
  drawMinuteTicks(minutes);
  drawLapTicks(runData.lapScaleMax);

  int lapStep = lapStepPx(runData.lapScaleMax);
  setText(gfx::Font::TriplexScript, 1, gfx::HorizontalJustify::Left, gfx::VerticalJustify::Bottom);
  gfx::setLineStyle(gfx::LineStyle::Solid, 3);
  for (int j = 1; j <= runData.driverCount; ++j) {
    gfx::setColour(driverColour(j));
    drawCurve(runData.drivers[j - 1], j, minutes, lapStep);
  }
  gfx::setLineStyle(gfx::LineStyle::Solid, 1);
}

int drawLapCurves(int r) {
  if (!openGraphicsOrSay()) {
    releaseRunData();
    return kChartLeave;
  }
  drawLapCurvesPicture(r);
  releaseRunData();
  int answer = runButtonPanel(buttonPanel, {"kurven", r});
  closeGraphics();
  return answer;
}
