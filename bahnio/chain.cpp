// The output chain on the data register and the light barrier on the status register.
#include <algorithm>

#include "bahnio.h"
#include "platform/files/textfile.h"
#include "platform/port/port.h"
#include "platform/runtime.h"
#include "platform/text/filenames.h"

uint16_t portBase = kDefaultPortBase;
std::array<uint8_t, kChainImageSize + 1> chainImage{};
int chainLength = kDefaultChainLength;

namespace {

// Data line, clock and latch of the chain; bit 7 is always set.
constexpr uint8_t kChainBase = 128;
constexpr uint8_t kChainData = 1;
constexpr uint8_t kChainClock = 2;
constexpr uint8_t kChainLatch = 4;

void setEntry(int position, uint8_t value) {
  if (position >= 1 && position <= kChainImageSize) chainImage[position] = value;
}

}  // namespace

bool parsePortAddress(const std::string& text, uint16_t& address) {
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return false;
  std::size_t e = text.find_last_not_of(" \t");
  std::string_view t(text.data() + b, e - b + 1);
  int radix = 10;
  if (t.front() == '$') {
    radix = 16;
    t.remove_prefix(1);
  }
  if (t.empty()) return false;
  // Leading zeros of any length are part of a whole number; the value is bounded as it grows.
  unsigned long value = 0;
  for (char c : t) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (radix == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (radix == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    value = value * static_cast<unsigned long>(radix) + static_cast<unsigned long>(digit);
    if (value > 0xFFFF) return false;
  }
  address = static_cast<uint16_t>(value);
  return true;
}

void initTrackHardware() {
  portBase = kDefaultPortBase;
  const std::string fileName = keyAssignmentFileName();
  // Only a file that can be opened counts; one that cannot is taken as missing.
  if (fileExists(fileName)) {
    plat::TextInput in;
    if (int error = plat::openTextInput(in, fileName)) plat::runtimeError(error);
    std::string line;
    // A file that ends after its header (cut short, lines ended by CR alone) keeps the
    // default port; zeitnahm reports it when it loads the keys.
    if (readKeyAssignmentHeader(in) && plat::readTextLineOrEnd(in, line)) {
      uint16_t address = 0;
      if (!parsePortAddress(line, address)) {
        plat::closeTextInput(in);
        plat::runtimeError(plat::kInvalidNumericFormat);
      }
      portBase = address;
    }
    plat::closeTextInput(in);
  }
  chainImage.fill(0);
  chainLength = kDefaultChainLength;
}

void sendChain() {
  plat::openPort(portBase);
  for (int position = std::min(chainLength, kChainImageSize); position >= 1; --position) {
    uint8_t data = chainImage[position] != 0 ? kChainData : 0;
    plat::portWrite(portBase, kChainBase | data);
    plat::portWrite(portBase, kChainBase | data | kChainClock);
  }
  plat::portWrite(portBase, kChainBase | kChainLatch);
  plat::portWrite(portBase, kChainBase);
}

void clearChain() {
  for (int position = 1; position <= std::min(chainLength, kChainImageSize); ++position)
    chainImage[position] = 0;
  sendChain();
}

void setChainBit(int position) {
  setEntry(position, 1);
  sendChain();
}

void clearChainBit(int position) {
  setEntry(position, 0);
  sendChain();
}

void showDigit(int position, int code) {
  for (int i = 0; i <= 3; ++i) setEntry(position + i, static_cast<uint8_t>((code >> i) & 1));
  sendChain();
}

int readLightBarrier() {
  plat::openPort(portBase);
  return (plat::portRead(static_cast<uint16_t>(portBase + 1)) & 0x80) != 0 ? 1 : 0;
}
