// The run in progress, read from its journal beside the protocol.
#pragma once

#include <string>

#include "racestate.h"

namespace rennserver {

// Fills live from the journal at journalPath. live.present is false when there is none, it
// cannot be read, it names another protocol than protocolPath, the run was aborted, or the
// protocol holds it already (recordedRuns).
void loadLiveRun(const std::string& journalPath, const std::string& protocolPath, int recordedRuns,
                 LiveRun& live);

}  // namespace rennserver
