// Choosing the protocol file and counting its recorded runs.
#pragma once

#include "statstate.h"

// The chooser over "*.pro"; the chosen name is kept even when it is refused. False for an
// empty name (Esc) and for a file that is no protocol (after the error box).
bool chooseProtocol();

// countRuns' answer when the protocol was refused with a message.
inline constexpr int kRunsRefused = -1;
// Reads the settings again and returns the number of the last recorded run (the
// penultimate line's marker, 99 when that line is none). A file that is no longer a
// protocol ends the program after "Leider keine Protokolldatei" and Enter; a damaged one
// is refused with its message (kRunsRefused).
int countRuns();

// The protocol name as row 22 of the menu shows it: without the current directory, and
// the tail only when it is longer than the row holds.
Text protocolNameForDisplay(std::size_t maxLength);
