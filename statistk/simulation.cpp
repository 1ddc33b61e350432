// The run replayed as a race of growing bars: each bar moves at the pace its driver drove
// each lap.
#include <cmath>

#include "chartaxes.h"
#include "graphicsmode.h"
#include "platform/terminal/keyboard.h"
#include "rundata.h"
#include "runreplay.h"

using gfx::maxX;
using gfx::maxY;

namespace {

// Rows of the replay: 40 pixels a driver while eight fit above the status line, closer
// rows for more drivers.
constexpr int kRowPitchPx = 40;
constexpr int kFirstBarTop = 140;
constexpr int kLastBarBottom = 440;
constexpr int kBarLeft = 110;
// In a window each step takes at least this long, so the replay can be watched.
constexpr int64_t kStepMicrosInWindow = 1000;

int rowPitchPx(int n) {
  if (n <= 8) return kRowPitchPx;
  return static_cast<int>((kLastBarBottom - kFirstBarTop) / (n - 0.5));
}

int barTop(int q, int pitch) { return kFirstBarTop + pitch * (q - 1); }

// The largest small-font size up to 4 whose names fit a row.
int nameSize(int pitch) {
  for (int size = 4; size > 1; --size) {
    gfx::setTextStyle(gfx::Font::Small, gfx::Direction::Horizontal, size);
    if (gfx::textHeight("Mg") <= pitch - 2) return size;
  }
  return 1;
}

// Between steps in a window: an Enter typed meanwhile (or the window closed) ends the wait
// after the replay; other keys are dropped. Headless runs take their keys from a script
// typed ahead, so the replay leaves them for what follows it, as the keyboard buffer did.
void takeKeysDuringReplay(bool& enterTyped) {
  if (!gfx::graphicsInWindow() || !plat::waitForKey(kStepMicrosInWindow)) return;
  if (isEnterOrClose(readKeyCode())) enterTyped = true;
}

}  // namespace

void advanceReplayBar(const RunDriverData& d, ReplayBar& bar, TimeHundredths t,
                      double pixelsPerLap) {
  if (bar.nextLap <= d.laps && lapEntry(d, bar.nextLap) <= t) {
    bar.lapStart = lapEntry(d, bar.nextLap);
    ++bar.nextLap;
  }
  if (bar.nextLap > d.laps || lapEntry(d, bar.nextLap) <= 0) return;
  TimeHundredths lapLength = lapEntry(d, bar.nextLap) - bar.lapStart;
  if (lapLength <= 0)
    bar.lengthPx += pixelsPerLap;
  else
    bar.lengthPx += pixelsPerLap / lapLength * kReplayStepHundredths;
}

void simulateRun(int r) {
  if (!openGraphicsOrSay()) {
    releaseRunData();
    return;
  }
  gfx::setColour(gfx::kWhite);
  setText(gfx::Font::Triplex, 2, gfx::HorizontalJustify::Centre, gfx::VerticalJustify::Centre);
  gfx::outTextXY(maxX() / 2, 40, statisticsRunTitle(r));
  gfx::setTextStyle(gfx::Font::Small, gfx::Direction::Horizontal, 5);
  gfx::outTextXY(maxX() / 2, 20, stats.settings.eventTitle);

  int n = runData.driverCount;
  int pitch = rowPitchPx(n);
  int barHeight = pitch / 2;
  setText(gfx::Font::Small, nameSize(pitch), gfx::HorizontalJustify::Left,
          gfx::VerticalJustify::Centre);
  for (int q = 1; q <= n; ++q) {
    gfx::setColour(driverColour(q));
    gfx::outTextXY(10, barTop(q, pitch) + barHeight / 2, runData.drivers[q - 1].displayName);
  }
  double pixelsPerLap = runData.lapScaleMax > 0 ? (maxX() - 140.0) / runData.lapScaleMax : 0.0;
  std::array<ReplayBar, kMaxRunDrivers> bars{};

  // Any key starts the replay, Esc too (and so closing the window does).
  gfx::present();
  readKeyCode();
  gfx::takeCloseRequest();
  setText(gfx::Font::Small, 6, gfx::HorizontalJustify::Centre, gfx::VerticalJustify::Centre);
  gfx::setColour(gfx::kWhite);
  gfx::outTextXY(maxX() / 2, maxY() - 20, "RENNEN LÄUFT"_cp);

  bool enterTyped = false;
  for (TimeHundredths t = 0; t <= runData.lastLapEntryMax;) {
    t += kReplayStepHundredths;
    for (int q = 1; q <= n; ++q) {
      const RunDriverData& d = runData.drivers[q - 1];
      ReplayBar& bar = bars[q - 1];
      gfx::setFillStyle(gfx::kSolidFill, driverColour(q));
      advanceReplayBar(d, bar, t, pixelsPerLap);
      if (bar.nextLap <= d.laps && lapEntry(d, bar.nextLap) > 0)
        gfx::bar(kBarLeft, barTop(q, pitch), kBarLeft + static_cast<int>(std::lround(bar.lengthPx)),
                 barTop(q, pitch) + barHeight);
    }
    takeKeysDuringReplay(enterTyped);
    if (t > INT32_MAX - kReplayStepHundredths) break;
  }

  gfx::setFillStyle(gfx::kSolidFill, gfx::kBlack);
  gfx::bar(maxX() / 2 - 100, maxY() - 35, maxX() / 2 + 100, maxY() - 5);
  gfx::setColour(gfx::kWhite);
  gfx::outTextXY(maxX() / 2, maxY() - 20, "RENNEN BEENDET");
  releaseRunData();
  if (!enterTyped) waitForChartEnter({"simulation", r});
  closeGraphics();
}
