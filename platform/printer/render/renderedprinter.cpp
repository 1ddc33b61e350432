// The rendered printer targets: the printout laid out, drawn as a PDF and written to a file
// ("pdf:PATH") or sent as an ordinary spooler job ("cups:QUEUE", "cups:" the default).
#include <cups/cups.h>
#include <unistd.h>

#include "cupsjob.h"
#include "pdfwriter.h"
#include "printerbackend.h"
#include "streamlayout.h"

namespace plat {
namespace {

// False with the message when the printout cannot be drawn.
bool renderPrintout(std::string_view printout, std::string& pdf, std::string& message) {
  return renderPdf(layOutStream(printout), pdf, message);
}

// The whole printout of the program (every run of "ALLE") becomes one file when it ends.
class PdfFilePrinter : public PrinterBackend {
 public:
  explicit PdfFilePrinter(std::string path) : path_(std::move(path)) {}

  // Ready while the file can be made or replaced in its folder.
  bool send(std::string_view, bool probing) override {
    if (!probing) return true;
    std::size_t slash = path_.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
    return !path_.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0 &&
           (::access(path_.c_str(), F_OK) != 0 || ::access(path_.c_str(), W_OK) == 0);
  }

  bool finish(std::string_view printout, std::string& message) override {
    std::string pdf;
    return renderPrintout(printout, pdf, message) && writePdfFile(pdf, path_, message);
  }

 private:
  std::string path_;
};

class CupsPdfPrinter : public PrinterBackend {
 public:
  explicit CupsPdfPrinter(std::string queue) : queue_(std::move(queue)) {}

  bool send(std::string_view, bool probing) override {
    if (probing) destination_ = readyCupsQueue(queue_);
    return !probing || !destination_.empty();
  }

  // The PDF is drawn before the job is opened: a printout that cannot be drawn sends nothing.
  bool finish(std::string_view printout, std::string& message) override {
    std::string pdf;
    bool sent = renderPrintout(printout, pdf, message) &&
                sendCupsJob(destination_.empty() ? queue_ : destination_, pdf, CUPS_FORMAT_PDF,
                            message);
    destination_.clear();
    return sent;
  }

 private:
  std::string queue_;
  std::string destination_;  // the queue found ready at the last probe
};

}  // namespace

std::unique_ptr<PrinterBackend> makeRenderedPrinter(std::string_view target) {
  if (target.starts_with("pdf:"))
    return std::make_unique<PdfFilePrinter>(std::string(target.substr(4)));
  if (target.starts_with("cups:"))
    return std::make_unique<CupsPdfPrinter>(std::string(target.substr(5)));
  return nullptr;
}

}  // namespace plat
