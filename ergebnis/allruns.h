// Every run of a protocol in file order, read in one pass.
#pragma once

#include <memory>
#include <string>

#include "racefiles/results.h"

struct RunWalk {
  ProtocolReader reader;
  std::unique_ptr<ProtocolHeader> header;
  std::unique_ptr<RunRecord> record;
};

// Opens the protocol and reads its settings block. Ok, or the refusal.
ResultLoad beginRunWalk(RunWalk& walk, const std::string& path);
// The next run as a ranked sheet. False at the end of the file, or with load set to the
// refusal of a damaged record.
bool nextRunSheet(RunWalk& walk, ResultSheet& sheet, ResultLoad& load);
void endRunWalk(RunWalk& walk);
