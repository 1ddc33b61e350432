#include "results.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/text/conversions.h"
#include "ranking.h"

namespace {

Text cutTo(std::string_view text, std::size_t length) {
  return Text(text.substr(0, std::min(text.size(), length)));
}

Text startTimeTextOf(TimeHundredths startTime) {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  splitHundredths(startTime, hours, minutes, seconds, hundredths);
  return formatTime(hours, minutes, seconds, hundredths, true, false);
}

// Date and start time of a record, as the sheet names them.
void takeRecordTimes(const RunRecord& record, ResultSheet& sheet) {
  sheet.dateText = cutTo(" " + record.dateText, kMaxResultText);
  sheet.startTime = record.startTime;
  sheet.startTimeText = startTimeTextOf(record.startTime);
}

// Start number, name, laps, penalty and end time of one driver; the lap entries only when
// keepLaps is set.
void fillRow(const RunDriverResult& driver, ResultRow& row, bool keepLaps, std::size_t nameLength) {
  row.startNumber = startNumberOf(driver.identityLine);
  row.displayName = cutTo(displayName(driver.identityLine), nameLength);
  row.laps = driver.laps;
  row.penaltyLaps = driver.penaltyLaps;
  row.endTime = endTime(driver);
  row.lapEntries.fill(0);
  row.confirmed.fill(false);
  if (!keepLaps) return;
  for (int k = 0; k < driver.laps && k < kMaxLapsPerRun; ++k) {
    row.lapEntries[k] = lapEntryMagnitude(driver.lapEntries[k]);
    row.confirmed[k] = driver.lapEntries[k] < 0;
  }
}

ResultLoad failure(ResultStatus status, Text message, int dosError = 0) {
  ResultLoad load;
  load.status = status;
  load.dosError = dosError;
  load.message = std::move(message);
  return load;
}

ResultLoad readerFailure(const ProtocolReader& reader, ProtocolStatus status,
                         std::string_view notAProtocolMessage) {
  if (status == ProtocolStatus::OpenFailed)
    return failure(ResultStatus::OpenFailed, protocolStatusMessage(reader, status),
                   reader.dosError);
  if (status == ProtocolStatus::NotAProtocol)
    return failure(ResultStatus::NotAProtocol, Text(notAProtocolMessage));
  return failure(ResultStatus::Damaged, protocolStatusMessage(reader, status));
}

Text runMissingMessage(int runNumber) {
  return "Lauf " + std::to_string(runNumber) + " fehlt im Protokoll";
}

// Walks the records of an open protocol to run r: the record that follows the one whose
// marker is r - 1 (the settings block's "# 0#" for run 1). Ok with the record filled, or
// the refusal.
ResultLoad seekRun(ProtocolReader& reader, int runNumber, RunRecord& record) {
  int previousMarker = 0;
  for (;;) {
    ProtocolStatus status = readRunRecord(reader, record);
    if (status == ProtocolStatus::EndOfFile)
      return failure(ResultStatus::RunMissing, runMissingMessage(runNumber));
    if (status != ProtocolStatus::Ok) return readerFailure(reader, status, "");
    if (previousMarker == runNumber - 1) return ResultLoad{};
    previousMarker = record.runNumber;
  }
}

}  // namespace

int netLaps(const ResultRow& row) { return int{row.laps} - int{row.penaltyLaps}; }

TimeHundredths lapEntryMagnitude(LapEntry entry) {
  // INT32_MIN has no positive twin; it cannot be a run time, so it counts as the largest.
  return entry == INT32_MIN ? INT32_MAX : std::abs(entry);
}

TimeHundredths endTime(const RunDriverResult& driver) {
  if (driver.laps == 0) return 0;
  int last = std::min<int>(driver.laps, kMaxLapsPerRun) - 1;
  return lapEntryMagnitude(driver.lapEntries[last]);
}

int16_t startNumberOf(std::string_view identityLine) {
  int16_t number = parseInteger(identityLine.substr(0, identityLine.find(',')));
  takeConversionStatus();
  return number;
}

Text displayName(std::string_view identityLine) {
  std::size_t comma = identityLine.find(',');
  if (comma == std::string_view::npos) return "";
  Text name(identityLine.substr(comma));
  std::replace(name.begin(), name.end(), ',', ' ');
  return name;
}

TimeHundredths lapTime(const ResultRow& row, int lap) {
  if (lap < 1 || lap > row.laps || lap > kMaxLapsPerRun) return 0;
  TimeHundredths before = lap == 1 ? 0 : row.lapEntries[lap - 2];
  return row.lapEntries[lap - 1] - before;
}

// Two exchange passes, as the run screen ranks its drivers: the most net laps to the front,
// then each stretch of equal net laps by end time. Equal rows stay where the exchanges leave
// them, so the lists and the run screen agree on every tie.
void rankRows(ResultSheet& sheet) {
  int n = std::clamp(sheet.rowCount, 0, kMaxResultRows);
  rankByExchange(
      sheet.rows.data(), n, [](const ResultRow& r) { return netLaps(r); },
      [](const ResultRow& r) { return r.endTime; });
}

void sheetFromRecord(const RunRecord& record, ResultSheet& sheet) {
  sheet.runNumber = record.runNumber;
  takeRecordTimes(record, sheet);
  sheet.rowCount = std::min<int>(record.driverCount, kMaxResultRows);
  for (int i = 0; i < sheet.rowCount; ++i)
    fillRow(record.drivers[i], sheet.rows[i], true, kMaxText);
  rankRows(sheet);
}

