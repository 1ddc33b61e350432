// The main flow of the timing program: set a race up, or load it, time its next run and
// record it. One program start times at most one run.
#pragma once

#include <string>

#include "bahnio/bahnio.h"
#include "platform/handover.h"
#include "racefiles/finalsfile.h"
#include "racefiles/racemodel.h"

// Program-wide values of the flow.
struct FlowState {
  Text protocolName;  // as opened, at most 79 characters
  bool startedWithArgument = false;
};

struct TimingProgram;

enum class LoadOutcome {
  Loaded,            // the next run's drivers stand in positions 1..n
  Failed,            // reported in an error box
  HandOverToFinals,  // the next run is the first final and the final groups are still to come
};

// Decides and loads the next run of the protocol; shows the error boxes of a refusal.
LoadOutcome loadNextRun(TimingProgram& p, const std::string& name);
// loadNextRun; at the hand-over writes buff.dat and ends the program with exit code 99.
bool loadProtocol(TimingProgram& p, const std::string& name);

// The lap keys from tast.kbd into table; a missing or invalid file is said in an error box
// over the cleared window, and the German keyboard rows serve.
void loadLapKeys(KeyTable& table);

// The whole program after the text start-up; returns the exit code (0).
int runZeitnahm(TimingProgram& p);
