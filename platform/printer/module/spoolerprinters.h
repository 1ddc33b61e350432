// The backends inside the printout module: jobs to the print spooler and the printout drawn
// as a PDF.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/printer/printerbackend.h"

namespace plat {

// Turns a whole printout into the document a spooler job carries; false with a message.
using DocumentMaker = bool (*)(std::string_view printout, std::string& document,
                               std::string& message);
// A job of the given format (CUPS_FORMAT_RAW, CUPS_FORMAT_PDF ...) to a spooler queue, the
// document made by makeDocument (nullptr: the printout's bytes as they are); an empty name is
// the spooler's default destination.
std::unique_ptr<PrinterBackend> makeCupsPrinter(const std::string& queue, const char* format,
                                                DocumentMaker makeDocument);
// A raw job to a spooler queue.
std::unique_ptr<PrinterBackend> makeCupsRawPrinter(const std::string& queue);
// Rendered targets ("pdf:PATH", "cups:QUEUE"); nullptr for any other target.
std::unique_ptr<PrinterBackend> makeRenderedPrinter(std::string_view target);

}  // namespace plat
