#include <fcntl.h>
#include <unistd.h>

#include "printerbackend.h"

namespace plat {
namespace {

class AbsentPrinter : public PrinterBackend {
 public:
  bool send(std::string_view, bool) override { return false; }
  bool finish(std::string_view, std::string& message) override {
    message = "kein Drucker";
    return false;
  }
};

// Chooses at each probe until one target takes the byte, so a printer switched on after
// the first question is found.
class AutomaticPrinter : public PrinterBackend {
 public:
  bool send(std::string_view bytes, bool probing) override {
    if (!chosen_) {
      if (!probing) return false;
      for (const char* device : {"/dev/usb/lp0", "/dev/lp0"}) {
        int fd = ::open(device, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        ::close(fd);
        chosen_ = makeDevicePrinter(device);
        break;
      }
      // A printer of today behind the spooler gets the printout drawn as a PDF.
      if (!chosen_) chosen_ = makeModulePrinter("cups:");
      bool taken = chosen_->send(bytes, probing);
      reason_ = chosen_->unavailableReason();
      if (!taken) chosen_.reset();
      return taken;
    }
    return chosen_->send(bytes, probing);
  }
  bool finish(std::string_view printout, std::string& message) override {
    if (!chosen_) {
      message = "kein Drucker";
      return false;
    }
    bool delivered = chosen_->finish(printout, message);
    chosen_.reset();
    return delivered;
  }
  std::string unavailableReason() const override { return reason_; }

 private:
  std::unique_ptr<PrinterBackend> chosen_;
  std::string reason_;  // of the target tried at the last probe
};

}  // namespace

std::unique_ptr<PrinterBackend> makeAbsentPrinter() { return std::make_unique<AbsentPrinter>(); }

std::unique_ptr<PrinterBackend> makeAutomaticPrinter() {
  return std::make_unique<AutomaticPrinter>();
}

std::unique_ptr<PrinterBackend> makePrinterBackend(std::string_view target) {
  if (target.empty()) return makeAutomaticPrinter();
  auto after = [&](std::string_view prefix) { return std::string(target.substr(prefix.size())); };
  if (target.starts_with("device:")) return makeDevicePrinter(after("device:"));
  if (target.starts_with("file:")) return makeFilePrinter(after("file:"));
  for (std::string_view module : {"cups-raw:", "cups:", "pdf:"})
    if (target.starts_with(module)) return makeModulePrinter(target);
  return makeAbsentPrinter();
}

}  // namespace plat
