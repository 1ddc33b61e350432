#include <cups/cups.h>

#include <cstring>

#include "printerbackend.h"

namespace plat {
namespace {

constexpr const char* kJobTitle = "ZORVANTIK";

// The job goes to the spooler whole when the printout ends; the probe asks whether the
// queue exists, is not stopped and accepts jobs.
class CupsRawPrinter : public PrinterBackend {
 public:
  explicit CupsRawPrinter(std::string queue) : queue_(std::move(queue)) {}

  bool send(std::string_view, bool probing) override { return !probing || queueReady(); }

  bool finish(std::string_view printout, std::string& message) override {
    if (destination_.empty() && !queueReady()) {
      message = "Druckerwarteschlange nicht bereit";
      return false;
    }
    const char* name = destination_.c_str();
    int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name, kJobTitle, 0, nullptr);
    bool sent = job > 0 &&
                cupsStartDocument(CUPS_HTTP_DEFAULT, name, job, kJobTitle, CUPS_FORMAT_RAW, 1) ==
                    HTTP_STATUS_CONTINUE &&
                cupsWriteRequestData(CUPS_HTTP_DEFAULT, printout.data(), printout.size()) ==
                    HTTP_STATUS_CONTINUE;
    if (job > 0) sent = cupsFinishDocument(CUPS_HTTP_DEFAULT, name) == IPP_STATUS_OK && sent;
    if (!sent) {
      const char* why = cupsLastErrorString();
      message = why ? why : "Druckauftrag abgelehnt";
    }
    destination_.clear();
    return sent;
  }

 private:
  bool queueReady() {
    destination_.clear();
    cups_dest_t* dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue_.empty() ? nullptr : queue_.c_str(), nullptr);
    if (!dest) return false;
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char* accepting =
        cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    bool ready = !(state && std::strcmp(state, "5") == 0) &&
                 !(accepting && std::strcmp(accepting, "false") == 0);
    if (ready) destination_ = dest->name;
    cupsFreeDests(1, dest);
    return ready;
  }

  std::string queue_;
  std::string destination_;  // the queue found ready at the last probe
};

}  // namespace

std::unique_ptr<PrinterBackend> makeCupsRawPrinter(const std::string& queue) {
  return std::make_unique<CupsRawPrinter>(queue);
}

}  // namespace plat
