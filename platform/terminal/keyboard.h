// The PC keyboard: keys as (character, scan code) pairs, from a terminal or a key script.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// An ordinary key has its CP437 character in ch; an extended key has ch 0 and its scan code.
struct PcKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // True when a key can be read without waiting.
  virtual bool keyWaiting() = 0;
  // Waits at most timeoutMicros for a key; true when one is waiting.
  virtual bool waitForKey(int64_t timeoutMicros) = 0;
  // Blocks until a key comes.
  virtual PcKey readKey() = 0;
  // As waitForKey, and ends (false) as soon as descriptor fd is readable too (-1: none). The
  // wait is in real time also on a virtual clock, which then moves on by the time waited: the
  // device behind fd lives in real time. A source that cannot watch fd waits for a key only.
  virtual bool waitForKeyOrFd(int fd, int64_t timeoutMicros) {
    (void)fd;
    return waitForKey(timeoutMicros);
  }
  // Drops the keys typed before now, so that an entry appearing now does not take them.
  virtual void dropTypedAhead() {
    while (keyWaiting()) readKey();
  }
};

// The scan code of Alt with a letter, a digit, "-" or "=" (US layout); 0 for any other.
uint8_t altKeyScan(char32_t ch);

void setKeySource(KeySource* source);
KeySource* currentKeySource();

// Presents the screen, then blocks for one key.
PcKey readPcKey();
// Reads a key the caller knows to be waiting (a wait just said so). A terminal shows the
// screen for it only when a frame is due, so keys in quick succession cost no write each;
// a headless run dumps the screen as for any key read.
PcKey readWaitingPcKey();
bool keyWaiting();
bool waitForKey(int64_t timeoutMicros);
// Presents the screen, then waits for a key or for fd to become readable (see KeySource).
bool waitForKeyOrFd(int fd, int64_t timeoutMicros);
// Line input for typed numbers: echoed at the cursor, Backspace edits, Return ends.
// At most maxLength characters are kept.
std::string readLine(int maxLength);
// As readLine; the extended key with scan code stopScan ends it too, with stopped set and
// what was typed so far returned.
std::string readLineOrStop(int maxLength, uint8_t stopScan, bool& stopped);

}  // namespace plat
