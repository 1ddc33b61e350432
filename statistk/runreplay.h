// The run replayed as a race of growing bars, and the table of one run's laps and speeds.
#pragma once

#include <cstdint>

#include "statstate.h"

// The replay of the loaded run; ends with Enter.
void simulateRun(int r);
void showRunStatistics(int r);

// ---- the pieces, for the tests ----

// One driver's bar during the replay.
struct ReplayBar {
  int nextLap = 1;              // k: the lap being driven
  double lengthPx = 0.0;        // b
  TimeHundredths lapStart = 0;  // t0: entry of the last lap passed
};
// Race time advances by this much per step (0.2 s).
inline constexpr TimeHundredths kReplayStepHundredths = 20;
// One step at race time t: at most one lap passed, then the bar grows at that lap's pace
// (a lap of no duration adds its whole length at once).
void advanceReplayBar(const RunDriverData& driver, ReplayBar& bar, TimeHundredths t,
                      double pixelsPerLap);

// The best and the slowest lap of a driver (lap numbers; 0 without laps).
struct LapExtremes {
  int bestLap = 0;
  int slowestLap = 0;
};
LapExtremes lapExtremes(const RunDriverData& driver);
// Lap k's duration: e(k) - e(k - 1).
TimeHundredths lapDuration(const RunDriverData& driver, int k);
// Average speed in km/h over the laps driven; false when the last entry is 0.
bool averageSpeedKmh(const RunDriverData& driver, double trackLengthM, double& kmh);
// A lap's duration as " m: s:hh" (minutes, seconds, hundredths each two wide).
Text lapDurationText(TimeHundredths duration);
