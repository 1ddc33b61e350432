#include <cmath>

#include "drawstate.h"
#include "fonts.h"
#include "germanglyphs.h"

namespace gfx {

namespace {

// Pixels per font unit at size factor 1, per font: chosen so that the charts' and the title
// screen's texts fit their places (the small font at 4 is a tick label, the triplex at 5 the
// title).
constexpr double kUnitPx[4] = {0.3, 0.1, 0.3, 0.45};
// Capital top and baseline of the four faces, in font units.
constexpr int kCapTop = -12;
constexpr int kBaseline = 9;

double unitPx(const DrawState& s) { return kUnitPx[static_cast<int>(s.font)] * s.sizeFactor; }

struct TextExtent {
  int inkStart = 0, inkEnd = 0;  // along the text, in font units from the first pen position
  bool measured = false;         // the text has a glyph
};

TextExtent measure(const HersheyFont& font, std::string_view text) {
  TextExtent e;
  int pen = 0;
  for (char ch : text) {
    int slot = glyphSlot(static_cast<uint8_t>(ch));
    if (slot < 0) continue;
    const HersheyGlyph& g = font.glyphs[slot];
    // A letter reaches as far as its ink, a blank its whole width: a two-wide number
    // " 5" keeps its blank, while "HEH" is measured from ink to ink.
    int start = pen + (g.hasInk ? g.inkLeft - g.left : 0);
    int end = pen + (g.hasInk ? g.inkRight - g.left : g.right - g.left);
    if (!e.measured) {
      e.inkStart = start;
      e.inkEnd = end;
      e.measured = true;
    }
    e.inkStart = std::min(e.inkStart, start);
    e.inkEnd = std::max(e.inkEnd, end);
    pen += g.right - g.left;
  }
  return e;
}

}  // namespace

int textWidth(std::string_view text) {
  std::string error;
  if (!loadFonts(error)) return 0;
  const DrawState& s = canvas().state;
  TextExtent e = measure(fontData(s.font), text);
  return e.measured ? static_cast<int>(std::lround((e.inkEnd - e.inkStart) * unitPx(s))) + 1 : 0;
}

int textHeight(std::string_view) {
  const DrawState& s = canvas().state;
  return static_cast<int>(std::lround((kBaseline - kCapTop) * unitPx(s))) + 1;
}

void outTextXY(int x, int y, std::string_view text) {
  std::string error;
  if (!loadFonts(error)) return;
  Canvas& c = canvas();
  const DrawState& s = c.state;
  const HersheyFont& font = fontData(s.font);
  TextExtent e = measure(font, text);
  if (!e.measured) return;
  double scale = unitPx(s);
  // Justification goes by the screen's axes: upright text takes its place along the text
  // from the vertical setting (bottom: it starts on the point) and across from the
  // horizontal one (left: its capitals' tops on the point).
  bool vertical = s.direction == Direction::Vertical;
  int alongPlace = vertical ? (s.vertical == VerticalJustify::Bottom   ? 0
                               : s.vertical == VerticalJustify::Centre ? 1
                                                                       : 2)
                            : static_cast<int>(s.horizontal);
  int acrossPlace = vertical ? (s.horizontal == HorizontalJustify::Left     ? 0
                                : s.horizontal == HorizontalJustify::Centre ? 1
                                                                            : 2)
                             : (s.vertical == VerticalJustify::Top      ? 0
                                : s.vertical == VerticalJustify::Centre ? 1
                                                                        : 2);
  // Along the text: where its ink starts, in font units relative to the point.
  double width = e.inkEnd - e.inkStart;
  double along = -e.inkStart - width * alongPlace / 2;
  // Across: the font line that lies on the point (capital top, middle or baseline).
  double reference = kCapTop + (kBaseline - kCapTop) * acrossPlace / 2.0;
  auto toScreen = [&](double u, double v, int& sx, int& sy) {
    auto du = static_cast<int>(std::lround(u * scale));
    auto dv = static_cast<int>(std::lround((v - reference) * scale));
    // Vertical text runs upwards, its letters' feet to the right.
    sx = vertical ? x + dv : x + du;
    sy = vertical ? y - du : y + dv;
  };
  int pen = 0;
  for (char ch : text) {
    int slot = glyphSlot(static_cast<uint8_t>(ch));
    if (slot < 0) continue;
    const HersheyGlyph& g = font.glyphs[slot];
    bool down = false;
    int lastX = 0, lastY = 0;
    for (int k = 0; k < g.pointCount; ++k) {
      HersheyPoint p = font.points[g.firstPoint + k];
      if (p.x == kPenUp) {
        down = false;
        continue;
      }
      int sx, sy;
      toScreen(along + pen + p.x - g.left, p.y, sx, sy);
      if (down) plainLine(c, lastX, lastY, sx, sy, s.colour);
      lastX = sx;
      lastY = sy;
      down = true;
    }
    pen += g.right - g.left;
  }
  ++c.changeCount;
  noteDrawn();
}

}  // namespace gfx
