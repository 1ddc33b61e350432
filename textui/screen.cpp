#include "screen.h"

#include <cmath>
#include <cstdint>

#include "help.h"
#include "platform/runtime.h"
#include "platform/sound/sound.h"
#include "platform/startup/startup.h"
#include "platform/terminal/keyboard.h"

uint16_t cursorVisible = 1;
uint16_t beepFrequencyHz = 500;
uint16_t beepDurationMs = 20;
uint8_t frameTitleColour = 15;
uint8_t frameFooterColour = 15;
uint8_t hintColour = 14;
bool soundEnabled = true;

namespace {

ColourPair g_normal{15, 0};
ColourPair g_remembered{15, 0};
uint8_t g_shapeFirst = 6, g_shapeLast = 7;
WindowState g_window;

uint8_t foregroundBits(int fg) {
  // A foreground above 15 is the colour mod 16 with the blink bit.
  uint8_t bits = static_cast<uint8_t>(fg & 0x0F);
  if (fg > 15) bits |= 0x80;
  return bits;
}

// The colour rules of setColours: fg outside 0..15 is 15, bg outside 0..7 is 0; equal
// colours, or a monochrome display, give 15 on 0.
ColourPair validatedPair(int fg, int bg) {
  if (fg < 0 || fg > 15) fg = 15;
  if (bg < 0 || bg > 7) bg = 0;
  if (fg == bg || !isColourDisplay()) {
    fg = 15;
    bg = 0;
  }
  return {static_cast<uint8_t>(fg), static_cast<uint8_t>(bg)};
}

}  // namespace

// ---- Keys and sound ----

KeyCode keyCodeOf(plat::PcKey key) {
  if (key.ch != 0) return key.ch == 27 ? KeyCode{kKeyEsc} : KeyCode{key.ch};
  int s = key.scan;
  if (s >= 16 && s <= 25) return static_cast<KeyCode>(209 - (s - 16));
  if (s >= 30 && s <= 38) return static_cast<KeyCode>(199 - (s - 30));
  if (s >= 44 && s <= 50) return static_cast<KeyCode>(190 - (s - 44));
  if (s >= 59 && s <= 68) return static_cast<KeyCode>(250 - (s - 59));
  if (s >= 84 && s <= 93) return static_cast<KeyCode>(240 - (s - 84));
  if (s >= 94 && s <= 98) return static_cast<KeyCode>(230 - (s - 94));
  if (s == 99) return 224;
  if (s >= 100 && s <= 103) return static_cast<KeyCode>(223 - (s - 100));
  if (s >= 104 && s <= 113) return static_cast<KeyCode>(219 - (s - 104));
  if (s >= 120 && s <= 129) return static_cast<KeyCode>(183 - (s - 120));
  switch (s) {
    case 71: return kKeyHome;
    case 72: return kKeyUp;
    case 73: return kKeyPgUp;
    case 75: return kKeyLeft;
    case 77: return kKeyRight;
    case 79: return kKeyEnd;
    case 80: return kKeyDown;
    case 81: return kKeyPgDn;
    case 82: return kKeyIns;
    case 83: return kKeyDel;
    case 114: return kKeyCtrlPrtSc;
    case 115: return kKeyCtrlLeft;
    case 116: return kKeyCtrlRight;
    case 117: return kKeyCtrlEnd;
    case 118: return kKeyCtrlPgDn;
    case 119: return kKeyCtrlHome;
    default: return 0;
  }
}

KeyCode readKeyCode() { return keyCodeOf(plat::readPcKey()); }

void readKeysUntil(KeyCode code) {
  while (readKeyCode() != code) {}
}

void beep(int count) {
  if (!soundEnabled) return;
  for (int i = 0; i < count; ++i) plat::playTone(beepFrequencyHz, beepDurationMs);
}

void beepOnce() { plat::playTone(beepFrequencyHz, beepDurationMs); }

// ---- Cursor and display ----

bool isColourDisplay() { return !plat::isMonochromeDisplay(); }

void initCursor() {
  plat::getCursorShape(g_shapeFirst, g_shapeLast);
  if (g_shapeFirst & 0x20) {  // recorded while hidden: fall back to the usual underline
    g_shapeFirst = 6;
    g_shapeLast = 7;
  }
  showCursor();
}

void hideCursor() {
  plat::setCursorShape(32, 0);
  cursorVisible = 0;
}

void showCursor() {
  plat::setCursorShape(g_shapeFirst, g_shapeLast);
  cursorVisible = 1;
}

// ---- Writing ----

void gotoXY(int x, int y) { plat::gotoXY(x, y); }

