#include "racewriter.h"

#include <memory>

namespace racewriter {
namespace {

void fillSettings(RaceSettings& s, const RacePlan& plan) {
  s.groupCount = std::to_string(plan.groupSizes.size());
  s.heatsPerGroup = std::to_string(plan.heats);
  s.heatMinutes = plan.heatMinutes;
  s.heatsDropped = "1";
  s.finalMinutes = plan.finalMinutes;
  s.eventTitle = plan.eventTitle;
  s.trackLength = "179";
  s.lightBarrier = s.trafficLight = s.digitalDisplay = "N";
  s.preRunMinutes = "1";
}

void fillDriverFields(DriverFields& f, const Driver& d) {
  for (Text& t : f) t.clear();
  f[kFieldStartNumber] = std::to_string(d.startNumber);
  f[kFieldFirstName] = d.firstName;
  f[kFieldLastName] = d.lastName;
}

bool writeHeader(const std::string& path, const RacePlan& plan) {
  auto h = std::make_unique<ProtocolHeader>();
  h->mode = plan.mode;
  fillSettings(h->settings, plan);
  h->driverCount = static_cast<uint8_t>(plan.drivers.size());
  for (std::size_t i = 0; i < plan.drivers.size(); ++i)
    fillDriverFields(h->drivers[i], plan.drivers[i]);
  if (plan.mode == RaceMode::Free) return writeFreeHeader(path, *h) == 0;
  h->groupCount = static_cast<uint8_t>(plan.groupSizes.size());
  for (std::size_t g = 0; g < plan.groupSizes.size(); ++g)
    h->groupSizes[g] = static_cast<uint8_t>(plan.groupSizes[g]);
  return writeGroupHeader(path, *h) == 0;
}

}  // namespace

bool writeRace(const std::string& path, const RacePlan& plan) {
  if (!writeHeader(path, plan)) return false;
  auto record = std::make_unique<RunRecord>();
  std::string note = plan.notePath.empty() ? path + ".buff" : plan.notePath;
  for (std::size_t r = 0; r < plan.runs.size(); ++r) {
    const Run& run = plan.runs[r];
    int number = static_cast<int>(r) + 1;
    record->driverCount = static_cast<uint8_t>(run.size());
    record->dateText = "01.05.1994";
    record->startTime = plan.startTimeHundredths + (number - 1) * plan.startTimeStepHundredths;
    for (std::size_t i = 0; i < run.size(); ++i) {
      const Driver& d = plan.drivers[run[i].driver];
      RunDriverResult& out = record->drivers[i];
      out.identityLine = std::to_string(d.startNumber) + "," + d.lastName + "," + d.firstName;
      out.laps = static_cast<uint8_t>(run[i].lapEntries.size());
      out.penaltyLaps = static_cast<uint8_t>(run[i].penaltyLaps);
      for (std::size_t k = 0; k < run[i].lapEntries.size(); ++k)
        out.lapEntries[k] = run[i].lapEntries[k];
    }
    record->runNumber = static_cast<uint8_t>(number);
    record->closingLine = plan.mode == RaceMode::Free ? freeRaceClosingLine(plan.runTitles[r], 5)
                                                      : groupRaceClosingLine(number);
    if (writeRunRecord(path, *record, plan.mode, note) != 0) return false;
  }
  return true;
}

}  // namespace racewriter
