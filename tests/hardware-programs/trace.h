// Reading a port trace back: the accesses, and the outputs after each latch pulse as the
// track's shift registers would hold them.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/bahnio/portrecorder.h"

inline std::vector<PortAccess> parseTrace(const std::string& text) {
  std::vector<PortAccess> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    unsigned address = 0;
    std::string second;
    l >> address >> second;
    if (second == "read") {
      out.push_back({static_cast<uint16_t>(address), -1});
    } else {
      out.push_back({static_cast<uint16_t>(address), std::stoi(second)});
    }
  }
  return out;
}

// Bit p-1 = chain position p after every latch.
inline std::vector<uint32_t> latchedStates(const std::vector<PortAccess>& trace) {
  std::vector<uint32_t> states;
  uint32_t shift = 0;
  int previous = 0;
  for (const PortAccess& a : trace) {
    if (a.value < 0) continue;
    if ((a.value & 2) && !(previous & 2)) shift = ((shift << 1) | (a.value & 1)) & 0xFFFFFF;
    if ((a.value & 4) && !(previous & 4)) states.push_back(shift);
    previous = a.value;
  }
  return states;
}

inline int digitAt(uint32_t state, int position) { return (state >> (position - 1)) & 0xF; }
