#include <cmath>

#include "composedglyphs.h"
#include "drawstate.h"
#include "fonts.h"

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

// Screen pixel of a point given along and across the text from (x, y): horizontal text runs
// to the right with "across" downwards; vertical text runs upwards with "across" to the right.
struct TextAxes {
  int x = 0, y = 0;
  bool vertical = false;
  void at(double along, double across, int& sx, int& sy) const {
    auto a = static_cast<int>(std::lround(along)), c = static_cast<int>(std::lround(across));
    sx = vertical ? x + c : x + a;
    sy = vertical ? y - a : y + c;
  }
};

// A polyline of mark units (along, up from the mark's line) around the mark's centre.
struct MarkStroke {
  int count;
  double points[6][2];
};
constexpr MarkStroke kAcute = {2, {{-1.5, 0}, {1.5, 3}}};
constexpr MarkStroke kGrave = {2, {{-1.5, 3}, {1.5, 0}}};
constexpr MarkStroke kCircumflex = {3, {{-2.5, 0}, {0, 2.5}, {2.5, 0}}};
constexpr MarkStroke kTilde = {4, {{-3, 0.5}, {-1.5, 2}, {1.5, 0.5}, {3, 2}}};
constexpr MarkStroke kRing = {6, {{-1.5, 0}, {1.5, 0}, {1.5, 3}, {-1.5, 3}, {-1.5, 0}, {-1.5, 0}}};
constexpr MarkStroke kCedilla = {4, {{0, 0}, {0, -2}, {1.5, -3}, {-1.5, -4.5}}};

// The glyph's mark, its centre at (along, across) in pixels from the text's point: sized so
// that it keeps at least a pixel's gap from the letter, and two dots a pixel from each other.
void drawMark(Canvas& c, const HersheyGlyph& g, const TextAxes& axes, double along, double line,
              double scale) {
  int colour = c.state.colour;
  // The row above the letter's top pixel, less the empty rows between them.
  double above = std::round(line) - 1 - std::max(1.0, std::round(1.5 * scale));
  if (g.mark == GlyphMark::Diaeresis) {
    int dot = std::max(1, static_cast<int>(std::lround(2 * scale)));
    int half = std::max(static_cast<int>(std::lround(3 * scale)), dot);
    double bottom = above;  // the dots' lowest row
    for (int side : {-1, 1}) {
      double from = std::round(along) + side * half - dot / 2;
      for (int i = 0; i < dot; ++i) {
        int x1, y1, x2, y2;
        axes.at(from, bottom - i, x1, y1);
        axes.at(from + dot - 1, bottom - i, x2, y2);
        plainLine(c, x1, y1, x2, y2, colour);
      }
    }
    return;
  }
  const MarkStroke* stroke = g.mark == GlyphMark::Acute        ? &kAcute
                             : g.mark == GlyphMark::Grave      ? &kGrave
                             : g.mark == GlyphMark::Circumflex ? &kCircumflex
                             : g.mark == GlyphMark::Tilde      ? &kTilde
                             : g.mark == GlyphMark::Ring       ? &kRing
                                                               : &kCedilla;
  // At least two pixels to a mark unit above, so that a mark stays a mark at size 1.
  bool below = g.mark == GlyphMark::Cedilla;
  double unit = std::max(scale * 1.2, below ? 0.6 : 1.0);
  double base = below ? std::round(line) : above;
  int lastX = 0, lastY = 0;
  for (int k = 0; k < stroke->count; ++k) {
    int sx, sy;
    axes.at(along + stroke->points[k][0] * unit, base - stroke->points[k][1] * unit, sx, sy);
    if (k > 0) plainLine(c, lastX, lastY, sx, sy, colour);
    lastX = sx;
    lastY = sy;
  }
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
    if (g.mark != GlyphMark::None)
      drawMark(c, g, TextAxes{x, y, vertical}, (along + pen + g.markX - g.left) * scale,
               (g.markY - reference) * scale, scale);
    pen += g.right - g.left;
  }
  ++c.changeCount;
  noteDrawn();
}

}  // namespace gfx
