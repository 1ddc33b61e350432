// The final groups of a group race: the heats scored per driver, each driver's worst heats
// struck, the drivers ranked worst first and divided into as many finals as there were heat
// groups, with the same sizes.
#pragma once

#include <array>
#include <string>

#include "platform/handover.h"
#include "racefiles/finalsfile.h"
#include "racefiles/standings.h"

// As many heats as a protocol's 99 runs leave room for beside at least one final.
inline constexpr int kMaxHeats = kMaxRunNumber - 1;

// The whole program state: slots 1..driverCount in the order of the heats of one heat
// number (group 1's drivers first), after rankForFinals worst first.
struct FinalsState {
  int groupCount = 0;     // G
  int heatsPerGroup = 0;  // H
  int heatsDropped = 0;   // D
  int driverCount = 0;    // N
  std::array<uint8_t, kMaxGroups> groupSizes{};
  std::array<FinalsStanding, kMaxDrivers> standings;
  std::array<std::array<HeatScore, kMaxHeats>, kMaxDrivers> heats{};
};
// Made empty at its first use: its tables (some 160 kB) are not touched before the heats
// are read.
FinalsState& finalsState();

// True when the last run recorded is the group race's last heat. Shows the error box of a
// wrong header, a free race, a damaged protocol or an unusable group plan; a protocol that
// cannot be opened ends the program with its run-time error.
bool checkFinalsReached(const std::string& protocolName);
// Reads the heats into the slots. False after an error box (heats not matching the groups,
// too many heats struck).
bool readHeatResults(const std::string& protocolName);
// Strikes each slot's heatsDropped worst heats: lowest net first, with equal nets the
// longer end time.
void dropWorstHeats();
// Orders the slots worst first by the suite's order of standings.
void rankForFinals();
// The finals file beside the protocol; a failure ends the program with its run-time error.
void writeFinalsFile(const std::string& protocolName);
// The finals side by side, lowest on the left; waits for Enter.
void showFinalGroups();
