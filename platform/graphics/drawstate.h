// The framebuffer and the drawing state shared by the primitives, the stroked text and the
// presenters of the graphics screen.
#pragma once

#include <cstdint>

#include "graphics.h"

namespace gfx {

struct DrawState {
  int colour = kWhite;
  int fillPattern = kSolidFill;
  int fillColour = kWhite;
  LineStyle lineStyle = LineStyle::Solid;
  int thicknessPx = 1;
  Font font = Font::Triplex;
  Direction direction = Direction::Horizontal;
  int sizeFactor = 1;
  HorizontalJustify horizontal = HorizontalJustify::Left;
  VerticalJustify vertical = VerticalJustify::Top;
};

struct Canvas {
  uint8_t pixels[kScreenHeight][kScreenWidth] = {};
  DrawState state;
  // Bumped by every drawing call; the presenters compare it with what they last showed.
  uint64_t changeCount = 0;
};

Canvas& canvas();
// Resets the drawing state to the opening default and clears the pixels.
void resetCanvas();
// Called after drawing: shows the picture when the last showing is older than 16 ms.
void noteDrawn();

// One pixel in a colour, clipped.
inline void plot(Canvas& c, int x, int y, int colour) {
  if (x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight)
    c.pixels[y][x] = static_cast<uint8_t>(colour & 15);
}

// A 1-pixel solid line in a colour, with no state involved (the strokes of text).
void plainLine(Canvas& c, int x1, int y1, int x2, int y2, int colour);

}  // namespace gfx
