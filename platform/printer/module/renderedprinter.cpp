// The rendered printer targets: the printout laid out, drawn as a PDF and written to a file
// ("pdf:PATH") or sent as an ordinary spooler job ("cups:QUEUE", "cups:" the default).
#include <cups/cups.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/filereplace.h"
#include "platform/printer/render/pdfwriter.h"
#include "spoolerprinters.h"

namespace plat {
namespace {

// The printout drawn as a PDF; false with the message when it cannot be drawn.
bool renderPrintout(std::string_view printout, std::string& pdf, std::string& message) {
  return renderStreamPdf(printout, pdf, message);
}

// The whole printout of the program (every run of "ALLE") becomes one file when it ends:
// the named file, or in a folder target ("pdf:FOLDER/") a file of its own named after the
// race, the list and the date.
class PdfFilePrinter : public PrinterBackend {
 public:
  explicit PdfFilePrinter(std::string path) : path_(std::move(path)) {}

  // Ready while the file can be made or replaced in its folder; the reason is kept, short
  // enough for the error box beside its lead text.
  bool send(std::string_view, bool probing) override {
    if (!probing) return true;
    reason_.clear();
    std::string folder = inFolder() ? path_ : folderOf(path_);
    if (path_.empty()) {
      reason_ = "PDF: kein Dateiname";
    } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      reason_ = "PDF-Ordner: " + replaceFailureText(errno);
    } else if (!inFolder() && ::access(path_.c_str(), F_OK) == 0 &&
               ::access(path_.c_str(), W_OK) != 0) {
      reason_ = "PDF-Datei: " + replaceFailureText(errno);
    }
    return reason_.empty();
  }

  bool finish(std::string_view printout, std::string& message) override {
    std::string pdf,
        path = inFolder() ? path_ + (name_.empty() ? "ausdruck" : name_) + ".pdf" : path_;
    if (!renderPrintout(printout, pdf, message) || !writePdfFile(pdf, path, message)) return false;
    message = "Ausdruck gespeichert: " + path;
    return true;
  }

  std::string unavailableReason() const override { return reason_; }
  void setPrintoutName(std::string_view name) override { name_ = name; }

 private:
  bool inFolder() const { return !path_.empty() && path_.back() == '/'; }
  std::string path_;
  std::string name_;
  std::string reason_;  // why the last probe found the target not ready
};

}  // namespace

std::unique_ptr<PrinterBackend> makeRenderedPrinter(std::string_view target) {
  if (target.starts_with("pdf:"))
    return std::make_unique<PdfFilePrinter>(std::string(target.substr(4)));
  if (target.starts_with("cups:"))
    return makeCupsPrinter(std::string(target.substr(5)), CUPS_FORMAT_PDF, renderPrintout);
  return nullptr;
}

}  // namespace plat
