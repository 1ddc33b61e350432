// The run in progress, read from its journal beside the protocol.
#pragma once

#include <string>

#include "racestate.h"

namespace rennserver {

// Fills live from the journal at journalPath. live.present is false when there is none, it
// cannot be read, the run was aborted, or the protocol holds it already (recordedRuns).
void loadLiveRun(const std::string& journalPath, int recordedRuns, LiveRun& live);

}  // namespace rennserver
