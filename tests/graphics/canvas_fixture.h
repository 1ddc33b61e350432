// A cleared framebuffer with the opening drawing state, and ways to look at its pixels.
#pragma once

#include <gtest/gtest.h>

#include "platform/graphics/graphics.h"

struct InkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int count = 0;
  bool empty() const { return count == 0; }
};

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx::clearGraphics();
    gfx::setColour(gfx::kWhite);
    gfx::setFillStyle(gfx::kSolidFill, gfx::kWhite);
    gfx::setLineStyle(gfx::LineStyle::Solid, 1);
    gfx::setTextStyle(gfx::Font::Triplex, gfx::Direction::Horizontal, 1);
    gfx::setTextJustify(gfx::HorizontalJustify::Left, gfx::VerticalJustify::Top);
  }

  // The box around every pixel that is not black (or, with colour >= 0, of that colour).
  static InkBox ink(int colour = -1) {
    InkBox box;
    for (int y = 0; y <= gfx::maxY(); ++y)
      for (int x = 0; x <= gfx::maxX(); ++x) {
        int p = gfx::getPixel(x, y);
        if (colour < 0 ? p == 0 : p != colour) continue;
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
        ++box.count;
      }
    return box;
  }
};
