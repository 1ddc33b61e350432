// The seam between the printer channel and the ways a printout reaches a printer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace plat {

class PrinterBackend {
 public:
  virtual ~PrinterBackend() = default;
  // Offers bytes of the printout. When probing, a printer that cannot take them at once
  // answers false at once; otherwise false is a write failure.
  virtual bool send(std::string_view bytes, bool probing) = 0;
  // The printout is complete; printout holds every byte sent since it began. True when it
  // was delivered (a spooler took the job); message says why not.
  virtual bool finish(std::string_view printout, std::string& message) = 0;
};

// A character device (/dev/usb/lp0), opened non-blocking.
std::unique_ptr<PrinterBackend> makeDevicePrinter(const std::string& path);
// A raw job to a spooler queue; an empty name is the spooler's default destination.
std::unique_ptr<PrinterBackend> makeCupsRawPrinter(const std::string& queue);
// The stream appended to a file.
std::unique_ptr<PrinterBackend> makeFilePrinter(const std::string& path);
// Without a target: the first of /dev/usb/lp0 and /dev/lp0 that opens, else the spooler's
// default destination, else a printer that is never ready.
std::unique_ptr<PrinterBackend> makeAutomaticPrinter();
// A printer that is never ready (an unknown target).
std::unique_ptr<PrinterBackend> makeAbsentPrinter();

// The backend a target text names: "device:PATH", "cups-raw:QUEUE", "file:PATH"; empty for
// the automatic choice. An unknown form gives the absent printer.
std::unique_ptr<PrinterBackend> makePrinterBackend(std::string_view target);

#ifdef ZV_PRINTER_RENDER
// Rendered targets ("pdf:PATH", "cups:QUEUE"); nullptr for any other target.
std::unique_ptr<PrinterBackend> makeRenderedPrinter(std::string_view target);
#endif

}  // namespace plat
