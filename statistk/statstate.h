// The statistics program's state: the chosen protocol with its settings, and the one run
// that is loaded for a diagram.
#pragma once

#include <array>
#include <cstdint>

#include "racefiles/protocolfile.h"
#include "racefiles/results.h"

inline constexpr int kMaxRunDrivers = 50;
inline constexpr std::size_t kMaxSettingText = 50;
inline constexpr std::size_t kMaxRunTitle = 50;

struct StatisticsState {
  Text protocolName;  // as the chooser gave it; empty when none is chosen
  RaceMode mode = RaceMode::Unknown;
  RaceSettings settings;    // each text cut to 50 characters
  int raceDriverCount = 0;  // N of a group race; 0 in a free race
  // Groups, heats and the free-race run titles: what names the runs (runTitle).
  RaceOverview overview;
  // Set while the bar chart draws all runs: lapScaleMax then grows over the runs.
  bool allRunsMode = false;
};

// One driver of the loaded run.
struct RunDriverData {
  Text displayName;  // " Surname Firstname"
  int laps = 0;
  int penaltyLaps = 0;
  // Entries 0..laps-1: run time in hundredths at which each lap was counted (magnitudes).
  std::array<TimeHundredths, kMaxLapsPerRun> lapEntries{};
};

struct RunData {
  int driverCount = 0;  // 0 once released
  std::array<RunDriverData, kMaxRunDrivers> drivers;
  TimeHundredths lastLapEntryMax = 0;  // largest lap entry of the run
  int lapScaleMax = 0;                 // largest lap count (over the series in allRunsMode)
  int runMinutes = 0;
};

extern StatisticsState stats;
extern RunData runData;

// Lap entry k (1-based) of driver i (1-based) of the loaded run; e(0) is 0.
inline TimeHundredths lapEntry(const RunDriverData& d, int k) {
  return k <= 0 ? 0 : d.lapEntries[k - 1];
}
