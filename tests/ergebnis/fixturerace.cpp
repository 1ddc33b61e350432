#include "fixturerace.h"

#include "racefiles/protocolfile.h"

namespace fixture {
namespace {

racewriter::RacePlan planOf(RaceMode mode, const std::vector<Driver>& drivers,
                            const std::vector<Run>& runs) {
  racewriter::RacePlan plan;
  plan.mode = mode;
  plan.startTimeHundredths = 3370700;  // 09:21:47, then 1000 s later for every run
  plan.startTimeStepHundredths = 100000;
  plan.drivers = drivers;
  plan.runs = runs;
  return plan;
}

}  // namespace

void writeGroupRace(const std::string& path, const std::vector<int>& groupSizes, int heats,
                    const std::vector<Driver>& drivers, const std::vector<Run>& runs) {
  racewriter::RacePlan plan = planOf(RaceMode::Group, drivers, runs);
  plan.groupSizes = groupSizes;
  plan.heats = heats;
  racewriter::writeRace(path, plan);
}

void writeFreeRace(const std::string& path, const std::vector<Driver>& drivers,
                   const std::vector<Run>& runs, const std::vector<std::string>& titles) {
  racewriter::RacePlan plan = planOf(RaceMode::Free, drivers, runs);
  plan.runTitles = titles;
  racewriter::writeRace(path, plan);
}

std::vector<int> steadyLaps(int laps, int lapTime) {
  std::vector<int> entries;
  for (int k = 1; k <= laps; ++k) entries.push_back(k % 2 == 0 ? -k * lapTime : k * lapTime);
  return entries;
}

std::vector<Driver> smallRaceDrivers() {
  return {{1, "Anna", "Berger"},  {2, "Bernd", "M\x81ller"}, {3, "Carla", "Dorn"},
          {4, "Dieter", "Engel"}, {5, "Eva", "Fuchs"},       {6, "Fritz", "Gross"},
          {7, "Hans", "Meier"},   {8, "Ida", "Jahn"},        {9, "Kurt", "O\"Neil;Jr"}};
}

void writeSmallRace(const std::string& path, int runCount) {
  const int groups = 2, heats = 3;
  const std::vector<int> sizes = {5, 4};
  std::vector<Run> runs;
  for (int r = 1; r <= runCount; ++r) {
    RunDecode d = decodeRunNumber(r, groups, heats);
    // Heats: the drivers of group p; final p: as many drivers as group p, the finalists
    // taken from both groups so that the lowest final is not simply group 1.
    int first = d.group == 1 ? 0 : 5;
    Run run;
    for (int k = 0; k < sizes[d.group - 1]; ++k) {
      DriverRun dr;
      dr.driver = d.isFinal ? (d.group == 1 ? k + 4 : k) : first + k;
      int laps = 10 + (dr.driver * 3 + r) % 7;
      if (r == 1 && dr.driver == 0) laps = 17;
      dr.lapEntries = steadyLaps(laps, 905 + 11 * dr.driver + r);
      dr.penaltyLaps = (dr.driver + r) % 4 == 0 ? 1 : 0;
      run.push_back(dr);
    }
    runs.push_back(run);
  }
  writeGroupRace(path, sizes, heats, smallRaceDrivers(), runs);
}

}  // namespace fixture
