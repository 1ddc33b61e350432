// The live view of the simulated port: a shared page in a per-user runtime folder that the
// simulated port updates on every latch (plain memory stores, no system call) and that a
// viewer program reads; the viewer asks for light-barrier interruptions through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace plat {

inline constexpr uint32_t kPortViewMagic = 0x5A56504Fu;  // "ZVPO"
inline constexpr uint32_t kPortViewVersion = 2;
// Room for the name of the program that latched last (without a terminating zero).
inline constexpr std::size_t kPortViewNameBytes = 16;

// Layout of the shared page. One writer (the simulated port) publishes under a sequence
// counter that is odd while an update is in progress.
struct PortViewPage {
  uint32_t magic;
  uint32_t version;
  std::atomic<uint32_t> sequence;
  std::atomic<uint32_t> latched;        // bit p-1 = chain position p, as last latched
  std::atomic<uint32_t> shiftRegister;  // bit p-1 = stage p, not yet latched
  std::atomic<uint32_t> portBase;
  std::atomic<uint32_t> barrier;  // status bit 7 as last read, 0 or 1
  std::atomic<uint32_t> writerPid;
  std::atomic<uint64_t> latchCount;
  std::atomic<int64_t> latchMonotonicNanos;  // CLOCK_MONOTONIC of the last latch
  // Incremented by the viewer for each interruption it asks for; the port serves them one
  // by one.
  std::atomic<uint32_t> interruptRequests;
  // The name of the program that latched last, eight bytes per word, zero-padded.
  std::atomic<uint64_t> writerName[kPortViewNameBytes / 8];
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(std::atomic<uint64_t>::is_always_lock_free);

// The per-user folder for the view: $XDG_RUNTIME_DIR/zorvantik, else /tmp/zorvantik-UID,
// created with mode 0700; refused (empty, error set) when it exists but is not a directory
// of this user closed to others.
std::string portViewDirectory(std::string& error);
// The view file: ZV_PORT_VIEW when set, else <portViewDirectory>/bahn.view.
std::string portViewPath(std::string& error);

// Maps the view file: creates it (mode 0600), or reuses a regular file of this user that
// carries the view's own header (or is still empty, as a file just being created is).
// Anything else is left untouched: nullptr with a German error.
PortViewPage* mapPortView(const std::string& path, std::string& error);
void unmapPortView(PortViewPage* page);

struct PortViewSnapshot {
  uint32_t latched = 0;
  uint32_t portBase = 0;
  uint32_t barrier = 0;
  uint32_t writerPid = 0;
  std::string writerName;  // empty before the first latch
  uint64_t latchCount = 0;
  int64_t latchMonotonicNanos = 0;
};
// A consistent copy of what the page shows (retries while an update is in progress).
PortViewSnapshot readPortView(const PortViewPage& page);
// Writer side: publishes a latch, with this program's name and process number.
void publishLatch(PortViewPage& page, uint32_t latched, uint32_t shiftRegister);
void requestInterruption(PortViewPage& page);

int64_t monotonicNanosNow();

}  // namespace plat
