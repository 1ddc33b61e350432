// Protocol files for tests and benchmarks, written through the suite's own writers from a
// plain plan of drivers and runs.
#pragma once

#include <string>
#include <vector>

#include "racefiles/protocolfile.h"

namespace racewriter {

struct Driver {
  int startNumber = 0;
  std::string firstName, lastName;  // CP437
};

struct DriverRun {
  int driver = 0;               // index into the race's drivers
  std::vector<int> lapEntries;  // as stored: negative for a light-barrier contact
  int penaltyLaps = 0;
};

using Run = std::vector<DriverRun>;

struct RacePlan {
  RaceMode mode = RaceMode::Group;
  std::vector<int> groupSizes;             // group race: drivers per group, in driver order
  int heats = 0;                           // group race: heats per group
  std::string eventTitle = "Sommerpokal";  // CP437
  std::string heatMinutes = "10";
  std::string finalMinutes = "15";
  int startTimeHundredths = 3270700;  // of run 1; 09:05:07
  int startTimeStepHundredths = 0;    // added for every further run
  std::vector<Driver> drivers;
  std::vector<Run> runs;               // the runs timed so far, from run 1 on
  std::vector<std::string> runTitles;  // free race: one per run
  std::string notePath;                // scratch copy of the writers; empty: "<path>.buff"
};

// Header, then one record per run, dated 01.05.1994. False when a write fails.
bool writeRace(const std::string& path, const RacePlan& plan);

}  // namespace racewriter
