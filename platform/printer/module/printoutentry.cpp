// The module's entry: the backend of a spooler or PDF target.
#include "platform/printer/printoutmodule.h"
#include "spoolerprinters.h"

extern "C" __attribute__((visibility("default"))) plat::PrinterBackend* zvPrintoutBackendV2(
    const char* target) {
  std::string_view text = target != nullptr ? target : "";
  if (text.starts_with("cups-raw:"))
    return plat::makeCupsRawPrinter(std::string(text.substr(9))).release();
  return plat::makeRenderedPrinter(text).release();
}