ResultLoad loadRun(const std::string& path, int runNumber, ResultSheet& sheet) {
  sheet.rowCount = 0;
  if (runNumber < 1 || runNumber > kMaxRunNumber)
    return failure(ResultStatus::RunMissing, runMissingMessage(runNumber));
  ProtocolReader reader;
  ProtocolStatus status = openProtocol(reader, path);
  if (status != ProtocolStatus::Ok)
    return readerFailure(reader, status, "Fataler Fehler -Programmabbruch-");
  auto header = std::make_unique<ProtocolHeader>();
  status = readProtocolHeader(reader, *header);
  ResultLoad load;
  auto record = std::make_unique<RunRecord>();
  if (status != ProtocolStatus::Ok)
    load = readerFailure(reader, status, "");
  else
    load = seekRun(reader, runNumber, *record);
  closeProtocol(reader);
  if (load.status != ResultStatus::Ok) return load;
  sheetFromRecord(*record, sheet);
  sheet.runNumber = runNumber;
  return load;
}

ResultLoad loadFinalResult(const std::string& path, ResultSheet& sheet) {
  sheet.rowCount = 0;
  sheet.runNumber = 0;
  constexpr std::string_view kNoProtocol = "Leider keine Protokolldatei";
  ProtocolReader reader;
  ProtocolStatus status = openProtocol(reader, path);
  if (status != ProtocolStatus::Ok) return readerFailure(reader, status, kNoProtocol);
  if (reader.mode != RaceMode::Group) {
    closeProtocol(reader);
    return failure(ResultStatus::NotGroupRace, Text(kNoProtocol));
  }
  auto header = std::make_unique<ProtocolHeader>();
  status = readProtocolHeader(reader, *header);
  if (status != ProtocolStatus::Ok) {
    closeProtocol(reader);
    return readerFailure(reader, status, kNoProtocol);
  }
  int groups = std::max(1, wholeNumberOf(header->settings.groupCount));
  int heats = std::max(0, wholeNumberOf(header->settings.heatsPerGroup));
  auto record = std::make_unique<RunRecord>();
  ResultLoad load;
  // Finals 1 (the lowest) to G follow the G x H heats; each is found by the marker of the
  // run before it, as loadRun finds a run.
  int previousMarker = 0;
  int finalsRead = 0;
  int firstFinal = groups * heats + 1;
  while (finalsRead < groups) {
    status = readRunRecord(reader, *record);
    if (status == ProtocolStatus::EndOfFile) {
      load = failure(ResultStatus::FinalsIncomplete,
                     Text("Endergebnis erst nach allen Finalläufen"_cp));
      break;
    }
    if (status != ProtocolStatus::Ok) {
      load = readerFailure(reader, status, kNoProtocol);
      break;
    }
    bool isNextFinal = previousMarker == firstFinal + finalsRead - 1;
    previousMarker = record->runNumber;
    if (!isNextFinal) continue;
    ++finalsRead;
    takeRecordTimes(*record, sheet);
    if (sheet.rowCount + record->driverCount > kMaxResultRows) {
      load = failure(ResultStatus::Damaged,
                     Text("Protokoll beschädigt: mehr als 100 Fahrer in den Finalläufen"_cp));
      break;
    }
    for (int i = 0; i < record->driverCount; ++i)
      fillRow(record->drivers[i], sheet.rows[sheet.rowCount++], false, kMaxFinalResultName);
  }
  closeProtocol(reader);
  if (load.status != ResultStatus::Ok) {
    sheet.rowCount = 0;
    return load;
  }
  sheet.startTime = 0;
  sheet.startTimeText.clear();
  rankRows(sheet);
  return load;
}

ResultLoad loadRaceOverview(const std::string& path, RaceOverview& race) {
  race = RaceOverview{};
  ProtocolReader reader;
  ProtocolStatus status = openProtocol(reader, path);
  if (status != ProtocolStatus::Ok)
    return readerFailure(reader, status, "Leider keine Protokolldatei");
  race.mode = reader.mode;
  auto header = std::make_unique<ProtocolHeader>();
  status = readProtocolHeader(reader, *header);
  auto record = std::make_unique<RunRecord>();
  while (status == ProtocolStatus::Ok) {
    status = readRunRecord(reader, *record);
    if (status != ProtocolStatus::Ok) break;
    race.lastRun = record->runNumber;
    if (race.mode == RaceMode::Free) {
      std::string_view closing = record->closingLine;
      race.freeRunTitles[record->runNumber] =
          cutTo(closing.substr(0, closing.find('@')), kMaxResultText);
    }
  }
  closeProtocol(reader);
  if (status != ProtocolStatus::EndOfFile) return readerFailure(reader, status, "");
  race.groupCount = wholeNumberOf(header->settings.groupCount);
  race.heatsPerGroup = wholeNumberOf(header->settings.heatsPerGroup);
  race.eventTitle = cutTo(header->settings.eventTitle, kMaxResultText);
  return ResultLoad{};
}

Text runTitle(const RaceOverview& race, int runNumber) {
  if (race.mode == RaceMode::Free)
    return runNumber >= 1 && runNumber <= kMaxRunNumber ? race.freeRunTitles[runNumber] : "";
  RunDecode decode = decodeRunNumber(runNumber, race.groupCount, race.heatsPerGroup);
  int groups = std::max(1, race.groupCount);
  if (decode.isFinal)
    return Text(1, static_cast<char>(64 + groups + 1 - decode.group)) + " - FINALE";
  return realToText(decode.heat, 1, 0) + " Vorlauf, Gruppe " + groupLetter(decode.group);
}
