// A port backend that passes everything to another one and measures the time between
// successive reads of the status register: how evenly the timing loop samples the barrier.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/port/port.h"

class SampleGapMeter : public plat::PortBackend {
 public:
  explicit SampleGapMeter(plat::PortBackend* inner) : inner_(inner) { gaps_.reserve(1 << 20); }
  void write(uint16_t address, uint8_t value) override { inner_->write(address, value); }
  uint8_t read(uint16_t address) override {
    int64_t now = plat::monotonicMicros();
    if (last_ != 0) gaps_.push_back(now - last_);
    last_ = now;
    return inner_->read(address);
  }
  const char* name() const override { return inner_->name(); }

  // Median, 99.9 % and largest gap in microseconds, and the gaps of 200 us or more, which
  // could let an interruption of 0.2 ms pass unseen.
  void report(std::FILE* out, const char* indent) {
    if (gaps_.empty()) return;
    std::vector<int64_t> g = gaps_;
    std::sort(g.begin(), g.end());
    auto at = [&](double p) {
      return g[std::min(g.size() - 1, static_cast<std::size_t>(p * static_cast<double>(g.size())))];
    };
    long long wide = static_cast<long long>(g.end() - std::lower_bound(g.begin(), g.end(), 200));
    std::fprintf(
        out, "%ssample gaps: median %lld us, 99.9%% %lld us, max %lld us; %lld of %zu >= 200 us\n",
        indent, static_cast<long long>(at(0.5)), static_cast<long long>(at(0.999)),
        static_cast<long long>(g.back()), wide, g.size());
  }

 private:
  std::unique_ptr<plat::PortBackend> inner_;
  std::vector<int64_t> gaps_;
  int64_t last_ = 0;
};
