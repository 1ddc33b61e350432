#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "printerbackend.h"

namespace plat {
namespace {

class FilePrinter : public PrinterBackend {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  ~FilePrinter() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool send(std::string_view bytes, bool) override {
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool finish(std::string_view, std::string& message) override {
    bool closed = fd_ < 0 || ::close(fd_) == 0;
    fd_ = -1;
    if (!closed) message = "Druckdatei nicht geschrieben";
    return closed;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<PrinterBackend> makeFilePrinter(const std::string& path) {
  return std::make_unique<FilePrinter>(path);
}

}  // namespace plat
