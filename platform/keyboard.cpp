#include "keyboard.h"

#include "console.h"

namespace plat {

namespace {
KeySource* g_source = nullptr;
}

void setKeySource(KeySource* source) { g_source = source; }
KeySource* currentKeySource() { return g_source; }

PcKey readPcKey() {
  presentScreen(PresentReason::BeforeKeyRead);
  return g_source->readKey();
}

bool keyWaiting() { return g_source->keyWaiting(); }

bool waitForKey(int64_t timeoutMicros) {
  presentScreen(PresentReason::Poll);
  return g_source->waitForKey(timeoutMicros);
}

std::string readLine(int maxLength) {
  std::string line;
  for (;;) {
    PcKey key = readPcKey();
    if (key.ch == 13) break;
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
