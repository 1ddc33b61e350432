#include "keyboard.h"

#include "console.h"

namespace plat {

namespace {
KeySource* g_source = nullptr;
}

void setKeySource(KeySource* source) { g_source = source; }
KeySource* currentKeySource() { return g_source; }

uint8_t altKeyScan(char32_t ch) {
  static constexpr char kRows[3][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr uint8_t kRowStart[3] = {16, 30, 44};
  if (ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 'a';
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kRows[r][i] != 0; ++i)
      if (static_cast<char32_t>(kRows[r][i]) == ch) return static_cast<uint8_t>(kRowStart[r] + i);
  if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(120 + (ch - '1'));
  if (ch == '0') return 129;
  if (ch == '-') return 130;
  if (ch == '=') return 131;
  return 0;
}

PcKey readPcKey() {
  presentScreen(PresentReason::BeforeKeyRead);
  return g_source->readKey();
}

PcKey readWaitingPcKey() {
  presentScreen(PresentReason::KeyWaiting);
  return g_source->readKey();
}

bool keyWaiting() { return g_source->keyWaiting(); }

bool waitForKey(int64_t timeoutMicros) {
  presentScreen(PresentReason::Poll);
  return g_source->waitForKey(timeoutMicros);
}

bool waitForKeyOrFd(int fd, int64_t timeoutMicros) {
  presentScreen(PresentReason::Poll);
  return g_source->waitForKeyOrFd(fd, timeoutMicros);
}

std::string readLine(int maxLength) {
  bool stopped = false;
  return readLineOrStop(maxLength, 0, stopped);
}

std::string readLineOrStop(int maxLength, uint8_t stopScan, bool& stopped) {
  std::string line;
  stopped = false;
  for (;;) {
    PcKey key = readPcKey();
    if (key.ch == 13) break;
    if (key.ch == 0 && stopScan != 0 && key.scan == stopScan) {
      stopped = true;
      break;
    }
    if (key.ch == 0) continue;  // extended keys take no part in line input
    if (key.ch == 8) {
      if (!line.empty()) {
        line.pop_back();
        int x = whereX();
        if (x > 1) {
          gotoXY(x - 1, whereY());
          writeText(" ");
          gotoXY(x - 1, whereY());
        }
      }
      continue;
    }
    if (key.ch < 32 || static_cast<int>(line.size()) >= maxLength) continue;
    line += static_cast<char>(key.ch);
    writeText(std::string_view(reinterpret_cast<const char*>(&key.ch), 1));
  }
  return line;
}

}  // namespace plat
