// Choice of the port backend, the trace, and the two hardware backends: ppdev and direct
// port I/O.
#include "port.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__linux__)
#include <linux/parport.h>
#include <linux/ppdev.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && __has_include(<sys/io.h>)
#include <sys/io.h>
#define ZV_HAVE_PORT_IO 1
#endif

#include "platform/runtime.h"
#include "portview.h"

namespace plat {

namespace {

// The parport driver's device: data, status and control through ioctls on the claimed port.
class PpdevPort : public PortBackend {
 public:
  PpdevPort(int fd, uint16_t base) : fd_(fd), base_(base) {}
  ~PpdevPort() override {
    ioctl(fd_, PPRELEASE);
    close(fd_);
  }
  void write(uint16_t address, uint8_t value) override {
    unsigned char v = value;
    if (address == base_)
      ioctl(fd_, PPWDATA, &v);
    else if (address == base_ + 2)
      ioctl(fd_, PPWCONTROL, &v);
  }
  uint8_t read(uint16_t address) override {
    unsigned char v = 0xFF;
    if (address == base_ + 1)
      ioctl(fd_, PPRSTATUS, &v);
    else if (address == base_)
      ioctl(fd_, PPRDATA, &v);
    else if (address == base_ + 2)
      ioctl(fd_, PPRCONTROL, &v);
    return v;
  }
  const char* name() const override { return "ppdev"; }

 private:
  int fd_;
  uint16_t base_;
};

// Returns the open, claimed device, or -1 with error set.
int openPpdev(const std::string& device, std::string& error) {
  int fd = open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = device + ": " + std::strerror(errno);
    return -1;
  }
  if (ioctl(fd, PPCLAIM) != 0) {
    error = device + ": cannot claim the port: " + std::strerror(errno);
    close(fd);
    return -1;
  }
  // The data lines drive the chain: forward direction (a port left in reverse would not).
  int forward = 0;
  ioctl(fd, PPDATADIR, &forward);
  return fd;
}

#ifdef ZV_HAVE_PORT_IO
// ioperm reaches the ports below 0x400 only; add-on cards sit higher and need iopl.
bool grantPortAccess(uint16_t base) {
  return base + 2 < 0x400 ? ioperm(base, 3, 1) == 0 : iopl(3) == 0;
}

class DirectPort : public PortBackend {
 public:
  explicit DirectPort(uint16_t base) : base_(base) {}
  ~DirectPort() override {
    if (base_ + 2 < 0x400) ioperm(base_, 3, 0);
  }
  void write(uint16_t address, uint8_t value) override {
    if (address >= base_ && address <= base_ + 2) outb(value, address);
  }
  uint8_t read(uint16_t address) override {
    return address >= base_ && address <= base_ + 2 ? inb(address) : 0xFF;
  }
  const char* name() const override { return "io"; }

 private:
  uint16_t base_;
};
#endif

// Every byte written as "address value", every read as "address read value".
class TracingPort : public PortBackend {
 public:
  TracingPort(std::unique_ptr<PortBackend> inner, std::FILE* trace)
      : inner_(std::move(inner)), trace_(trace) {}
  ~TracingPort() override { std::fclose(trace_); }
  void write(uint16_t address, uint8_t value) override {
    std::fprintf(trace_, "%u %u\n", static_cast<unsigned>(address), static_cast<unsigned>(value));
    inner_->write(address, value);
  }
  uint8_t read(uint16_t address) override {
    uint8_t v = inner_->read(address);
    std::fprintf(trace_, "%u read %u\n", static_cast<unsigned>(address), static_cast<unsigned>(v));
    return v;
  }
  const char* name() const override { return inner_->name(); }
  void flush() { std::fflush(trace_); }

