// The key source: terminal input decoded into PC keys, with waits that cost at most one
// system call when no key comes.
#include <poll.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "platform/runtime.h"
#include "terminal.h"
#include "terminal_state.h"

namespace plat {
namespace term {
namespace {

// Real time for the key waits, also when the program runs on a virtual clock.
int64_t realMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

class TerminalKeySource : public KeySource {
 public:
  bool keyWaiting() override { return count_ > 0 || fetch(); }

  // At most one system call when nothing comes: once ncurses has nothing buffered, only
  // the wait for the terminal to become readable (none for a test without waiting, while
  // SIGIO tells of input), and ncurses is asked again only when input came (or after a
  // while, for a resize between two waits).
  // The clock is read once per wait, and again only after an interruption: a polling loop
  // calls this hundreds of times a second.
  bool waitForKey(int64_t timeoutMicros) override { return waitForKeyOrFd(-1, timeoutMicros); }

  bool waitForKeyOrFd(int fd, int64_t timeoutMicros) override {
    int64_t now = realMicros();
    bool drained =
        drained_ && g_inputSignalled == 0 && now - drainedSinceMicros_ < kDrainedTrustMicros;
    if (count_ > 0 || (!drained && fetch())) return true;
    if (drained && g_inputAnnounced && timeoutMicros <= 0) return false;
    int64_t deadline = now + (timeoutMicros > 0 ? timeoutMicros : 0);
    for (;;) {
      int ready = waitReadable(std::max<int64_t>(deadline - now, 0), fd);
      if (ready == 2) return false;  // the other descriptor has something, the terminal not
      if (ready != 0 && fetch()) return true;
      if (ready < 0) hangUp();
      if (ready == 0) return false;  // the whole wait has passed
      now = realMicros();
      if (now >= deadline) return false;
    }
  }

  PcKey readKey() override {
    for (;;) {
      if (count_ > 0 || fetch()) {
        PcKey key = queue_[0];
        for (int i = 1; i < count_; ++i) queue_[i - 1] = queue_[i];
        --count_;
        return key;
      }
      if (waitReadable(-1) < 0 && !fetch()) hangUp();
    }
  }

 private:
  // Decodes what is waiting without blocking; true when a key was queued.
  bool fetch() {
    TerminalState& t = g_term;
    if (!t.open) return false;
    g_inputSignalled = 0;  // before the read: input after it signals again
    for (int guard = 0; guard < 64; ++guard) {
      serviceTerminal(t);
      PcKey key;
      DecodeStatus status = t.decoder.next(stdscr, key);
      drained_ = status == DecodeStatus::Nothing;
      if (drained_) drainedSinceMicros_ = realMicros();
      if (status == DecodeStatus::Nothing) return false;
      if (status == DecodeStatus::Resize) {
        onResize(t);
        continue;
      }
      if (status == DecodeStatus::Consumed) continue;
      if (count_ < kQueueSize) queue_[count_++] = key;
      return true;
    }
    return false;
  }

  // Waits for input on the terminal (or on otherFd, when not -1); 1 readable (or
  // interrupted), 2 only otherFd readable (or hung up), 0 timed out, -1 the terminal hung up.
  int waitReadable(int64_t timeoutMicros, int otherFd = -1) {
    pollfd p[2] = {{g_term.inFd, POLLIN, 0}, {otherFd, POLLIN, 0}};
    timespec ts{};
    timespec* tsp = nullptr;
    if (timeoutMicros >= 0) {
      ts.tv_sec = static_cast<time_t>(timeoutMicros / 1000000);
      ts.tv_nsec = static_cast<long>((timeoutMicros % 1000000) * 1000);
      tsp = &ts;
    }
    int r = ppoll(p, otherFd >= 0 ? 2 : 1, tsp, nullptr);
    if (r < 0) return 1;
    if (r == 0) return 0;
    if (p[0].revents == 0) return 2;
    if ((p[0].revents & POLLHUP) != 0) return -1;
    if ((p[0].revents & (POLLERR | POLLNVAL)) != 0 && (p[0].revents & POLLIN) == 0) return -1;
    return 1;
  }

  // The terminal is gone: no key can come any more.
  [[noreturn]] void hangUp() { endProgram(kScreenUnavailable); }

  static constexpr int kQueueSize = 16;
  PcKey queue_[kQueueSize];
  int count_ = 0;
  // ncurses holds no input read earlier: the terminal's readiness tells whether a key came.
  bool drained_ = false;
  int64_t drainedSinceMicros_ = 0;
  static constexpr int64_t kDrainedTrustMicros = 250000;
};

}  // namespace
}  // namespace term

std::unique_ptr<KeySource> makeTerminalKeySource() {
  return std::make_unique<term::TerminalKeySource>();
}

}  // namespace plat
