// Small protocol files for the results tests, written through the suite's own writers.
#pragma once

#include <string>
#include <vector>

#include "tests/support/racewriter.h"

namespace fixture {

using Driver = racewriter::Driver;
using DriverRun = racewriter::DriverRun;
using Run = racewriter::Run;

// A group race: sizes of the groups, heats per group, drivers in group order, and the
// records of the runs timed so far (at most G*H+G). Event title "Sommerpokal".
void writeGroupRace(const std::string& path, const std::vector<int>& groupSizes, int heats,
                    const std::vector<Driver>& drivers, const std::vector<Run>& runs);
// A free race with titled runs of the given drivers.
void writeFreeRace(const std::string& path, const std::vector<Driver>& drivers,
                   const std::vector<Run>& runs, const std::vector<std::string>& titles);

// Lap entries of `laps` laps of lapTime hundredths each, every second one confirmed.
std::vector<int> steadyLaps(int laps, int lapTime);

// The race of most tests: G = 2 (5 and 4 drivers), H = 3, runs 1..runCount of the plan
// (at most 8), each driver with his own laps; driver 7 "Meier Hans" in group 2; driver 1
// drives 17 laps in run 1.
std::vector<Driver> smallRaceDrivers();
void writeSmallRace(const std::string& path, int runCount);

}  // namespace fixture
