// F3 in the penalty entry: the run just timed on the correction screen. The run is recorded
// as it was timed, then the corrections are saved into its record and the correction log, as
// for a recorded run, so its original can always be rebuilt.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "racefiles/correction.h"

struct TimingProgram;

// The corrections made to the run being recorded.
struct RunCorrections {
  bool begun = false;
  // The run as timed, with the corrections; made when the screen first opens (some 44 kB).
  std::unique_ptr<RunRecord> corrected;
  std::vector<CorrectionChange> changes;
};

// The scan code of the key that opens the correction screen (F3).
inline constexpr uint8_t kCorrectionScan = 61;

// Opens the correction screen on the run just timed (as it stands with the penalties typed so
// far) and keeps what the official corrected in p.corrections.
void correctTimedRun(TimingProgram& p);
// The penalty laps of position i typed in the entry: kept in the corrected run as well.
void notePenaltyTyped(TimingProgram& p, int position, uint8_t penaltyLaps);
// After the run was appended to the protocol: its corrections saved into the record and
// logged, asked again while that fails. Nothing to do without corrections.
void saveTimedRunCorrections(TimingProgram& p, const std::string& protocolName);
