#include "protocolscan.h"

#include <memory>

#include "platform/files/textfile.h"

namespace {

constexpr std::size_t kLineLimit = 1024;

bool blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

int scanProtocolExtent(const std::string& path, ProtocolExtent& extent) {
  extent = ProtocolExtent{};
  plat::TextInput in;
  if (int code = plat::openTextInput(in, path)) return code;
  std::string line, previous, last;
  int number = 0;
  while (plat::readTextLineOrEnd(in, line, kLineLimit)) {
    ++number;
    if (blank(line)) continue;
    previous = std::move(last);
    last = line;
    extent.contentLines = number;
  }
  plat::closeTextInput(in);
  // A marker is never blank, so the line before the last one that is not blank is the one
  // before it in the file as well when no blank line stands between them.
  extent.lastRun = extent.contentLines < 2 ? 99 : parseRunMarker(previous);
  return 0;
}

ProtocolStatus readRunRecordWithin(ProtocolReader& reader, RunRecord& record,
                                   const ProtocolExtent& extent) {
  int startLine = reader.havePending ? reader.lineNumber : reader.lineNumber + 1;
  ProtocolStatus status = readRunRecord(reader, record);
  if (status == ProtocolStatus::Damaged && startLine > extent.contentLines)
    return ProtocolStatus::EndOfFile;
  return status;
}

bool loadStatisticsOverview(const std::string& path, RaceOverview& race, Text& message) {
  race = RaceOverview{};
  ProtocolExtent extent;
  ProtocolReader reader;
  ProtocolStatus status = ProtocolStatus::OpenFailed;
  if (scanProtocolExtent(path, extent) == 0) status = openProtocol(reader, path);
  if (status != ProtocolStatus::Ok) {
    message = status == ProtocolStatus::NotAProtocol ? Text("Leider keine Protokolldatei")
                                                     : protocolStatusMessage(reader, status);
    return false;
  }
  race.mode = reader.mode;
  auto header = std::make_unique<ProtocolHeader>();
  status = readProtocolHeader(reader, *header);
  auto record = std::make_unique<RunRecord>();
  while (status == ProtocolStatus::Ok) {
    status = readRunRecordWithin(reader, *record, extent);
    if (status != ProtocolStatus::Ok) break;
    race.lastRun = record->runNumber;
    if (race.mode == RaceMode::Free) {
      std::string_view closing = record->closingLine;
      race.freeRunTitles[record->runNumber] =
          Text(closing.substr(0, closing.find('@'))).substr(0, kMaxResultText);
    }
  }
  closeProtocol(reader);
  if (status != ProtocolStatus::EndOfFile) {
    message = protocolStatusMessage(reader, status);
    return false;
  }
  race.groupCount = wholeNumberOf(header->settings.groupCount);
  race.heatsPerGroup = wholeNumberOf(header->settings.heatsPerGroup);
  race.eventTitle = header->settings.eventTitle.substr(0, kMaxResultText);
  return true;
}
