// Mean lap time per driver as a point, with whiskers to the slowest and the fastest lap.
#include <cmath>

#include "buttonpanel.h"
#include "chartaxes.h"
#include "charts.h"
#include "platform/timeunits.h"
#include "rundata.h"
#include "runreplay.h"
#include "textui/helpers.h"

using gfx::maxX;
using gfx::maxY;

namespace {

constexpr double kHundredthsPerMinute = plat::kHundredthsPerMinute;
// Height of the scale from 0 to its top, in pixels.
constexpr double kScaleHeightPx = 329.0;
// The legend's names from maxX - 140 to the screen's edge.
constexpr int kLegendWidthPx = 135;

// The longest lap of the run, laps 2 onwards (0 when no driver has two laps).
TimeHundredths longestLap() {
  TimeHundredths longest = 0;
  for (int i = 0; i < runData.driverCount; ++i) {
    const RunDriverData& d = runData.drivers[i];
    for (int k = 2; k <= d.laps; ++k) longest = std::max(longest, lapDuration(d, k));
  }
  return longest;
}

void drawScale(double topMinutes) {
  setText(gfx::Font::Small, 4, gfx::HorizontalJustify::Right, gfx::VerticalJustify::Centre);
  gfx::outTextXY(45, 90, realToText(topMinutes, 2, 2));
  gfx::setLineStyle(gfx::LineStyle::Dotted, 1);
  for (int m = 0; m <= static_cast<int>(std::trunc(topMinutes)); ++m) {
    int y = maxY() - 60 - static_cast<int>(std::trunc(kScaleHeightPx * m / topMinutes));
    gfx::outTextXY(45, y, realToText(m, 2, 2));
    gfx::line(50, y, maxX() - 150, y);
  }
}

// A whisker from the mean's circle to a lap's height, with its cap and label.
void drawWhisker(int x, int fromY, TimeHundredths lap, double topMinutes) {
  double minutes = lap / kHundredthsPerMinute;
  int y = maxY() - 60 - static_cast<int>(std::trunc(minutes * kScaleHeightPx / topMinutes));
  gfx::line(x, fromY, x, y);
  gfx::line(x - 3, y, x + 3, y);
  gfx::setTextJustify(gfx::HorizontalJustify::Left, gfx::VerticalJustify::Centre);
  gfx::outTextXY(x + 7, y, realToText(minutes, 2, 2));
}

void drawDriver(int i, int slotPx, int legendY, double topMinutes) {
  const RunDriverData& d = runData.drivers[i - 1];
  gfx::setColour(driverColour(i));
  setText(gfx::Font::Small, 5, gfx::HorizontalJustify::Left, gfx::VerticalJustify::Centre);
  gfx::outTextXY(maxX() - 140, legendY, fitToWidth(d.displayName, kLegendWidthPx));
  if (d.laps == 0) return;
  double mean = lapEntry(d, d.laps) / static_cast<double>(d.laps) / kHundredthsPerMinute;
  int x = slotPx * (i - 1) + slotPx / 2 + 50;
  int ym = static_cast<int>(std::trunc(mean * kScaleHeightPx / topMinutes));
  setText(gfx::Font::Small, 4, gfx::HorizontalJustify::Right, gfx::VerticalJustify::Centre);
  gfx::circle(x, maxY() - 60 - ym, 3);
  gfx::outTextXY(x - 7, maxY() - 64 - ym, realToText(mean, 2, 2));
  if (d.laps < 2) return;
  LapExtremes extremes = lapExtremes(d);
  drawWhisker(x, maxY() - 63 - ym, lapDuration(d, extremes.slowestLap), topMinutes);
  drawWhisker(x, maxY() - 57 - ym, lapDuration(d, extremes.bestLap), topMinutes);
}

}  // namespace

int drawMeanTimes(int r) {
  if (!openGraphicsOrSay()) {
    releaseRunData();
    return kChartLeave;
  }
  drawCentredTitles(statisticsRunTitle(r), stats.settings.eventTitle);
  gfx::setColour(gfx::kWhite);
  gfx::rectangle(50, 90, maxX() - 150, maxY() - 60);
  gfx::rectangle(48, 88, maxX() - 148, maxY() - 58);

  double topMinutes = (longestLap() + 600) / kHundredthsPerMinute;
  drawScale(topMinutes);
  setText(gfx::Font::Small, 5, gfx::HorizontalJustify::Right, gfx::VerticalJustify::Centre,
          gfx::Direction::Vertical);
  gfx::outTextXY(10, 240, "Rundenzeiten in Minuten");
  gfx::setLineStyle(gfx::LineStyle::Solid, 1);

  int n = runData.driverCount;
  int slotPx = n < 1 ? 0 : static_cast<int>(std::trunc((maxX() - 200) / static_cast<double>(n)));
  for (int i = 1; i <= n; ++i) drawDriver(i, slotPx, 100 + 30 * (i - 1), topMinutes);
  releaseRunData();
  int answer = runButtonPanel(buttonPanel, {"mittel", r});
  closeGraphics();
  return answer;
}
