// F3 in a run menu: the highlighted run on the correction screen, saved into the protocol.
#pragma once

#include "ergebnisstate.h"
#include "platform/text/keycodes.h"

// Key that opens the correction screen for the highlighted run.
inline constexpr KeyCode kKeyCorrectRun = kKeyF1 - 2;  // F3

// Loads run runNumber of ergebnis.protocolPath, lets the official correct it and saves it:
// the record of that run rewritten in place, every correction in the correction log. A heat
// corrected after the final groups were formed is saved only when the official agrees.
// Refusals and failures are reported in boxes; nothing is saved half.
void correctRecordedRun(int runNumber);
