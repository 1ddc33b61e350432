#include "protocolscan.h"

#include <memory>

bool loadStatisticsOverview(const std::string& path, RaceOverview& race, Text& message) {
  race = RaceOverview{};
  ProtocolReader reader;
  ProtocolStatus status = openProtocol(reader, path);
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
    status = readRunRecord(reader, *record);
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
