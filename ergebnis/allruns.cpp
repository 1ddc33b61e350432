#include "allruns.h"

ResultLoad beginRunWalk(RunWalk& walk, const std::string& path) {
  walk.header = std::make_unique<ProtocolHeader>();
  walk.record = std::make_unique<RunRecord>();
  ResultLoad load;
  ProtocolStatus status = openProtocol(walk.reader, path);
  if (status == ProtocolStatus::Ok) {
    status = readProtocolHeader(walk.reader, *walk.header);
    if (status != ProtocolStatus::Ok) closeProtocol(walk.reader);
  }
  if (status == ProtocolStatus::OpenFailed) load.status = ResultStatus::OpenFailed;
  if (status == ProtocolStatus::NotAProtocol) load.status = ResultStatus::NotAProtocol;
  if (status == ProtocolStatus::Damaged) load.status = ResultStatus::Damaged;
  load.dosError = walk.reader.dosError;
  if (status != ProtocolStatus::Ok) load.message = protocolStatusMessage(walk.reader, status);
  return load;
}

bool nextRunSheet(RunWalk& walk, ResultSheet& sheet, ResultLoad& load) {
  load = ResultLoad{};
  ProtocolStatus status = readRunRecord(walk.reader, *walk.record);
  if (status == ProtocolStatus::Ok) {
    sheetFromRecord(*walk.record, sheet);
    return true;
  }
  if (status != ProtocolStatus::EndOfFile) {
    load.status = ResultStatus::Damaged;
    load.message = protocolStatusMessage(walk.reader, status);
  }
  return false;
}

void endRunWalk(RunWalk& walk) { closeProtocol(walk.reader); }
