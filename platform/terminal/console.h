// The PC text screen: an 80 x 25 image of (character, attribute) cells with a CRT-style
// text window, and the presenters that show it (terminal or headless dumps).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace plat {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;

// 2000 cells in row-major order, each a CP437 character byte followed by its attribute
// (bits 0..3 foreground, 4..6 background, 7 blink), as the display adapter holds them.
struct ScreenImage {
  std::array<uint8_t, kScreenBytes> bytes{};
  // Index of the character byte of cell (x, y); its attribute follows.
  static constexpr int cellIndex(int x, int y) { return ((y - 1) * kScreenColumns + (x - 1)) * 2; }
  uint8_t& charAt(int x, int y) { return bytes[cellIndex(x, y)]; }
  uint8_t& attrAt(int x, int y) { return bytes[cellIndex(x, y) + 1]; }
  uint8_t charAt(int x, int y) const { return bytes[cellIndex(x, y)]; }
  uint8_t attrAt(int x, int y) const { return bytes[cellIndex(x, y) + 1]; }
};

// Display memory: every write goes here. Saving and restoring the screen are plain copies.
ScreenImage& displayMemory();

// Text window in screen coordinates (1-based, inclusive). The caller validates the rectangle.
void setTextWindow(int x1, int y1, int x2, int y2);
// Cursor relative to the window; a position outside the window is ignored.
void gotoXY(int x, int y);
int whereX();
int whereY();
void setTextAttribute(uint8_t attribute);
uint8_t textAttribute();
// Writes CP437 bytes at the cursor; wraps at the window's right edge, scrolls at its bottom.
void writeText(std::string_view cp437);
void clearWindow();
void clearToEndOfLine();
// Cursor shape as first and last scan line; bit 5 of the first line hides the cursor.
void setCursorShape(uint8_t firstLine, uint8_t lastLine);
void getCursorShape(uint8_t& firstLine, uint8_t& lastLine);
bool cursorShown();
bool isMonochromeDisplay();
void setMonochromeDisplay(bool monochrome);

// A polling loop shows the screen at most this often: 50 times a second is a steady running
// clock, and each frame sent to a terminal costs more than the loop's own work.
inline constexpr int kPollPresentIntervalMs = 20;

enum class PresentReason {
  BeforeKeyRead,  // a blocking read is about to wait
  Poll,           // a polling loop; shown at most every kPollPresentIntervalMs
  KeyWaiting,     // a key known to be waiting is read: on a terminal shown as a poll
  Final,          // the program ends
};

// A presenter shows the screen image somewhere: a terminal, or dump files.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void present(const ScreenImage& image, int cursorX, int cursorY, bool cursorVisible,
                       PresentReason reason) = 0;
  // Restores whatever the presenter changed (terminal modes). Safe to call twice.
  virtual void shutdown() {}
  // True for a presenter that records the screen at every key read, also of a waiting key.
  virtual bool showsEveryKeyRead() const { return false; }
};

void setPresenter(Presenter* presenter);
void presentScreen(PresentReason reason);
// Microseconds until a polling loop's next present is due; 0 when one is due now. A loop
// that waits this long wakes once per frame of its running clocks.
int64_t microsToNextPollPresent();
// How long a polling loop that presents at its wait waits for a key: until the next frame, a
// whole frame when one is due now (the wait's own present shows it). One pass per frame.
int64_t frameWaitMicros();

}  // namespace plat
