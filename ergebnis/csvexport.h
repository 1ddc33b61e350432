// The results as a spreadsheet file: RFC 4180 with ";" between fields, "," as the decimal
// mark, UTF-8 with a byte-order mark, so that German spreadsheet programs open it as is.
#pragma once

#include <string>
#include <string_view>

#include "ergebnisstate.h"

// The protocol name without its extension, then "_lauf03", "_ende" or "_alle", ".csv".
Text tableFileName(const std::string& protocolPath, const RunChoice& choice);
// One field, quoted when it holds ";", a quote or a line end (quotes doubled).
std::string csvField(std::string_view utf8);
// Seconds with two decimals and a decimal comma: 6527 gives "65,27".
std::string csvSeconds(TimeHundredths t);

// Writes the chosen run, all runs or the final result of ergebnis.protocolPath to its
// table file and says on row 25 where it went, or that it could not be written; waits for
// Enter. A damaged protocol is reported the same way.
void exportTable(const RunChoice& choice);
