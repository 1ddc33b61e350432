#include "chartaxes.h"

#include "textui/helpers.h"

using gfx::maxX;
using gfx::maxY;

int driverColour(int driver) { return driver < 1 ? 1 : (driver - 1) % 15 + 1; }

int driverPattern(int driver) { return driver < 1 ? 1 : (driver - 1) % 11 + 1; }

int lapStepPx(int lapScaleMax) { return lapScaleMax <= 0 ? 0 : (maxY() - 130) / lapScaleMax; }

void setText(gfx::Font font, int sizeFactor, gfx::HorizontalJustify horizontal,
             gfx::VerticalJustify vertical, gfx::Direction direction) {
  gfx::setTextStyle(font, direction, sizeFactor);
  gfx::setTextJustify(horizontal, vertical);
}

void drawCommonAxes() {
  gfx::setColour(gfx::kWhite);
  gfx::line(25, maxY() - 30, maxX() - 30, maxY() - 30);
  gfx::line(30, 100, 30, maxY() - 25);
  setText(gfx::Font::Small, 5, gfx::HorizontalJustify::Centre, gfx::VerticalJustify::Centre,
          gfx::Direction::Vertical);
  gfx::outTextXY(2, maxY() - 200, "gefahrene Runden");
}

void drawLapTicks(int lapScaleMax) {
  int stepPx = lapStepPx(lapScaleMax);
  setText(gfx::Font::Small, 4, gfx::HorizontalJustify::Centre, gfx::VerticalJustify::Centre);
  for (int i = 1; i <= lapScaleMax; ++i) {
    int y = maxY() - 30 - stepPx * i;
    gfx::line(28, y, 32, y);
    gfx::outTextXY(20, y, realToText(i, 2, 0));
  }
}

void drawCentredTitles(std::string_view runTitle, std::string_view eventTitle) {
  gfx::setColour(gfx::kGreen);
  setText(gfx::Font::Triplex, 2, gfx::HorizontalJustify::Centre, gfx::VerticalJustify::Centre);
  gfx::outTextXY(maxX() / 2, 45, runTitle);
  gfx::setTextStyle(gfx::Font::Script, gfx::Direction::Horizontal, 3);
  gfx::outTextXY(maxX() / 2, 10, eventTitle);
}

Text fitToWidth(std::string_view text, int widthPx) {
  while (!text.empty() && gfx::textWidth(text) > widthPx) text.remove_suffix(1);
  return Text(text);
}
