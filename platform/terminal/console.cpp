#include "console.h"

#include "platform/clock.h"

namespace plat {

namespace {

constexpr int64_t kPollPresentIntervalMicros = int64_t{kPollPresentIntervalMs} * 1000;

struct ConsoleState {
  ScreenImage image;
  int winX1 = 1, winY1 = 1, winX2 = kScreenColumns, winY2 = kScreenRows;
  int cursorX = 1, cursorY = 1;  // screen coordinates
  uint8_t attribute = 0x07;
  uint8_t shapeFirst = 6, shapeLast = 7;
  bool monochrome = false;
  // Writing the window's bottom-right cell defers the scroll to the next character, so a
  // frame or a row that ends there does not push the whole window up.
  bool scrollPending = false;
  Presenter* presenter = nullptr;
  int64_t lastPollPresentMicros = -kPollPresentIntervalMicros;
};

ConsoleState& state() {
  static ConsoleState s = [] {
    ConsoleState init;
    for (int i = 0; i < kScreenBytes; i += 2) {
      init.image.bytes[i] = ' ';
      init.image.bytes[i + 1] = 0x07;
    }
    return init;
  }();
  return s;
}

// A blank in the current attribute.
void blankCell(ConsoleState& s, int x, int y) {
  s.image.charAt(x, y) = ' ';
  s.image.attrAt(x, y) = s.attribute;
}

void scrollWindowUp(ConsoleState& s) {
  for (int y = s.winY1; y < s.winY2; ++y)
    for (int x = s.winX1; x <= s.winX2; ++x) {
      s.image.charAt(x, y) = s.image.charAt(x, y + 1);
      s.image.attrAt(x, y) = s.image.attrAt(x, y + 1);
    }
  for (int x = s.winX1; x <= s.winX2; ++x) blankCell(s, x, s.winY2);
}

}  // namespace

ScreenImage& displayMemory() { return state().image; }

void setTextWindow(int x1, int y1, int x2, int y2) {
  ConsoleState& s = state();
  s.winX1 = x1;
  s.winY1 = y1;
  s.winX2 = x2;
  s.winY2 = y2;
  s.cursorX = x1;
  s.cursorY = y1;
  s.scrollPending = false;
}

void gotoXY(int x, int y) {
  ConsoleState& s = state();
  if (x < 1 || y < 1 || x > s.winX2 - s.winX1 + 1 || y > s.winY2 - s.winY1 + 1) return;
  s.cursorX = s.winX1 + x - 1;
  s.cursorY = s.winY1 + y - 1;
  s.scrollPending = false;
}

int whereX() { return state().cursorX - state().winX1 + 1; }
int whereY() { return state().cursorY - state().winY1 + 1; }

void setTextAttribute(uint8_t attribute) { state().attribute = attribute; }
uint8_t textAttribute() { return state().attribute; }

void writeText(std::string_view cp437) {
  ConsoleState& s = state();
  for (char c : cp437) {
    if (s.scrollPending) {
      scrollWindowUp(s);
      s.scrollPending = false;
    }
    s.image.charAt(s.cursorX, s.cursorY) = static_cast<uint8_t>(c);
    s.image.attrAt(s.cursorX, s.cursorY) = s.attribute;
    if (++s.cursorX > s.winX2) {
      s.cursorX = s.winX1;
      if (++s.cursorY > s.winY2) {
        s.cursorY = s.winY2;
        s.scrollPending = true;
      }
    }
  }
}

void clearWindow() {
  ConsoleState& s = state();
  for (int y = s.winY1; y <= s.winY2; ++y)
    for (int x = s.winX1; x <= s.winX2; ++x) blankCell(s, x, y);
  s.cursorX = s.winX1;
  s.cursorY = s.winY1;
  s.scrollPending = false;
}

void clearToEndOfLine() {
  ConsoleState& s = state();
  for (int x = s.cursorX; x <= s.winX2; ++x) blankCell(s, x, s.cursorY);
}

void setCursorShape(uint8_t firstLine, uint8_t lastLine) {
  state().shapeFirst = firstLine;
  state().shapeLast = lastLine;
}

void getCursorShape(uint8_t& firstLine, uint8_t& lastLine) {
  firstLine = state().shapeFirst;
  lastLine = state().shapeLast;
}

bool cursorShown() { return (state().shapeFirst & 0x20) == 0; }

bool isMonochromeDisplay() { return state().monochrome; }
void setMonochromeDisplay(bool monochrome) { state().monochrome = monochrome; }

void setPresenter(Presenter* presenter) { state().presenter = presenter; }

void presentScreen(PresentReason reason) {
  ConsoleState& s = state();
  if (s.presenter == nullptr) return;
  // A waiting key's frame is a poll's on a terminal; the headless dumps take every key.
  if (reason == PresentReason::Poll ||
      (reason == PresentReason::KeyWaiting && !s.presenter->showsEveryKeyRead())) {
    // A clock behind the last frame (a virtual clock set back) shows at once.
    int64_t now = monotonicMicros(), since = now - s.lastPollPresentMicros;
    if (since >= 0 && since < kPollPresentIntervalMicros) return;
    s.lastPollPresentMicros = now;
  }
  s.presenter->present(s.image, s.cursorX, s.cursorY, cursorShown(), reason);
}

int64_t frameWaitMicros() {
  int64_t untilFrame = microsToNextPollPresent();
  return untilFrame > 0 ? untilFrame : kPollPresentIntervalMicros;
}

int64_t microsToNextPollPresent() {
  int64_t left = state().lastPollPresentMicros + kPollPresentIntervalMicros - monotonicMicros();
  return left > 0 && left <= kPollPresentIntervalMicros ? left : 0;
}

}  // namespace plat
