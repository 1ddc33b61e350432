#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "printerbackend.h"

namespace plat {
namespace {

// How long a printout waits for a printer whose buffer is full before the write counts as
// failed; a probe never waits.
constexpr int kFullBufferWaitMs = 10000;

class DevicePrinter : public PrinterBackend {
 public:
  explicit DevicePrinter(std::string path) : path_(std::move(path)) {}
  ~DevicePrinter() override { closeDevice(); }

  bool send(std::string_view bytes, bool probing) override {
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      if (full && !probing && waitWritable()) continue;
      // Off line, out of paper or unplugged: open again at the next try.
      closeDevice();
      return false;
    }
    return true;
  }

  bool finish(std::string_view, std::string&) override {
    closeDevice();
    return true;
  }

 private:
  bool waitWritable() {
    pollfd p{fd_, POLLOUT, 0};
    int n = 0;
    do n = ::poll(&p, 1, kFullBufferWaitMs);
    while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & POLLOUT) != 0;
  }
  void closeDevice() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  std::string path_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<PrinterBackend> makeDevicePrinter(const std::string& path) {
  return std::make_unique<DevicePrinter>(path);
}

}  // namespace plat
