#include <memory>

#include "platform/runtime.h"
#include "printer.h"
#include "printerbackend.h"

namespace plat {
namespace {

// One channel per program, chosen at the first use.
struct PrinterChannel {
  std::unique_ptr<PrinterBackend> backend;
  std::string printout;
};

PrinterChannel& channel() {
  static PrinterChannel c;
  if (!c.backend) {
    const char* target = environmentValue("ZV_PRINTER");
    c.backend = makePrinterBackend(target ? target : "");
  }
  return c;
}

}  // namespace

bool probePrinter(std::string_view bytes) {
  PrinterChannel& c = channel();
  if (!c.backend->send(bytes, true)) return false;
  c.printout.append(bytes);
  return true;
}

bool writePrinter(std::string_view bytes) {
  PrinterChannel& c = channel();
  if (!c.backend->send(bytes, false)) return false;
  c.printout.append(bytes);
  return true;
}

bool finishPrintout(std::string& message) {
  PrinterChannel& c = channel();
  message.clear();
  // Nothing printed: a target that can never be ready (a package missing) says so here,
  // after the readiness question was given up.
  if (c.printout.empty()) {
    message = c.backend->unavailableReason();
    return message.empty();
  }
  bool delivered = c.backend->finish(c.printout, message);
  c.printout.clear();
  return delivered;
}

void namePrintout(std::string_view name) { channel().backend->setPrintoutName(name); }

}  // namespace plat
