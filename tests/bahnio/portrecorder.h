// A port backend that records every access and answers status reads with a set value.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/port/port.h"

struct PortAccess {
  uint16_t address;
  int value;  // byte written, or -1 for a read
  bool operator==(const PortAccess&) const = default;
};

class PortRecorder : public plat::PortBackend {
 public:
  explicit PortRecorder(std::vector<PortAccess>& log, uint8_t status = 0)
      : log_(log), status_(status) {}
  void write(uint16_t address, uint8_t value) override { log_.push_back({address, value}); }
  uint8_t read(uint16_t address) override {
    log_.push_back({address, -1});
    return status_;
  }
  const char* name() const override { return "recorder"; }

 private:
  std::vector<PortAccess>& log_;
  uint8_t status_;
};

// The writes of one chain transmission of the given image positions 24..1 to address.
inline std::vector<PortAccess> chainWrites(uint16_t address, uint32_t bits) {
  std::vector<PortAccess> w;
  for (int p = 24; p >= 1; --p) {
    int d = (bits >> (p - 1)) & 1;
    w.push_back({address, 128 + d});
    w.push_back({address, 130 + d});
  }
  w.push_back({address, 132});
  w.push_back({address, 128});
  return w;
}