 private:
  std::unique_ptr<PortBackend> inner_;
  std::FILE* trace_;
};

std::unique_ptr<PortBackend> g_port;
TracingPort* g_trace = nullptr;
bool g_cleanupRegistered = false;
std::string g_failure;

void printFailure() {
  if (!g_failure.empty()) std::fprintf(stderr, "%s\n", g_failure.c_str());
}

// Ends the program; the message follows once the terminal is restored.
[[noreturn]] void failPort(const std::string& message, int exitCode) {
  g_failure = message;
  std::atexit(printFailure);
  endProgram(exitCode);
}

void cleanupPort() { closePort(); }

std::unique_ptr<PortBackend> makeSim(uint16_t base) {
  std::string viewPath;
  std::string error;
  // Headless runs stay apart from the user's live view unless one is named.
  if (environmentValue("ZV_PORT_VIEW") != nullptr || !runningHeadless())
    viewPath = portViewPath(error);
  const char* barrier = environmentValue("ZV_BARRIER");
  PortBackend* sim = makeSimulatedPort(base, viewPath, barrier != nullptr ? barrier : "", error);
  if (sim == nullptr) failPort(error, 125);
  return std::unique_ptr<PortBackend>(sim);
}

std::unique_ptr<PortBackend> chooseBackend(uint16_t base) {
  const char* chosen = environmentValue("ZV_PORT");
  std::string choice = chosen != nullptr ? chosen : "auto";
  std::string error;
  if (choice == "sim") return makeSim(base);
  if (choice == "auto") {
    std::string device = findParportDevice(base);
    if (!device.empty()) {
      int fd = openPpdev(device, error);
      if (fd >= 0) return std::make_unique<PpdevPort>(fd, base);
    }
    return makeSim(base);
  }
  if (choice.rfind("ppdev:", 0) == 0) {
    int fd = openPpdev(choice.substr(6), error);
    if (fd < 0) failPort("ZV_PORT: " + error, 5);
    return std::make_unique<PpdevPort>(fd, base);
  }
  if (choice == "io") {
#ifdef ZV_HAVE_PORT_IO
    if (!grantPortAccess(base))
      failPort("ZV_PORT=io: no access to ports " + std::to_string(base) + ".." +
                   std::to_string(base + 2) + ": " + std::strerror(errno) +
                   " (needs root; use ppdev otherwise)",
               5);
    return std::make_unique<DirectPort>(base);
#else
    failPort("ZV_PORT=io: direct port I/O exists on x86 only", 125);
#endif
  }
  failPort("ZV_PORT: expected auto, sim, ppdev:/dev/parportN or io, got \"" + choice + "\"", 125);
}

}  // namespace

void openPort(uint16_t base) {
  if (g_port) return;
  std::unique_ptr<PortBackend> backend = chooseBackend(base);
  if (const char* tracePath = environmentValue("ZV_PORT_TRACE")) {
    // Appended, so the programs of one session leave one trace.
    std::FILE* trace = std::fopen(tracePath, "a");
    if (trace == nullptr) failPort(std::string("ZV_PORT_TRACE: cannot write ") + tracePath, 125);
    auto tracing = std::make_unique<TracingPort>(std::move(backend), trace);
    g_trace = tracing.get();
    backend = std::move(tracing);
  }
  g_port = std::move(backend);
  if (!g_cleanupRegistered) {
    g_cleanupRegistered = true;
    atProgramEnd(cleanupPort);
  }
}

std::string portBackendName() { return g_port ? g_port->name() : ""; }

void portWrite(uint16_t address, uint8_t value) {
  if (!g_port) openPort(address);
  g_port->write(address, value);
}

uint8_t portRead(uint16_t address) {
  if (!g_port) openPort(static_cast<uint16_t>(address - 1));
  return g_port->read(address);
}

void closePort() {
  if (g_trace != nullptr) g_trace->flush();
  g_trace = nullptr;
  g_port.reset();
}

void usePortBackend(PortBackend* backend) {
  g_trace = nullptr;
  g_port.reset(backend);
}

std::string findParportDevice(uint16_t base, const std::string& procRoot,
                              const std::string& devRoot) {
  DIR* dir = opendir(procRoot.c_str());
  if (dir == nullptr) return {};
  std::string found;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.rfind("parport", 0) != 0 || name.size() == 7) continue;
    std::FILE* f = std::fopen((procRoot + "/" + name + "/base-addr").c_str(), "r");
    if (f == nullptr) continue;
    unsigned long address = 0;
    bool read = std::fscanf(f, "%lu", &address) == 1;
    std::fclose(f);
    if (read && address == base) {
      found = devRoot + "/" + name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace plat
