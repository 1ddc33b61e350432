// The time of day on the track's four-digit display (hours and minutes) and in the middle
// of the screen (hours, minutes, seconds) until a key is pressed.
#include "bahnio/bahnio.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/terminal/keyboard.h"
#include "textui/textui.h"

namespace {

// Between two readings of the clock the loop waits for a key until the next second is due,
// so it wakes about once a second instead of spinning; a key ends the wait at once. A
// reading a hundredth early waits one hundredth more.
int64_t microsToNextSecond(const plat::TimeOfDay& now) {
  return int64_t{100 - now.hundredth} * plat::kMicrosPerHundredth;
}

void showTimeOfDay() {
  clearChain();
  setChainBit(kChainDisplayEnable);
  hideCursor();
  int previousSecond = -1;  // so that the first reading is shown at once, also at :00
  while (!plat::keyWaiting()) {
    plat::TimeOfDay now = plat::timeOfDay();
    if (now.second != previousSecond) {
      previousSecond = now.second;
      writeCentred(1, 79, 13, formatTime(now.hour, now.minute, now.second, 0, true, false), false,
                   false);
      showDigit(kChainDigit1, now.hour / 10);
      showDigit(kChainDigit2, now.hour % 10);
      showDigit(kChainDigit3, now.minute / 10);
      showDigit(kChainDigit4, now.minute % 10);
    }
    if (plat::waitForKey(microsToNextSecond(now))) break;
  }
  readKeyCode();
  showCursor();
  clearChain();
}

}  // namespace

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  initTrackHardware();
  showTimeOfDay();
  plat::endProgram(0);
}
