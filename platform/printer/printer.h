// The printer channel of a program: a readiness probe, the bytes of a printout, and its end.
// ZV_PRINTER names the target ("device:PATH", "file:PATH", "cups-raw:QUEUE", "cups:QUEUE",
// "pdf:PATH"); without it the choice is automatic.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Sends the bytes as the readiness check: true when the printer took them at once; they
// are then part of the printout.
bool probePrinter(std::string_view bytes);
// Bytes of the printout; false when the printer did not take them.
bool writePrinter(std::string_view bytes);
// The name, without folder and extension, of the file a printout gets from a folder target
// ("pdf:FOLDER/"): race, list and date, so that each printout keeps its own file.
void namePrintout(std::string_view name);
// Ends the printout (a spooled job is sent now). True when the printout was delivered or
// nothing was printed, unless the target cannot be ready at all (a package is missing, a
// folder cannot take the file); otherwise message says why not. After a delivery message
// may say where the printout went (the PDF's file, the spooler's queue).
bool finishPrintout(std::string& message);

}  // namespace plat
