// The 16-colour graphics screen of the statistics and title programs: a 640 x 480 indexed
// framebuffer with the VGA palette and the drawing state the charts use, shown in an SDL2
// window or written as PNG pictures (ZV_GRAPHICS=png:dir).
//
// While the screen is open, keys typed into its window reach plat::readPcKey and
// plat::keyWaiting like the terminal's; the terminal keeps working beside it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/terminal/keyboard.h"

namespace gfx {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// The 16 colours of the palette.
enum Colour : int {
  kBlack = 0,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};
// The VGA palette entry of a colour (0 ... 15; others are taken modulo 16).
Rgb paletteColour(int colour);

// Fill patterns of bars, 3-D bars and filled ellipses. 0 fills with the background (black).
enum FillPattern : int {
  kEmptyFill = 0,
  kSolidFill = 1,
  kLineFill = 2,        // horizontal lines
  kLightSlashFill = 3,  // thin slashes
  kSlashFill = 4,       // thick slashes
  kBackslashFill = 5,   // thick backslashes
  kLightBackslashFill = 6,
  kHatchFill = 7,       // + grid
  kCrossHatchFill = 8,  // x grid
  kInterleaveFill = 9,  // interleaving lines
  kWideDotFill = 10,
  kCloseDotFill = 11,
};
constexpr int kPatternCount = 12;
// Row r (0 ... 7) of the 8 x 8 cell of a pattern; bit 7 is the cell's left column.
// Patterns outside 0 ... 11 are taken as solid.
uint8_t patternRow(int pattern, int row);

enum class LineStyle { Solid, Dotted };

enum class Font { Triplex, Small, Script, TriplexScript };
enum class Direction { Horizontal, Vertical };  // vertical text runs bottom to top
// Justification goes by the screen's axes in both directions: horizontal places the text's
// left edge, middle or right edge on the point's column, vertical its bottom (the baseline
// of horizontal text, the start of vertical text), middle or top on the point's row.
enum class HorizontalJustify { Left, Centre, Right };
enum class VerticalJustify { Bottom, Centre, Top };

// --- Opening and closing ---------------------------------------------------------------

// Switches to the graphics screen: an SDL2 window (SDL opened now, at run time) or, with
// ZV_GRAPHICS=png:dir, the headless PNG writer. Loads the four stroked fonts. On success the
// screen is cleared and the drawing state is the opening default: colour 15, solid fill in
// colour 15, solid 1-pixel lines, triplex font size 1 horizontal, left/top justification.
// False when no graphics screen can be had (no display, SDL missing, an offscreen or dummy
// video driver, a font file missing, the PNG folder not writable); see graphicsFailure().
bool openGraphics();
// Why the last openGraphics failed, as a German line for standard error; "" after success.
const char* graphicsFailure();
// Leaves the graphics screen (the headless writer writes its last picture). Harmless when
// it is not open.
void closeGraphics();
bool graphicsOpen();
// True when the screen is an SDL window (not the headless writer).
bool graphicsInWindow();

// What the program does when its window's X server goes away or the window is destroyed:
// the screen is already closed (the terminal and the keys are the program's again) and the
// handler must not return. Without one the program ends with run-time error 162.
using ScreenLostHandler = void (*)();
void setScreenLostHandler(ScreenLostHandler handler);

// Largest column and row: 639 and 479.
int maxX();
int maxY();

// --- Drawing state ---------------------------------------------------------------------

// Colours outside 0 ... 15 are taken modulo 16; patterns outside 0 ... 11 as solid.
void setColour(int colour);
int currentColour();
void setFillStyle(int pattern, int colour);
void setLineStyle(LineStyle style, int thicknessPx);                // thickness 1 or 3 (others: 1)
void setTextStyle(Font font, Direction direction, int sizeFactor);  // size 1 ... 10
void setTextJustify(HorizontalJustify horizontal, VerticalJustify vertical);

// --- Drawing ----------------------------------------------------------------------------
// Coordinates are screen pixels, (0, 0) top left; what falls outside the screen is clipped.

// The whole screen black.
void clearGraphics();
void putPixel(int x, int y, int colour);
int getPixel(int x, int y);  // 0 outside the screen
// In the current colour, line style and thickness.
void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
// Filled with the fill style, no outline.
void bar(int left, int top, int right, int bottom);
// The front face filled like bar and outlined; the depth runs depthPx to the right and
// three quarters of that up; the top face's outline only when topFace.
void bar3d(int left, int top, int right, int bottom, int depthPx, bool topFace);
// Outline in the current colour (line thickness applies, style does not).
void circle(int x, int y, int radiusPx);
// Outline in the current colour, inside in the fill style.
void fillEllipse(int x, int y, int xRadiusPx, int yRadiusPx);

// Stroked text (CP437 bytes) at a point, in the current colour, font, size, direction and
// justification. Umlauts and ß are drawn; other bytes outside ASCII 32 ... 126 are skipped.
void outTextXY(int x, int y, std::string_view text);
// Extent of a text in the current font and size, in pixels along and across its direction.
int textWidth(std::string_view text);
int textHeight(std::string_view text);

// --- Showing ----------------------------------------------------------------------------

// Shows the picture now: redraws the window, or writes the next PNG when the picture
// changed since the last one. A blocking key read, a timed key wait and closing show it
// too; in the window also drawing (at most every 16 ms) and every key test.
void present();

// Shows the picture, then blocks for one key (from the window, or the terminal or key
// script beside it). The same as plat::readPcKey while the screen is open.
plat::PcKey readGraphicsKey();

// True once after the window's close button (or the session) asked the window to close;
// that request also reached the keys as Esc. Lets a wait that takes no Esc tell the two apart.
bool takeCloseRequest();

// The 640 x 480 colour indices, row by row (for tests and the presenters).
const uint8_t* framebuffer();

}  // namespace gfx
