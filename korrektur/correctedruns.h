// Which runs of a protocol were corrected: those with a saved batch in its correction log.
#pragma once

#include <array>
#include <string>

#include "racefiles/protocolfile.h"

// Index r is true when run r has a correction marked "gespeichert" in the log beside the
// protocol; all false without a log.
std::array<bool, kMaxRunNumber + 1> correctedRuns(const std::string& protocolPath);
