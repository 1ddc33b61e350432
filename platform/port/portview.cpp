#include "portview.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/cp437.h"
#include "platform/runtime.h"

namespace plat {

namespace {

constexpr std::size_t kPageBytes = 4096;
constexpr std::string_view kNotAViewFile = "keine Streckenanzeige-Datei, bleibt unverändert: "_cp;
static_assert(sizeof(PortViewPage) <= kPageBytes);

// Pre: path names a folder that should belong to this user alone. Creates it when missing.
bool ensurePrivateDirectory(const std::string& path, std::string& error) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    error = path + ": not a private folder of this user (owner and mode 0700 expected)";
    return false;
  }
  return true;
}

}  // namespace

std::string portViewDirectory(std::string& error) {
  if (const char* xdg = environmentValue("XDG_RUNTIME_DIR")) {
    struct stat st {};
    if (stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
        (st.st_mode & 077) == 0) {
      std::string dir = std::string(xdg) + "/zorvantik";
      return ensurePrivateDirectory(dir, error) ? dir : std::string();
    }
  }
  std::string dir = "/tmp/zorvantik-" + std::to_string(getuid());
  return ensurePrivateDirectory(dir, error) ? dir : std::string();
}

std::string portViewPath(std::string& error) {
  if (const char* path = environmentValue("ZV_PORT_VIEW")) return path;
  std::string dir = portViewDirectory(error);
  return dir.empty() ? std::string() : dir + "/bahn.view";
}

namespace {

// A file the view may take: one it has just created (empty, or zero-filled by the creator
// before the header is in), or one carrying the view's header at the view's size.
bool isViewFile(int fd, const struct stat& st) {
  if (st.st_size == 0) return true;
  if (st.st_size != static_cast<off_t>(kPageBytes)) return false;
  unsigned char bytes[kPageBytes];
  if (pread(fd, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
  uint32_t magic = 0;
  std::memcpy(&magic, bytes, sizeof magic);
  if (magic == kPortViewMagic) return true;
  for (unsigned char b : bytes)
    if (b != 0) return false;
  return true;
}

}  // namespace

PortViewPage* mapPortView(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST)
    fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    error = "keine Datei dieses Benutzers: " + path;
    close(fd);
    return nullptr;
  }
  if (!isViewFile(fd, st)) {
    error = std::string(kNotAViewFile) + path;
    close(fd);
    return nullptr;
  }
  if (st.st_size < static_cast<off_t>(kPageBytes) && ftruncate(fd, kPageBytes) != 0) {
    error = path + ": " + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  void* mem = mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (mem == MAP_FAILED) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  auto* page = static_cast<PortViewPage*>(mem);
  if (page->magic != kPortViewMagic || page->version != kPortViewVersion) {
    // A fresh file, or one of an older layout: lay the page out anew.
    std::memset(mem, 0, sizeof(PortViewPage));
    page = new (mem) PortViewPage{};
    page->version = kPortViewVersion;
    std::atomic_thread_fence(std::memory_order_release);
    page->magic = kPortViewMagic;
  }
  return page;
}

void unmapPortView(PortViewPage* page) {
  if (page != nullptr) munmap(page, kPageBytes);
}

PortViewSnapshot readPortView(const PortViewPage& page) {
  PortViewSnapshot s;
  // Retries while an update is in progress; after many tries the last copy is taken.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    uint32_t before = page.sequence.load(std::memory_order_acquire);
    s.latched = page.latched.load(std::memory_order_relaxed);
    s.portBase = page.portBase.load(std::memory_order_relaxed);
    s.barrier = page.barrier.load(std::memory_order_relaxed);
    s.writerPid = page.writerPid.load(std::memory_order_relaxed);
    char name[kPortViewNameBytes];
    for (std::size_t w = 0; w < kPortViewNameBytes / 8; ++w) {
      uint64_t word = page.writerName[w].load(std::memory_order_relaxed);
      std::memcpy(name + w * 8, &word, 8);
    }
    s.writerName.assign(name, strnlen(name, sizeof name));
    s.latchCount = page.latchCount.load(std::memory_order_relaxed);
    s.latchMonotonicNanos = page.latchMonotonicNanos.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((before & 1u) == 0 && page.sequence.load(std::memory_order_relaxed) == before) break;
  }
  return s;
}

// Two increments per update, so the counter is even again afterwards even when two
// programs latched at the same moment.
void publishLatch(PortViewPage& page, uint32_t latched, uint32_t shiftRegister) {
  // This program's name, as the viewer shows it.
  static const std::array<uint64_t, kPortViewNameBytes / 8> ownName = [] {
    std::array<uint64_t, kPortViewNameBytes / 8> words{};
    char name[kPortViewNameBytes] = {};
    std::memcpy(name, program_invocation_short_name,
                strnlen(program_invocation_short_name, sizeof name));
    std::memcpy(words.data(), name, sizeof name);
    return words;
  }();
  page.sequence.fetch_add(1, std::memory_order_acq_rel);
  page.writerPid.store(static_cast<uint32_t>(getpid()), std::memory_order_relaxed);
  for (std::size_t w = 0; w < ownName.size(); ++w)
    page.writerName[w].store(ownName[w], std::memory_order_relaxed);
  page.latched.store(latched, std::memory_order_relaxed);
  page.shiftRegister.store(shiftRegister, std::memory_order_relaxed);
  page.latchCount.fetch_add(1, std::memory_order_relaxed);
  page.latchMonotonicNanos.store(monotonicNanosNow(), std::memory_order_relaxed);
  page.sequence.fetch_add(1, std::memory_order_release);
}

void requestInterruption(PortViewPage& page) {
  page.interruptRequests.fetch_add(1, std::memory_order_acq_rel);
}

int64_t monotonicNanosNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);  // served by the vDSO: no system call
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

}  // namespace plat
