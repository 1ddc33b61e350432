#include "composedglyphs.h"

#include <algorithm>
#include <iterator>

namespace gfx {

namespace {

enum class Build : uint8_t { Marked, Dotless, Ligature, Turned, SharpS };

struct Composed {
  uint8_t cp437;
  Build build;
  char base;    // the letter (first letter of a ligature)
  char second;  // second letter of a ligature
  GlyphMark mark;
};
using M = GlyphMark;
constexpr Composed kComposed[kComposedGlyphCount] = {
    {0x80, Build::Marked, 'C', 0, M::Cedilla},     {0x81, Build::Marked, 'u', 0, M::Diaeresis},
    {0x82, Build::Marked, 'e', 0, M::Acute},       {0x83, Build::Marked, 'a', 0, M::Circumflex},
    {0x84, Build::Marked, 'a', 0, M::Diaeresis},   {0x85, Build::Marked, 'a', 0, M::Grave},
    {0x86, Build::Marked, 'a', 0, M::Ring},        {0x87, Build::Marked, 'c', 0, M::Cedilla},
    {0x88, Build::Marked, 'e', 0, M::Circumflex},  {0x89, Build::Marked, 'e', 0, M::Diaeresis},
    {0x8A, Build::Marked, 'e', 0, M::Grave},       {0x8B, Build::Dotless, 'i', 0, M::Diaeresis},
    {0x8C, Build::Dotless, 'i', 0, M::Circumflex}, {0x8D, Build::Dotless, 'i', 0, M::Grave},
    {0x8E, Build::Marked, 'A', 0, M::Diaeresis},   {0x8F, Build::Marked, 'A', 0, M::Ring},
    {0x90, Build::Marked, 'E', 0, M::Acute},       {0x91, Build::Ligature, 'a', 'e', M::None},
    {0x92, Build::Ligature, 'A', 'E', M::None},    {0x93, Build::Marked, 'o', 0, M::Circumflex},
    {0x94, Build::Marked, 'o', 0, M::Diaeresis},   {0x95, Build::Marked, 'o', 0, M::Grave},
    {0x96, Build::Marked, 'u', 0, M::Circumflex},  {0x97, Build::Marked, 'u', 0, M::Grave},
    {0x98, Build::Marked, 'y', 0, M::Diaeresis},   {0x99, Build::Marked, 'O', 0, M::Diaeresis},
    {0x9A, Build::Marked, 'U', 0, M::Diaeresis},   {0xA0, Build::Marked, 'a', 0, M::Acute},
    {0xA1, Build::Dotless, 'i', 0, M::Acute},      {0xA2, Build::Marked, 'o', 0, M::Acute},
    {0xA3, Build::Marked, 'u', 0, M::Acute},       {0xA4, Build::Marked, 'n', 0, M::Tilde},
    {0xA5, Build::Marked, 'N', 0, M::Tilde},       {0xAD, Build::Turned, '!', 0, M::None},
    {0xA8, Build::Turned, '?', 0, M::None},        {0xE1, Build::SharpS, 0, 0, M::None},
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

const HersheyGlyph& glyphOf(const HersheyFont& font, char ch) {
  return font.glyphs[ch - kHersheyFirstChar];
}

// The base letter's strokes; without those that lie wholly above the line `dropAbove`
// (the dot of an i when its accent takes the dot's place).
bool appendStrokes(HersheyFont& font, const HersheyGlyph& base, int dx, int dropAbove) {
  int k = 0;
  while (k < base.pointCount) {
    int end = k + 1;
    while (end < base.pointCount && font.points[base.firstPoint + end].x != kPenUp) ++end;
    int lowest = -128;
    for (int i = k; i < end; ++i) {
      HersheyPoint p = font.points[base.firstPoint + i];
      if (p.x != kPenUp) lowest = std::max<int>(lowest, p.y);
    }
    if (lowest >= dropAbove)
      for (int i = k; i < end; ++i) {
        HersheyPoint p = font.points[base.firstPoint + i];
        if (p.x != kPenUp) p.x = static_cast<int8_t>(p.x + dx);
        if (!append(font, p)) return false;
      }
    k = end;
  }
  return true;
}

bool penUp(HersheyFont& font) { return append(font, {kPenUp, 0}); }

bool compose(HersheyFont& font, const Composed& c, HersheyGlyph& g) {
  if (c.build == Build::SharpS) {
    g.left = kSharpS[0].x;
    g.right = kSharpS[0].y;
    for (std::size_t i = 1; i < std::size(kSharpS); ++i)
      if (!append(font, kSharpS[i])) return false;
    return true;
  }
  const HersheyGlyph& base = glyphOf(font, c.base);
  g.left = base.left;
  g.right = base.right;
  if (c.build == Build::Ligature) {
    // The second letter's ink begins where the first letter's ends.
    const HersheyGlyph& second = glyphOf(font, c.second);
    int dx = base.inkRight - second.inkLeft;
    g.right = static_cast<int8_t>(std::min(127, second.right + dx));
    return appendStrokes(font, base, 0, -128) && penUp(font) &&
           appendStrokes(font, second, dx, -128);
  }
  if (c.build == Build::Turned) {
    // Half a turn about the ink's middle, then down so that its top is the small letters'.
    int xTop = glyphOf(font, 'x').inkTop;
    int dy = xTop - base.inkTop;
    for (int i = 0; i < base.pointCount; ++i) {
      HersheyPoint p = font.points[base.firstPoint + i];
      if (p.x != kPenUp) {
        p.x = static_cast<int8_t>(base.inkLeft + base.inkRight - p.x);
        p.y = static_cast<int8_t>(base.inkTop + base.inkBottom - p.y + dy);
      }
      if (!append(font, p)) return false;
    }
    return true;
  }
  int dropAbove = c.build == Build::Dotless ? glyphOf(font, 'x').inkTop : -128;
  if (!appendStrokes(font, base, 0, dropAbove)) return false;
  g.mark = c.mark;
  return true;
}

}  // namespace

bool addComposedGlyphs(HersheyFont& font) {
  for (int k = 0; k < kComposedGlyphCount; ++k) {
    HersheyGlyph& g = font.glyphs[kHersheyGlyphCount + k];
    g = HersheyGlyph{};
    g.firstPoint = static_cast<uint16_t>(font.pointCount);
    if (!compose(font, kComposed[k], g)) return false;
    g.pointCount = static_cast<uint16_t>(font.pointCount - g.firstPoint);
    measureInk(g, font);
    g.markX = static_cast<int8_t>((g.inkLeft + g.inkRight) / 2);
    g.markY = g.mark == GlyphMark::Cedilla ? g.inkBottom : g.inkTop;
  }
  return true;
}

int glyphSlot(uint8_t cp437) {
  if (cp437 >= kHersheyFirstChar && cp437 < kHersheyFirstChar + kHersheyGlyphCount)
    return cp437 - kHersheyFirstChar;
  for (int k = 0; k < kComposedGlyphCount; ++k)
    if (kComposed[k].cp437 == cp437) return kHersheyGlyphCount + k;
  return -1;
}

}  // namespace gfx
