// The rendered printer targets: the printout laid out, drawn as a PDF and written to a file
// ("pdf:PATH") or sent as an ordinary spooler job ("cups:QUEUE", "cups:" the default).
#include <cups/cups.h>
#include <unistd.h>

#include "platform/printer/render/pdfwriter.h"
#include "spoolerprinters.h"

namespace plat {
namespace {

// The printout drawn as a PDF; false with the message when it cannot be drawn.
bool renderPrintout(std::string_view printout, std::string& pdf, std::string& message) {
  return renderStreamPdf(printout, pdf, message);
}

// The whole printout of the program (every run of "ALLE") becomes one file when it ends.
class PdfFilePrinter : public PrinterBackend {
 public:
  explicit PdfFilePrinter(std::string path) : path_(std::move(path)) {}

  // Ready while the file can be made or replaced in its folder.
  bool send(std::string_view, bool probing) override {
    if (!probing) return true;
    std::size_t slash = path_.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path_.substr(0, slash);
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

}  // namespace

std::unique_ptr<PrinterBackend> makeRenderedPrinter(std::string_view target) {
  if (target.starts_with("pdf:"))
    return std::make_unique<PdfFilePrinter>(std::string(target.substr(4)));
  if (target.starts_with("cups:"))
    return makeCupsPrinter(std::string(target.substr(5)), CUPS_FORMAT_PDF, renderPrintout);
  return nullptr;
}

}  // namespace plat
