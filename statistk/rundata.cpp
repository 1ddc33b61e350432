#include "rundata.h"

#include <memory>

#include "graphicsmode.h"
#include "platform/runtime.h"
#include "racefiles/protocolfile.h"
#include "racefiles/results.h"
#include "textui/textui.h"

StatisticsState stats;
RunData runData;

namespace {

// A refusal while a series may have the graphics screen open: the box needs the text screen.
bool refuseRun(std::string_view message) {
  closeGraphicsIfOpen();
  errorBox(message);
  return false;
}

void takeRecord(const RunRecord& record, int r) {
  runData.driverCount = record.driverCount;
  runData.lastLapEntryMax = 0;
  if (!stats.allRunsMode) runData.lapScaleMax = 0;
  for (int i = 0; i < record.driverCount; ++i) {
    const RunDriverResult& from = record.drivers[i];
    RunDriverData& d = runData.drivers[i];
    d.displayName = displayName(from.identityLine);
    d.laps = from.laps;
    d.penaltyLaps = from.penaltyLaps;
    for (int k = 0; k < d.laps; ++k) {
      d.lapEntries[k] = lapEntryMagnitude(from.lapEntries[k]);
      runData.lastLapEntryMax = std::max(runData.lastLapEntryMax, d.lapEntries[k]);
    }
    runData.lapScaleMax = std::max(runData.lapScaleMax, d.laps);
  }
  if (stats.mode == RaceMode::Free) {
    std::size_t at = record.closingLine.find('@');
    runData.runMinutes = at == Text::npos ? 0 : wholeNumberOf(record.closingLine.substr(at + 1));
  } else {
    RunDecode d = decodeRunNumber(r, stats.overview.groupCount, stats.overview.heatsPerGroup);
    runData.runMinutes =
        wholeNumberOf(d.isFinal ? stats.settings.finalMinutes : stats.settings.heatMinutes);
  }
}

}  // namespace

bool loadRunData(int r) {
  releaseRunData();
  ProtocolReader reader;
  ProtocolStatus status = openProtocol(reader, stats.protocolName);
  if (status == ProtocolStatus::NotAProtocol) {
    closeGraphicsIfOpen();
    errorBox("Fataler Fehler -Programmabbruch-");
    plat::endProgram(0);
  }
  if (status == ProtocolStatus::OpenFailed) return refuseRun(protocolStatusMessage(reader, status));
  auto header = std::make_unique<ProtocolHeader>();
  auto record = std::make_unique<RunRecord>();
  status = readProtocolHeader(reader, *header);
  int previousRun = 0;
  bool found = false;
  while (status == ProtocolStatus::Ok && !found) {
    status = readRunRecord(reader, *record);
    found = status == ProtocolStatus::Ok && previousRun == r - 1;
    previousRun = record->runNumber;
  }
  closeProtocol(reader);
  if (status == ProtocolStatus::EndOfFile)
    return refuseRun("Lauf " + std::to_string(r) + " fehlt im Protokoll");
  if (status != ProtocolStatus::Ok) return refuseRun(protocolStatusMessage(reader, status));
  if (record->driverCount > kMaxRunDrivers)
    return refuseRun("Lauf " + std::to_string(r) +
                     " hat mehr als 50 Fahrer und kann nicht dargestellt werden");
  takeRecord(*record, r);
  return true;
}

void releaseRunData() {
  for (int i = 0; i < runData.driverCount; ++i) runData.drivers[i] = RunDriverData{};
  runData.driverCount = 0;
}

Text statisticsRunTitle(int r) { return runTitle(stats.overview, r); }
