#include <cups/cups.h>

#include "cupsjob.h"
#include "spoolerprinters.h"

namespace plat {
namespace {

// The job goes to the spooler whole when the printout ends; the probe asks whether the
// queue exists, is not stopped and accepts jobs.
class CupsPrinter : public PrinterBackend {
 public:
  CupsPrinter(std::string queue, const char* format, DocumentMaker makeDocument)
      : queue_(std::move(queue)), format_(format), makeDocument_(makeDocument) {}

  bool send(std::string_view, bool probing) override {
    if (probing) destination_ = readyCupsQueue(queue_);
    return !probing || !destination_.empty();
  }

  // The document is made before the job is opened: one that cannot be made sends nothing.
  bool finish(std::string_view printout, std::string& message) override {
    std::string document;
    bool made = makeDocument_ == nullptr || makeDocument_(printout, document, message);
    bool sent =
        made && sendCupsJob(destination_.empty() ? queue_ : destination_,
                            makeDocument_ == nullptr ? printout : document, format_, message);
    destination_.clear();
    return sent;
  }

 private:
  std::string queue_;
  const char* format_;
  DocumentMaker makeDocument_;
  std::string destination_;  // the queue found ready at the last probe
};

}  // namespace

std::unique_ptr<PrinterBackend> makeCupsPrinter(const std::string& queue, const char* format,
                                                DocumentMaker makeDocument) {
  return std::make_unique<CupsPrinter>(queue, format, makeDocument);
}

std::unique_ptr<PrinterBackend> makeCupsRawPrinter(const std::string& queue) {
  return makeCupsPrinter(queue, CUPS_FORMAT_RAW, nullptr);
}

}  // namespace plat
