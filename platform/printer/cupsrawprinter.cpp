#include <cups/cups.h>

#include "cupsjob.h"
#include "printerbackend.h"

namespace plat {
namespace {

// The job goes to the spooler whole when the printout ends; the probe asks whether the
// queue exists, is not stopped and accepts jobs.
class CupsRawPrinter : public PrinterBackend {
 public:
  explicit CupsRawPrinter(std::string queue) : queue_(std::move(queue)) {}

  bool send(std::string_view, bool probing) override {
    if (probing) destination_ = readyCupsQueue(queue_);
    return !probing || !destination_.empty();
  }

  bool finish(std::string_view printout, std::string& message) override {
    bool sent = sendCupsJob(destination_.empty() ? queue_ : destination_, printout,
                            CUPS_FORMAT_RAW, message);
    destination_.clear();
    return sent;
  }

 private:
  std::string queue_;
  std::string destination_;  // the queue found ready at the last probe
};

}  // namespace

std::unique_ptr<PrinterBackend> makeCupsRawPrinter(const std::string& queue) {
  return std::make_unique<CupsRawPrinter>(queue);
}

}  // namespace plat
