// The printer channel of a program: a readiness probe, the bytes of a printout, and its end.
// ZV_PRINTER names the target ("device:PATH", "cups-raw:QUEUE", "file:PATH", and the
// rendered targets when they are built); without it the choice is automatic.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Sends the bytes as the readiness check: true when the printer took them at once; they
// are then part of the printout.
bool probePrinter(std::string_view bytes);
// Bytes of the printout; false when the printer did not take them.
bool writePrinter(std::string_view bytes);
// Ends the printout (a spooled job is sent now). True when nothing was printed or the
// printout was delivered; otherwise message says why not.
bool finishPrintout(std::string& message);
// Every byte of the printout so far.
const std::string& printoutBytes();

}  // namespace plat
