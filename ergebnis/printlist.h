// A ranked sheet on the printer: the readiness check and the byte streams of a run list
// and of the final result (Epson control codes, CR LF line ends).
#pragma once

#include <string>

#include "racefiles/results.h"

// Sends one blank; while the printer does not take it, asks whether to try again. True
// when it took the blank (the first byte of the printout), false when the user gave up.
bool printerReady();

// The stream of a run list and of the final result, without the readiness blank.
std::string runListBytes(const ResultSheet& sheet, std::string_view eventTitle,
                         std::string_view runTitle);
std::string finalResultBytes(const ResultSheet& sheet, std::string_view eventTitle);

// The readiness check, then the stream; a failed check shows "Programm wird abgebrochen !!!"
// and ends the program (what was printed before is delivered). A write failure ends it
// with run-time error 101.
void printStream(const std::string& bytes);
// Ends the printout: a spooled job is sent; a refusal is shown in the error box, and where
// a delivered printout went (a file, a queue) on row 25 until Enter.
void finishPrinting();
