// The results as a spreadsheet file: RFC 4180 with ";" between fields, "," as the decimal
// mark, UTF-8 with a byte-order mark, so that German spreadsheet programs open it as is.
#pragma once

#include <string>
#include <string_view>

#include "ergebnisstate.h"

// The protocol name without its extension, then "_lauf03", "_ende" or "_alle", ".csv".
Text tableFileName(const std::string& protocolPath, const RunChoice& choice);
// A name or title as a cell's UTF-8 text: control bytes dropped or blanked, and a text
// a spreadsheet would take for a formula (beginning with = + - @) led by an apostrophe, so
// that it shows as text.
std::string csvText(std::string_view cp437);
// One field, quoted when it holds ";", a quote or a line end (quotes doubled), or begins
// with an apostrophe (the formula guard is kept inside the quotes).
std::string csvField(std::string_view utf8);
// Seconds with two decimals and a decimal comma: 6527 gives "65,27".
std::string csvSeconds(TimeHundredths t);

// Writes the chosen run, all runs or the final result of ergebnis.protocolPath to its
// table file and says on row 25 where it went, or that it could not be written; waits for
// Enter. A damaged protocol is reported the same way.
void exportTable(const RunChoice& choice);
