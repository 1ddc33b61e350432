// The text screen: colours, writing at positions, frames, windows, cursor, keys and beep.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"
#include "platform/text/keycodes.h"
#include "platform/text/text.h"

using plat::ScreenImage;

struct ColourPair {
  uint8_t foreground = 15;
  uint8_t background = 0;
};

using FrameStyle = uint8_t;
constexpr FrameStyle kFrameSingle = 196;
constexpr FrameStyle kFrameDouble = 205;
constexpr FrameStyle kFrameHalfBlocks = 220;
constexpr FrameStyle kFrameSquares = 254;

// Library state, one set per program.
extern uint16_t cursorVisible;
extern uint16_t beepFrequencyHz;
extern uint16_t beepDurationMs;
extern uint8_t frameTitleColour;
extern uint8_t frameFooterColour;
extern uint8_t hintColour;
extern bool soundEnabled;

// Keys and sound
KeyCode readKeyCode();
// The key code of a PC key pair, as readKeyCode maps it.
KeyCode keyCodeOf(plat::PcKey key);
// Reads keys until the key with that code comes; the others are dropped.
void readKeysUntil(KeyCode code);
void beep(int count);
void beepOnce();

// Cursor and display
bool isColourDisplay();
void initCursor();
void hideCursor();
void showCursor();

// Writing
void gotoXY(int x, int y);
void writeAt(int x, int y, std::string_view text);
void writeInverseAt(int x, int y, std::string_view text);
void writeColouredAt(int x, int y, uint8_t colour, std::string_view text);
void writeCentred(int x1, int x2, int y, std::string_view text, bool inverse, bool blink);
void writeCharRow(int x, int y, int count, uint8_t ch);
void writeCharColumn(int x, int y, int count, uint8_t ch);
void writeSpaces(int x, int y, int count);
void clearBlock(int x, int y1, int y2, int width);
void drawFrame(int x1, int y1, int x2, int y2, FrameStyle style, bool clear, std::string_view title,
               std::string_view footer);
void clearWindow();
void clearToEndOfLine();

// Colours
void setColours(int fg, int bg, bool clear);
void setColoursTemporarily(int fg, int bg, bool clear);
void restoreColours(bool clear);
void applyNormalColours();
ColourPair normalColours();
// Current drawing colours (attribute written by the next write).
void setCurrentColours(int fg, int bg);
void setCurrentForeground(int fg);
void setCurrentBackground(int bg);
void inverseOn();
void inverseOff();
void blinkOn();
void blinkOff();

// Screen images
void saveScreen(ScreenImage& buffer);
void restoreScreen(const ScreenImage& buffer, bool resetWindow);

// Windows
struct WindowState {
  int x1 = 1, y1 = 1, x2 = 80, y2 = 25;
  int cursorX = 1, cursorY = 1;  // within the window
};
bool setWindow(int x1, int y1, int x2, int y2);
void fullWindow();
WindowState getWindow();
void restoreWindow(const WindowState& w);
void openWindow(int number, int x1, int y1, int x2, int y2, int frame, int fg, int bg,
                std::string_view title, std::string_view footer);
void resetWindows();

// Start-up: platform, screen, windows, help, cursor. Every text-mode program calls it first.
void startTextProgram(int argc, char** argv);
void initScreen();
