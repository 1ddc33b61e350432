// The drivers of a race: the driver-file choice, the group plan of a group race, and the
// drivers ticked for each run of a free race.
#pragma once

#include <array>
#include <cstdint>

#include "racefiles/driverfile.h"
#include "racefiles/racemodel.h"
#include "textui/typedvalue.h"

// The most drivers one run takes (the ranking of the run screen holds no more).
inline constexpr int kMaxRunDrivers = 20;

// The chooser over "*.dat" until a driver file is picked and read into file: a file that is
// not a driver file, a damaged one, one without drivers, or one whose start numbers are not
// 1..50 each once is reported and the chooser opens again. False after Esc or when the chosen name
// does not exist.
bool chooseDriverFile(DriverFile& file);

// Puts the drivers of a chosen file into the driver table and sets the number of drivers N.
// Group race: the occupied slots in file order stand in positions 1..N (N = occupied
// slots). Free race: slot s in position s, N = highest occupied slot.
void takeDriversForRace(RaceModel& race, const DriverFile& file, RaceMode mode);

// Sizes of G groups for N drivers: dealt out one by one, so the first groups get the
// extra drivers (11 in 3 give 4, 4, 3).
void computeGroupSizes(int driverCount, int groupCount, std::array<uint8_t, kMaxGroups>& sizes);

// Group race: shows the drivers and the group sizes, takes the driver of every group
// position; true when the user wants to save.
bool assignDriversToGroups(RaceModel& race);

// Free race, before each run: the ticked drivers move to positions 1..n in list order; sets
// the run's driver count, title and minutes.
void chooseRunDrivers(RaceModel& race);

// A whole number typed at (x, y) after the prompt, ended by Return; input that is not a
// whole number within lo..hi is refused with a beep and a hint on row 25, and asked again.
int readWholeNumberAt(int x, int y, std::string_view prompt, int lo, int hi, int maxLength);
