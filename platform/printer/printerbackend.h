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
  // was delivered (a spooler took the job), message then saying where it went where that is
  // not the printer at hand; otherwise message says why not.
  virtual bool finish(std::string_view printout, std::string& message) = 0;
  // Why the last probe failed when switching the printer on cannot help (a package is
  // missing, a folder cannot take the file); empty otherwise.
  virtual std::string unavailableReason() const { return {}; }
  // The name of the file a printout gets where the target is a folder (namePrintout).
  virtual void setPrintoutName(std::string_view) {}
};

// A character device (/dev/usb/lp0), opened non-blocking.
std::unique_ptr<PrinterBackend> makeDevicePrinter(const std::string& path);
// The stream appended to a file.
std::unique_ptr<PrinterBackend> makeFilePrinter(const std::string& path);
// The targets that need the spooler or the PDF renderer ("cups-raw:QUEUE", "cups:QUEUE",
// "pdf:PATH"): served by the printout module, which is loaded at the first probe. While the
// module or a library it needs is missing, the target is never ready and says why.
std::unique_ptr<PrinterBackend> makeModulePrinter(std::string_view target);
// Without a target: the first of /dev/usb/lp0 and /dev/lp0 that opens, else the spooler's
// default destination with the printout drawn as a PDF, else a printer that is never ready.
std::unique_ptr<PrinterBackend> makeAutomaticPrinter();
// A printer that is never ready (an unknown target).
std::unique_ptr<PrinterBackend> makeAbsentPrinter();

// The backend a target text names: "device:PATH", "file:PATH" and the module's targets;
// empty for the automatic choice. An unknown form gives the absent printer.
std::unique_ptr<PrinterBackend> makePrinterBackend(std::string_view target);

}  // namespace plat