void writeAt(int x, int y, std::string_view text) {
  plat::gotoXY(x, y);
  plat::writeText(cutText(text));
}

void writeInverseAt(int x, int y, std::string_view text) {
  inverseOn();
  writeAt(x, y, text);
  inverseOff();
}

void writeColouredAt(int x, int y, uint8_t colour, std::string_view text) {
  if (colour != g_normal.background && isColourDisplay()) {
    setCurrentForeground(colour);
    writeAt(x, y, text);
    setCurrentForeground(g_normal.foreground);
  } else {
    writeAt(x, y, text);
  }
}

void writeCentred(int x1, int x2, int y, std::string_view text, bool inverse, bool blink) {
  text = cutText(text);
  // In 64 bits, so that no pair of corners can overflow; a place off the screen writes nothing.
  double offset = static_cast<double>(static_cast<int64_t>(x2) - x1) / 2.0 -
                  static_cast<double>(text.size()) / 2.0;
  int64_t place = static_cast<int64_t>(x1) + static_cast<int64_t>(std::trunc(offset));
  if (place < 1 || place > plat::kScreenColumns) return;
  int x = static_cast<int>(place);
  if (inverse) inverseOn();
  if (blink) blinkOn();
  writeAt(x, y, text);
  if (blink) blinkOff();
  if (inverse) inverseOff();
}

void writeCharRow(int x, int y, int count, uint8_t ch) {
  plat::gotoXY(x, y);
  if (count <= 0) return;
  // No row holds more than the screen's width; a larger count comes from a bad rectangle.
  if (count > plat::kScreenColumns) count = plat::kScreenColumns;
  std::string row(static_cast<std::size_t>(count), static_cast<char>(ch));
  plat::writeText(row);
}

void writeCharColumn(int x, int y, int count, uint8_t ch) {
  char c = static_cast<char>(ch);
  // Only the rows from y to the screen's bottom; a larger count comes from a bad rectangle.
  if (y < 1 || y > plat::kScreenRows) return;
  if (count > plat::kScreenRows - y + 1) count = plat::kScreenRows - y + 1;
  for (int i = 0; i < count; ++i) {
    plat::gotoXY(x, y + i);
    plat::writeText(std::string_view(&c, 1));
  }
}

void writeSpaces(int x, int y, int count) { writeCharRow(x, y, count, ' '); }

void clearBlock(int x, int y1, int y2, int width) {
  for (int y = y1; y <= y2; ++y) writeSpaces(x, y, width);
}

namespace {

// True when the rectangle lies on the screen with x1 <= x2 and y1 <= y2; only then is any
// arithmetic on its corners done, so no corner value can overflow it.
bool rectangleOnScreen(int x1, int y1, int x2, int y2) {
  return x1 >= 1 && y1 >= 1 && x2 <= plat::kScreenColumns && y2 <= plat::kScreenRows && x1 <= x2 &&
         y1 <= y2;
}

}  // namespace

void drawFrame(int x1, int y1, int x2, int y2, FrameStyle style, bool clear, std::string_view title,
               std::string_view footer) {
  if (!rectangleOnScreen(x1, y1, x2, y2)) return;
  uint8_t top, bottom, left, right, tl, tr, bl, br;
  switch (style) {
    case kFrameDouble:
      top = bottom = 205;
      left = right = 186;
      tl = 201;
      tr = 187;
      bl = 200;
      br = 188;
      break;
    case kFrameHalfBlocks:
      top = 220;
      bottom = 223;
      left = 221;
      right = 222;
      tl = tr = 220;
      bl = br = 223;
      break;
    case kFrameSquares: top = bottom = left = right = tl = tr = bl = br = 254; break;
    default:
      top = bottom = 196;
      left = right = 179;
      tl = 218;
      tr = 191;
      bl = 192;
      br = 217;
      break;
  }
  if (clear) plat::clearWindow();
  writeCharRow(x1, y1, 1, tl);
  writeCharRow(x1, y2, 1, bl);
  writeCharRow(x2, y1, 1, tr);
  writeCharRow(x2, y2, 1, br);
  writeCharRow(x1 + 1, y1, x2 - x1 - 1, top);
  writeCharRow(x1 + 1, y2, x2 - x1 - 1, bottom);
  writeCharColumn(x1, y1 + 1, y2 - y1 - 1, left);
  writeCharColumn(x2, y1 + 1, y2 - y1 - 1, right);
  // Title and footer centred on the frame's rows, when they fit between its corners.
  auto caption = [&](int y, uint8_t colour, std::string_view text) {
    text = cutText(text);
    if (text.empty() || static_cast<int>(text.size()) > x2 - x1 - 2) return;
    writeColouredAt(x1 + (x2 - x1) / 2 - static_cast<int>(text.size()) / 2, y, colour, text);
  };
  caption(y1, frameTitleColour, title);
  caption(y2, frameFooterColour, footer);
}

