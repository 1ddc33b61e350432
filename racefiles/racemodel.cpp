#include "racemodel.h"

#include <cstdio>
#include <memory>

#include "platform/files/textfile.h"
#include "platform/runtime.h"
#include "platform/text/conversions.h"

void clearDriverTable(RaceModel& race) {
  for (DriverFields& d : race.drivers)
    for (Text& f : d) f.clear();
  race.driverCount = 0;
  race.groupAssignment.fill(0);
  race.groupSizes.fill(0);
}

void resetRunSlots(RaceModel& race, TimeHundredths start) {
  for (RunSlot& s : race.slots) {
    s = RunSlot{};
    s.previousPassage = start;
  }
}

namespace {

// Where a position outside the table reads and writes: always empty when handed out.
DriverFields& emptyDriver() {
  static DriverFields scratch;
  for (Text& f : scratch) f.clear();
  return scratch;
}

}  // namespace

DriverFields& driverAt(RaceModel& race, int position) {
  if (position < 1 || position > kMaxDrivers) return emptyDriver();
  return race.drivers[position - 1];
}

const DriverFields& driverAt(const RaceModel& race, int position) {
  if (position < 1 || position > kMaxDrivers) return emptyDriver();
  return race.drivers[position - 1];
}

Text driverName(const DriverFields& driver) {
  return driver[kFieldLastName] + " " + driver[kFieldFirstName];
}

RunDecode decodeRunNumber(const RaceModel& race, int runNumber) {
  return decodeRunNumber(runNumber, wholeNumberOf(race.settings.groupCount),
                         wholeNumberOf(race.settings.heatsPerGroup));
}

void headerFromModel(const RaceModel& race, ProtocolHeader& header) {
  header.mode = race.mode;
  header.settings = race.settings;
  header.driverCount = race.driverCount;
  header.groupCountLine = race.settings.groupCount;
  int g = wholeNumberOf(race.settings.groupCount);
  if (g < 0) g = 0;
  if (g > kMaxGroups) g = kMaxGroups;
  header.groupCount = static_cast<uint8_t>(g);
  header.groupSizes = race.groupSizes;
  if (race.mode == RaceMode::Free) {
    for (int i = 0; i < kMaxDrivers; ++i) header.drivers[i] = race.drivers[i];
    return;
  }
  // Group race: position k of the plan holds driver groupAssignment[k] of the table.
  for (int k = 0; k < kMaxDrivers; ++k) {
    int driver = race.groupAssignment[k];
    if (driver >= 1 && driver <= kMaxDrivers)
      header.drivers[k] = race.drivers[driver - 1];
    else
      for (Text& f : header.drivers[k]) f.clear();
  }
}

void recordFromModel(const RaceModel& race, RunRecord& record) {
  int n = race.runDriverCount > kMaxDrivers ? kMaxDrivers : race.runDriverCount;
  record.driverCount = static_cast<uint8_t>(n);
  record.dateText = race.runDateText.empty() ? currentDate() : race.runDateText;
  record.startTime = race.startTime;
  for (int i = 0; i < n; ++i) {
    const DriverFields& d = race.drivers[i];
    const RunSlot& s = race.slots[i];
    RunDriverResult& out = record.drivers[i];
    // Written whole; readers keep its first 79 characters.
    out.identityLine = d[kFieldStartNumber] + "," + d[kFieldLastName] + "," + d[kFieldFirstName];
    out.laps = s.laps > kMaxLapsPerRun ? kMaxLapsPerRun : s.laps;
    out.penaltyLaps = s.penaltyLaps;
    out.lapEntries = s.lapEntries;
  }
  record.runNumber = race.nextRun;
  switch (race.mode) {
    case RaceMode::Free:
      record.closingLine = freeRaceClosingLine(race.runTitle, race.runMinutes);
      break;
    case RaceMode::Group: record.closingLine = groupRaceClosingLine(race.nextRun); break;
    default: record.closingLine.clear(); break;
  }
}

bool appendRunRecord(const RaceModel& race, const std::string& name) {
  auto record = std::make_unique<RunRecord>();
  recordFromModel(race, *record);
  return writeRunRecord(name, *record, race.mode) == 0;
}

namespace {

// The protocol's name without the extension of its last component ("a.b/rennen.pro" gives
// "a.b/rennen"), and its last component alone.
std::string withoutExtension(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.find('.', start == path.size() ? start : start + 1);
  return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string lastComponent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool rescueRun(const RaceModel& race, const std::string& name, std::string& rescuePath) {
  auto record = std::make_unique<RunRecord>();
  recordFromModel(race, *record);
  char extension[8];
  std::snprintf(extension, sizeof extension, ".r%02d", record->runNumber % 100);
  std::string base = withoutExtension(name);
  std::string bases[2] = {base, {}};
  if (const char* home = plat::environmentValue("HOME"))
    bases[1] = std::string(home) + "/" + lastComponent(base);
  for (const std::string& b : bases) {
    if (b.empty()) continue;
    for (int attempt = 1; attempt <= 9; ++attempt) {
      std::string candidate = b + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + extension;
      if (plat::isRegularFile(candidate) || plat::isSpecialFile(candidate)) continue;
      if (writeRescueFile(name, *record, race.mode, candidate) == 0) {
        rescuePath = candidate;
        return true;
      }
      break;  // this folder takes no file: try the next one
    }
  }
  return false;
}
