#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "printerbackend.h"

namespace plat {
namespace {

// How long a printout waits for a printer whose buffer is full before the write counts as
// failed. A probe waits as long only when the printer took bytes since it was opened (it is
// still printing the list before); a printer just opened answers at once.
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
      ssize_t n = writeWithoutSigpipe(bytes.substr(done));
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        tookBytes_ = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      if (full && (!probing || tookBytes_) && waitWritable()) continue;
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
  // A device whose other end went away (a pipe or a FIFO standing in for a printer) answers
  // EPIPE instead of ending the program with SIGPIPE.
  ssize_t writeWithoutSigpipe(std::string_view bytes) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    int writeErrno = errno;
    if (n < 0 && writeErrno == EPIPE) {
      timespec none{0, 0};
      while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {}
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeErrno;
    return n;
  }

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
    tookBytes_ = false;
  }

  std::string path_;
  int fd_ = -1;
  bool tookBytes_ = false;  // since the device was opened
};

}  // namespace

std::unique_ptr<PrinterBackend> makeDevicePrinter(const std::string& path) {
  return std::make_unique<DevicePrinter>(path);
}

}  // namespace plat
