#include "finals.h"

#include <algorithm>
#include <memory>

#include "platform/runtime.h"
#include "racefiles/results.h"
#include "textui/boxes.h"
#include "textui/helpers.h"

FinalsState& finalsState() {
  static FinalsState state;
  return state;
}

namespace {

constexpr std::string_view kRecordDamaged = "Protokoll beschädigt: Lauf "_cp;
constexpr std::string_view kRecordMissing = "fehlt"_cp;
constexpr std::string_view kRecordNotItsGroup = "hat nicht die Fahrer seiner Gruppe"_cp;
constexpr std::string_view kRecordOtherDrivers = "hat andere Fahrer als Lauf "_cp;
constexpr std::string_view kHeatsMissing = "Vorläufe fehlen"_cp;
constexpr std::string_view kDroppedRange = "Zu streichende Vorläufe: 0 bis "_cp;
constexpr std::string_view kNoRun = "Konnte Lauf nicht bestimmen";
// The row above the error box, free on finale's screen: the reader's reason for a box whose
// text is fixed.
constexpr int kReasonRow = 22;

// The protocol's group plan is the one zeitnahm times by: G groups of the header, H heats
// each, room for all heats and finals in 99 runs.
bool groupPlanUsable(const ProtocolHeader& header, int g, int h) {
  return g >= 1 && g <= kMaxGroups && g == header.groupCount && h >= 1 &&
         g * (h + 1) <= kMaxRunNumber;
}

// Refuses the record with its run number when it does not fit the plan.
bool refuseRecord(int runNumber, std::string_view what) {
  errorBox(Text(kRecordDamaged) + std::to_string(runNumber) + " " + Text(what));
  return false;
}

}  // namespace

// Built in place: an assigned fresh state would first be built on the stack, 80 KB of it.
bool checkFinalsReached(const std::string& protocolName) {
  ProtocolReader reader;
  auto header = std::make_unique<ProtocolHeader>();
  int records = 0, lastRun = 0;
  ProtocolStatus status = readProtocolFile(reader, protocolName, *header, records, lastRun);
  if (status == ProtocolStatus::OpenFailed) plat::runtimeError(reader.dosError);
  // A free race has no finals, whatever its body holds: its first line decides.
  if (reader.mode == RaceMode::Free) {
    errorBox("Leider keine Protokolldatei");
    return false;
  }
  // A damaged protocol whose last marker names no run: the box of that case, with the
  // reader's reason above it.
  int markerRun = 0;
  if (status == ProtocolStatus::Damaged && readLastRunNumber(protocolName, markerRun) == 0 &&
      markerRun == 99) {
    writeCentred(1, 80, kReasonRow, cutText(protocolStatusMessage(reader, status)), false, false);
    errorBox(kNoRun);
    return false;
  }
  if (status != ProtocolStatus::Ok) {
    errorBox(protocolStatusMessage(reader, status));
    return false;
  }
  // A mode-2 race is timed by the group race's rules, so it gets its finals by them too.
  // Run numbers out of step with the records (a hand-edited marker) name no run.
  if (lastRun != records) {
    errorBox(kNoRun);
    return false;
  }
  int g = wholeNumberOf(header->settings.groupCount);
  int h = wholeNumberOf(header->settings.heatsPerGroup);
  if (!groupPlanUsable(*header, g, h)) {
    errorBox("Gruppen- oder Vorlaufzahl des Protokolls unbrauchbar");
    return false;
  }
  return lastRun == g * h;
}

bool readHeatResults(const std::string& protocolName) {
  ProtocolReader reader;
  auto header = std::make_unique<ProtocolHeader>();
  auto record = std::make_unique<RunRecord>();
  ProtocolStatus status = openProtocol(reader, protocolName);
  if (status == ProtocolStatus::OpenFailed) plat::runtimeError(reader.dosError);
  if (status == ProtocolStatus::Ok) status = readProtocolHeader(reader, *header);
  FinalsState& f = finalsState();
  f.groupCount = wholeNumberOf(header->settings.groupCount);
  f.heatsPerGroup = wholeNumberOf(header->settings.heatsPerGroup);
  f.heatsDropped = parseInteger(header->settings.heatsDropped);
  bool droppedIsNumber = takeConversionStatus() == 0;
  f.driverCount = header->driverCount;
  f.groupSizes = header->groupSizes;
  if (status == ProtocolStatus::Ok && !groupPlanUsable(*header, f.groupCount, f.heatsPerGroup))
    status = ProtocolStatus::Damaged;  // changed since the check
  for (int l = 1; l <= f.heatsPerGroup && status == ProtocolStatus::Ok; ++l) {
    int k = 0;
    for (int i = 1; i <= f.groupCount && status == ProtocolStatus::Ok; ++i) {
      status = readRunRecord(reader, *record);
      if (status != ProtocolStatus::Ok) break;
      int run = (l - 1) * f.groupCount + i;
      if (record->runNumber != run) {
        closeProtocol(reader);
        return refuseRecord(run, kRecordMissing);
      }
      if (record->driverCount != f.groupSizes[i - 1]) {
        closeProtocol(reader);
        return refuseRecord(run, kRecordNotItsGroup);
      }
      for (int d = 0; d < record->driverCount; ++d, ++k) {
        const RunDriverResult& result = record->drivers[d];
        FinalsStanding& s = f.standings[k];
        // Every heat number lists the same drivers in the same order.
        if (l > 1 && s.identityLine != result.identityLine) {
          closeProtocol(reader);
          return refuseRecord(run, Text(kRecordOtherDrivers) + std::to_string(i));
        }
        s.identityLine = result.identityLine;
        HeatScore& heat = f.heats[k][l - 1];
        heat.net = result.laps - result.penaltyLaps;
        heat.end = endTime(result);
        s.lapsTotal += result.laps;
        s.penaltyTotal += result.penaltyLaps;
        s.timeTotal += heat.end;
      }
    }
  }
  closeProtocol(reader);
  if (status == ProtocolStatus::EndOfFile) {
    reader.message = kHeatsMissing;
    status = ProtocolStatus::Damaged;
  }
  if (status != ProtocolStatus::Ok) {
    errorBox(protocolStatusMessage(reader, status));
    return false;
  }
  // Striking every heat leaves every driver at 0: the finals follow the heats' order.
  if (!droppedIsNumber || f.heatsDropped < 0 || f.heatsDropped > f.heatsPerGroup) {
    errorBox(Text(kDroppedRange) + std::to_string(f.heatsPerGroup) + ", nicht " +
             stripSpaces(header->settings.heatsDropped));
    return false;
  }
  return true;
}

void dropWorstHeats() {
  FinalsState& f = finalsState();
  for (int k = 0; k < f.driverCount; ++k)
    strikeWorstHeats(f.heats[k].data(), f.heatsPerGroup, f.heatsDropped, f.standings[k]);
}

// Worst first by the two exchange passes of the suite (racefiles/standings.h): drivers equal
// in net and time totals stay where the exchanges left them, in slot order when nothing was
// exchanged.
void rankForFinals() {
  FinalsState& f = finalsState();
  rankStandings(f.standings.data(), f.driverCount);
}

void writeFinalsFile(const std::string& protocolName) {
  const FinalsState& f = finalsState();
  if (int code = ::writeFinalsFile(finalsFileName(protocolName), f.standings.data(), f.driverCount))
    plat::runtimeError(code);
}
