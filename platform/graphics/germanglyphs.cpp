#include "germanglyphs.h"

#include <algorithm>

namespace gfx {

namespace {

struct German {
  uint8_t cp437;
  char base;  // 0: ß
};
constexpr German kGerman[kGermanGlyphCount] = {
    {0x84, 'a'}, {0x94, 'o'}, {0x81, 'u'}, {0x8E, 'A'}, {0x99, 'O'}, {0x9A, 'U'}, {0xE1, 0},
};

// ß in the fonts' units: the stem rising from the baseline into the upper bow, then the
// lower bow down to the baseline. Left and right edge first.
constexpr HersheyPoint kSharpS[] = {
    {-8, 8}, {-5, 9}, {-5, -5}, {-4, -9}, {-2, -11}, {1, -12}, {3, -11}, {4, -9}, {4, -7},
    {3, -5}, {0, -3}, {3, -2},  {5, 0},   {6, 3},    {5, 6},   {3, 8},   {0, 9},  {-2, 9},
};

bool append(HersheyFont& font, HersheyPoint p) {
  if (font.pointCount >= kHersheyMaxPoints) return false;
  font.points[font.pointCount++] = p;
  return true;
}

// A dot of two by two units centred at (x, y), as a closed square stroke.
bool appendDot(HersheyFont& font, int x, int y) {
  const HersheyPoint square[] = {
      {kPenUp, 0},
      {static_cast<int8_t>(x - 1), static_cast<int8_t>(y - 1)},
      {static_cast<int8_t>(x + 1), static_cast<int8_t>(y - 1)},
      {static_cast<int8_t>(x + 1), static_cast<int8_t>(y + 1)},
      {static_cast<int8_t>(x - 1), static_cast<int8_t>(y + 1)},
      {static_cast<int8_t>(x - 1), static_cast<int8_t>(y - 1)},
      {static_cast<int8_t>(x), static_cast<int8_t>(y)},
  };
  for (HersheyPoint p : square)
    if (!append(font, p)) return false;
  return true;
}

}  // namespace

bool addGermanGlyphs(HersheyFont& font) {
  for (int k = 0; k < kGermanGlyphCount; ++k) {
    HersheyGlyph& g = font.glyphs[kHersheyGlyphCount + k];
    g = HersheyGlyph{};
    g.firstPoint = static_cast<uint16_t>(font.pointCount);
    if (kGerman[k].base == 0) {
      g.left = kSharpS[0].x;
      g.right = kSharpS[0].y;
      for (std::size_t i = 1; i < std::size(kSharpS); ++i)
        if (!append(font, kSharpS[i])) return false;
    } else {
      const HersheyGlyph& base = font.glyphs[kGerman[k].base - kHersheyFirstChar];
      g.left = base.left;
      g.right = base.right;
      for (int i = 0; i < base.pointCount; ++i)
        if (!append(font, font.points[base.firstPoint + i])) return false;
      // The dots sit above the letter: a little higher over a capital.
      int centre = (base.inkLeft + base.inkRight) / 2;
      int dotY = base.inkTop - (kGerman[k].base < 'a' ? 3 : 4);
      if (!appendDot(font, centre - 3, dotY) || !appendDot(font, centre + 3, dotY)) return false;
    }
    g.pointCount = static_cast<uint16_t>(font.pointCount - g.firstPoint);
    measureInk(g, font);
  }
  return true;
}

int glyphSlot(uint8_t cp437) {
  if (cp437 >= kHersheyFirstChar && cp437 < kHersheyFirstChar + kHersheyGlyphCount)
    return cp437 - kHersheyFirstChar;
  for (int k = 0; k < kGermanGlyphCount; ++k)
    if (kGerman[k].cp437 == cp437) return kHersheyGlyphCount + k;
  return -1;
}

}  // namespace gfx
