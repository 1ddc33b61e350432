#include "fixturerace.h"

#include <memory>

#include "protocolfile.h"

namespace fixture {
namespace {

constexpr const char* kDate = "01.05.1994";
constexpr int kStartTime = 3270700;  // 09:05:07

void fillSettings(RaceSettings& s, int groups, int heats) {
  s.groupCount = std::to_string(groups);
  s.heatsPerGroup = std::to_string(heats);
  s.heatMinutes = "10";
  s.heatsDropped = "1";
  s.finalMinutes = "15";
  s.eventTitle = "Sommerpokal";
  s.trackLength = "179";
  s.lightBarrier = "N";
  s.trafficLight = "N";
  s.digitalDisplay = "N";
  s.preRunMinutes = "1";
}

void fillDriverFields(DriverFields& f, const Driver& d) {
  for (Text& t : f) t.clear();
  f[kFieldStartNumber] = std::to_string(d.startNumber);
  f[kFieldFirstName] = d.firstName;
  f[kFieldLastName] = d.lastName;
}

void appendRuns(const std::string& path, const std::vector<Driver>& drivers,
                const std::vector<Run>& runs, RaceMode mode,
                const std::vector<std::string>& titles) {
  auto record = std::make_unique<RunRecord>();
  std::string note = path + ".buff";
  for (std::size_t r = 0; r < runs.size(); ++r) {
    int number = static_cast<int>(r) + 1;
    record->driverCount = static_cast<uint8_t>(runs[r].size());
    record->dateText = kDate;
    record->startTime = kStartTime + number * 100000;
    for (std::size_t i = 0; i < runs[r].size(); ++i) {
      const DriverRun& dr = runs[r][i];
      const Driver& d = drivers[dr.driver];
      RunDriverResult& out = record->drivers[i];
      out.identityLine = std::to_string(d.startNumber) + "," + d.lastName + "," + d.firstName;
      out.laps = static_cast<uint8_t>(dr.lapEntries.size());
      out.penaltyLaps = static_cast<uint8_t>(dr.penaltyLaps);
      for (std::size_t k = 0; k < dr.lapEntries.size(); ++k) out.lapEntries[k] = dr.lapEntries[k];
    }
    record->runNumber = static_cast<uint8_t>(number);
    record->closingLine = mode == RaceMode::Free ? freeRaceClosingLine(titles[r], 5)
                                                 : groupRaceClosingLine(number);
    writeRunRecord(path, *record, mode, note);
  }
}

}  // namespace

void writeGroupRace(const std::string& path, const std::vector<int>& groupSizes, int heats,
                    const std::vector<Driver>& drivers, const std::vector<Run>& runs) {
  auto h = std::make_unique<ProtocolHeader>();
  h->mode = RaceMode::Group;
  fillSettings(h->settings, static_cast<int>(groupSizes.size()), heats);
  h->driverCount = static_cast<uint8_t>(drivers.size());
  h->groupCount = static_cast<uint8_t>(groupSizes.size());
  for (std::size_t g = 0; g < groupSizes.size(); ++g)
    h->groupSizes[g] = static_cast<uint8_t>(groupSizes[g]);
  for (std::size_t i = 0; i < drivers.size(); ++i) fillDriverFields(h->drivers[i], drivers[i]);
  writeGroupHeader(path, *h);
  appendRuns(path, drivers, runs, RaceMode::Group, {});
}

void writeFreeRace(const std::string& path, const std::vector<Driver>& drivers,
                   const std::vector<Run>& runs, const std::vector<std::string>& titles) {
  auto h = std::make_unique<ProtocolHeader>();
  h->mode = RaceMode::Free;
  fillSettings(h->settings, 0, 0);
  h->driverCount = static_cast<uint8_t>(drivers.size());
  for (std::size_t i = 0; i < drivers.size(); ++i) fillDriverFields(h->drivers[i], drivers[i]);
  writeFreeHeader(path, *h);
  appendRuns(path, drivers, runs, RaceMode::Free, titles);
}

std::vector<int> steadyLaps(int laps, int lapTime) {
  std::vector<int> entries;
  for (int k = 1; k <= laps; ++k) entries.push_back(k % 2 == 0 ? -k * lapTime : k * lapTime);
  return entries;
}

std::vector<Driver> smallRaceDrivers() {
  return {{1, "Anna", "Berger"}, {2, "Bernd", "M\x81ller"}, {3, "Carla", "Dorn"},
          {4, "Dieter", "Engel"}, {5, "Eva", "Fuchs"},     {6, "Fritz", "Gross"},
          {7, "Hans", "Meier"},  {8, "Ida", "Jahn"},       {9, "Kurt", "O\"Neil;Jr"}};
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
