// The standings of a group race so far, as the final groups will be formed from its heats:
// every driver's net total over his heats with the worst struck, his time total, his place
// in his heat group and over all groups, and the final that place leads to.
#pragma once

#include <array>
#include <string>

#include "racefiles/standings.h"

// One driver of the standings.
struct StandingRow {
  FinalsStanding standing;  // identity line as the heats (or the settings) hold it, totals
  int group = 0;            // heat group 1..G
  int heatsDriven = 0;
  int heatsStruck = 0;
  int groupPlace = 0;  // 1 the best of his group
};

struct RaceStandings {
  int heatsCounted = 0;  // the heat runs 1..heatsCounted have been recorded
  int groupCount = 0, heatsPerGroup = 0, heatsDropped = 0;
  int driverCount = 0;
  std::array<uint8_t, kMaxGroups> groupSizes{};
  std::array<StandingRow, kMaxDrivers> rows;  // best first
};

// Reads the heats recorded so far. Each driver's best H - D heats count, as they will when
// the heats are done: a driver who has driven k heats has max(0, k - (H - D)) of them struck,
// the worst first. Drivers are ranked over all groups by finale's order. False with a German
// message for a protocol that is no group race or whose heats do not fit its groups.
bool loadStandings(const std::string& protocolPath, RaceStandings& standings, Text& message);

// The letter of the final that overall place (1 the best) leads to: the worst drivers
// drive the lowest final, the best size(G) drivers final A.
char finalLetterOfPlace(const RaceStandings& standings, int place);
