// The simulated port: a 24-stage shift register clocked by bit 1 of the data register with
// the data on bit 0, copied to the outputs by bit 2 (rising edges, as the track's registers
// do). The light barrier on status bit 7 comes from a ZV_BARRIER script and from
// interruptions asked for through the live view.
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "port.h"
#include "portview.h"

namespace plat {

namespace {

constexpr int kStages = 24;
constexpr uint32_t kStageMask = (1u << kStages) - 1;
// A car takes this long through the barrier; a short gap follows before the next one.
constexpr int kInterruptionHundredths = 3;
constexpr int kGapHundredths = 2;

int hundredthsSinceMidnight(int hour, int minute, int second, int hundredth) {
  return hour * kHundredthsPerHour + minute * kHundredthsPerMinute + second * kHundredthsPerSecond +
         hundredth;
}

int hundredthsNow() {
  TimeOfDay t = timeOfDay();
  return hundredthsSinceMidnight(t.hour, t.minute, t.second, t.hundredth);
}

int hundredthsSince(int start) {
  int d = hundredthsNow() - start;
  return d < 0 ? d + kHundredthsPerDay : d;
}

struct BarrierStep {
  int atHundredths;
  uint8_t value;
};

bool parseBarrierScript(const std::string& path, std::vector<BarrierStep>& steps,
                        std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    error = "ZV_BARRIER: cannot read " + path;
    return false;
  }
  char line[256];
  int lineNumber = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    ++lineNumber;
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos || text[start] == '#') continue;
    int h, m, s, hs, v;
    char tail;
    if (std::sscanf(text.c_str() + start, "%d:%d:%d.%d %d %c", &h, &m, &s, &hs, &v, &tail) != 5 ||
        h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || hs < 0 || hs > 99 ||
        (v != 0 && v != 1)) {
      std::fclose(f);
      error = "ZV_BARRIER: line " + std::to_string(lineNumber) +
              ": expected \"HH:MM:SS.hh 0\" or \"HH:MM:SS.hh 1\"";
      return false;
    }
    steps.push_back({hundredthsSinceMidnight(h, m, s, hs), static_cast<uint8_t>(v)});
  }
  std::fclose(f);
  std::stable_sort(steps.begin(), steps.end(), [](const BarrierStep& a, const BarrierStep& b) {
    return a.atHundredths < b.atHundredths;
  });
  return true;
}

class SimulatedPort : public PortBackend {
 public:
  SimulatedPort(uint16_t base, PortViewPage* view, std::vector<BarrierStep> steps)
      : base_(base), view_(view), steps_(std::move(steps)) {
    if (view_ != nullptr) {
      // The outputs stay as the last program latched them.
      PortViewSnapshot s = readPortView(*view_);
      latched_ = s.latched & kStageMask;
      shift_ = view_->shiftRegister.load(std::memory_order_relaxed) & kStageMask;
      served_ = view_->interruptRequests.load(std::memory_order_acquire);
      view_->portBase.store(base_, std::memory_order_relaxed);
      view_->writerPid.store(static_cast<uint32_t>(getpid()), std::memory_order_relaxed);
    }
  }
  ~SimulatedPort() override { unmapPortView(view_); }

  void write(uint16_t address, uint8_t value) override {
    if (address != base_) return;  // the control register drives nothing here
    bool clockRises = (value & 2) != 0 && (data_ & 2) == 0;
    bool latchRises = (value & 4) != 0 && (data_ & 4) == 0;
    data_ = value;
    if (clockRises) shift_ = ((shift_ << 1) | (value & 1u)) & kStageMask;
    if (latchRises) {
      latched_ = shift_;
      if (view_ != nullptr) publishLatch(*view_, latched_, shift_);
    }
  }

  uint8_t read(uint16_t address) override {
    if (address != base_ + 1) return 0xFF;  // nothing else answers
    uint8_t bit = scriptedBarrier() | viewerBarrier();
    if (view_ != nullptr && bit != lastBarrier_)
      view_->barrier.store(bit, std::memory_order_relaxed);
    lastBarrier_ = bit;
    return static_cast<uint8_t>(bit << 7);
  }

  const char* name() const override { return "sim"; }

 private:
  // The value of the last step due; a cursor walks the sorted script, and starts again
  // from its beginning only when the time of day goes back (past midnight).
  uint8_t scriptedBarrier() {
    if (steps_.empty()) return 0;
    int now = hundredthsNow();
    if (stepsDue_ > 0 && steps_[stepsDue_ - 1].atHundredths > now) stepsDue_ = 0;
    while (stepsDue_ < steps_.size() && steps_[stepsDue_].atHundredths <= now) ++stepsDue_;
    return stepsDue_ == 0 ? 0 : steps_[stepsDue_ - 1].value;
  }

  // Interruptions asked for by the live view, served one at a time.
  uint8_t viewerBarrier() {
    if (view_ == nullptr) return 0;
    switch (phase_) {
      case Phase::Interrupted:
        if (hundredthsSince(phaseStart_) < kInterruptionHundredths) return 1;
        phase_ = Phase::Gap;
        phaseStart_ = hundredthsNow();
        return 0;
      case Phase::Gap:
        if (hundredthsSince(phaseStart_) < kGapHundredths) return 0;
        phase_ = Phase::Idle;
        [[fallthrough]];
      case Phase::Idle:
        if (view_->interruptRequests.load(std::memory_order_acquire) == served_) return 0;
        ++served_;
        phase_ = Phase::Interrupted;
        phaseStart_ = hundredthsNow();
        return 1;
    }
    return 0;
  }

  enum class Phase { Idle, Interrupted, Gap };

  uint16_t base_;
  PortViewPage* view_;
  std::vector<BarrierStep> steps_;
  std::size_t stepsDue_ = 0;  // steps whose time has come
  uint8_t data_ = 0;
  uint32_t shift_ = 0;
  uint32_t latched_ = 0;
  uint32_t served_ = 0;
  uint8_t lastBarrier_ = 0;
  Phase phase_ = Phase::Idle;
  int phaseStart_ = 0;
};

}  // namespace

PortBackend* makeSimulatedPort(uint16_t base, const std::string& viewPath,
                               const std::string& barrierScript, std::string& error) {
  std::vector<BarrierStep> steps;
  if (!barrierScript.empty() && !parseBarrierScript(barrierScript, steps, error)) return nullptr;
  PortViewPage* view = nullptr;
  if (!viewPath.empty()) {
    std::string viewError;
    view = mapPortView(viewPath, viewError);  // without a view the port still works
  }
  return new SimulatedPort(base, view, std::move(steps));
}

}  // namespace plat