void clearWindow() { plat::clearWindow(); }
void clearToEndOfLine() { plat::clearToEndOfLine(); }

// ---- Colours ----

void setCurrentForeground(int fg) {
  uint8_t a = plat::textAttribute();
  plat::setTextAttribute(static_cast<uint8_t>((a & 0x70) | foregroundBits(fg)));
}

void setCurrentBackground(int bg) {
  uint8_t a = plat::textAttribute();
  plat::setTextAttribute(static_cast<uint8_t>((a & 0x8F) | ((bg & 7) << 4)));
}

void setCurrentColours(int fg, int bg) {
  setCurrentForeground(fg);
  setCurrentBackground(bg);
}

void setColours(int fg, int bg, bool clear) {
  g_normal = validatedPair(fg, bg);
  applyNormalColours();
  if (clear) plat::clearWindow();
}

void setColoursTemporarily(int fg, int bg, bool clear) {
  g_remembered = g_normal;
  setColours(fg, bg, clear);
}

void restoreColours(bool clear) {
  setColours(g_remembered.foreground, g_remembered.background, clear);
}

void applyNormalColours() { setCurrentColours(g_normal.foreground, g_normal.background); }

ColourPair normalColours() { return g_normal; }

void inverseOn() {
  setCurrentBackground(g_normal.foreground % 8);
  setCurrentForeground(g_normal.background);
}

void inverseOff() {
  setCurrentBackground(g_normal.background);
  setCurrentForeground(g_normal.foreground);
}

void blinkOn() { setCurrentForeground(g_normal.foreground + 128); }
void blinkOff() { setCurrentForeground(g_normal.foreground); }

// ---- Screen images ----

void saveScreen(ScreenImage& buffer) { buffer = plat::displayMemory(); }

void restoreScreen(const ScreenImage& buffer, bool resetWindow) {
  plat::displayMemory() = buffer;
  if (resetWindow) fullWindow();
}

// ---- Windows ----

bool setWindow(int x1, int y1, int x2, int y2) {
  if (!rectangleOnScreen(x1, y1, x2, y2)) return false;
  plat::setTextWindow(x1, y1, x2, y2);
  g_window.x1 = x1;
  g_window.y1 = y1;
  g_window.x2 = x2;
  g_window.y2 = y2;
  return true;
}

void fullWindow() { setWindow(1, 1, plat::kScreenColumns, plat::kScreenRows); }

WindowState getWindow() {
  WindowState w = g_window;
  w.cursorX = plat::whereX();
  w.cursorY = plat::whereY();
  return w;
}

void restoreWindow(const WindowState& w) {
  setWindow(w.x1, w.y1, w.x2, w.y2);
  gotoXY(w.cursorX, w.cursorY);
}

void openWindow(int number, int x1, int y1, int x2, int y2, int frame, int fg, int bg,
                std::string_view title, std::string_view footer) {
  // A rectangle off the screen, or without room inside its frame, leaves everything as it is.
  if (number < 1 || number > 25 || !rectangleOnScreen(x1, y1, x2, y2) || x2 - x1 < 2 || y2 - y1 < 2)
    return;
  ColourPair colours = validatedPair(fg, bg);
  setCurrentColours(colours.foreground, colours.background);
  if (setWindow(x1, y1, x2, y2)) plat::clearWindow();
  fullWindow();
  if (frame < 0 || frame > 2) frame = 0;
  int room = x2 - x1 - 3;
  if (static_cast<int>(title.size()) > room) title = {};
  if (static_cast<int>(footer.size()) > room) footer = {};
  if (frame == 0) {
    if (!title.empty()) writeCentred(x1 + 1, x2 - 1, y1, title, false, false);
    if (!footer.empty()) writeCentred(x1 + 1, x2 - 1, y2, footer, false, false);
  } else {
    drawFrame(x1, y1, x2, y2, frame == 1 ? kFrameSingle : kFrameDouble, false, title, footer);
  }
  setWindow(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
}

void resetWindows() { fullWindow(); }

// ---- Start-up ----

void initScreen() {
  g_normal = {15, 0};
  g_remembered = g_normal;
  applyNormalColours();
  fullWindow();
  plat::clearWindow();
}

void startTextProgram(int argc, char** argv) {
  plat::startPlatform(argc, argv);
  initScreen();  // also the full window
  initHelp();
  initCursor();
}
