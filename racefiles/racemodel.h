// The race model of the timing program: one race at a time, held by the program's state and
// passed by reference. Set-up and loading fill it, the timing run works on its run slots,
// recording writes it out.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocolfile.h"

// One driver position of the run being timed.
struct RunSlot {
  uint8_t laps = 0;
  std::array<LapEntry, kMaxLapsPerRun> lapEntries{};  // 0..laps-1 hold the counted laps
  TimeHundredths bestLap = INT32_MAX;                 // until the first lap
  TimeHundredths lastLap = 0;
  TimeHundredths totalTime = 0;        // run time at the last counted lap
  TimeHundredths previousPassage = 0;  // time of day of the last counted lap
  uint8_t penaltyLaps = 0;
};

struct RaceModel {
  RaceSettings settings;
  // Driver table: 100 drivers x 12 fields, at most 79 characters each.
  std::array<DriverFields, kMaxDrivers> drivers;
  uint8_t driverCount = 0;  // drivers of the race, 0..100
  // Group plan: for each position (group 1 first) the number of the chosen driver.
  std::array<uint8_t, kMaxDrivers> groupAssignment{};
  std::array<uint8_t, kMaxGroups> groupSizes{};
  RaceMode mode = RaceMode::Unknown;
  // The run to be timed: its number, its n drivers in driver positions 1..n, title, length.
  uint8_t nextRun = 0;
  uint8_t runDriverCount = 0;
  Text runTitle;
  int32_t runMinutes = 0;
  // Time of day and date of the start of the run (set by the timing run).
  TimeHundredths startTime = 0;
  Text runDateText;
  std::array<RunSlot, kMaxDrivers> slots;
};

// Empties every driver field, counts and group plan; settings and run values stay.
void clearDriverTable(RaceModel& race);
// All 100 slots as at the beginning of a run; previous passage = start.
void resetRunSlots(RaceModel& race, TimeHundredths start);

// Driver position i (1-based) of the driver table.
DriverFields& driverAt(RaceModel& race, int position);
const DriverFields& driverAt(const RaceModel& race, int position);
// Surname, a blank, first name: the driver as lists and the run screen name him.
Text driverName(const DriverFields& driver);

// decodeRunNumber with G and H from the current settings.
RunDecode decodeRunNumber(const RaceModel& race, int runNumber);

// The ProtocolHeader of the race in the model: settings, N, group sizes (G from groupCount),
// drivers in group order from the group plan (group race) or 1..N (free race).
void headerFromModel(const RaceModel& race, ProtocolHeader& header);
// The run just timed, as the record the protocol gets: the date and start time of the
// run, positions 1..n, run number nextRun, the closing line of the mode.
void recordFromModel(const RaceModel& race, RunRecord& record);

// Appends the run just timed to the protocol file, through buff.dat. True when it is
// recorded; false when the protocol cannot be read, buff.dat not created or a write failed
// (full disk, size limit, read-only folder): the old protocol then stays whole and the run
// stays in memory for another try.
bool appendRunRecord(const RaceModel& race, const std::string& name);

// Keeps the run just timed when it cannot be recorded: a file of its own beside the protocol,
// named after it with the run number as extension (rennen.pro, run 3: rennen.r03; rennen-2.r03
// when that exists), holding the protocol with this run (or only the run's lines when no
// more fits), else the same in the home folder. True and its path when one was written.
bool rescueRun(const RaceModel& race, const std::string& name, std::string& rescuePath);
