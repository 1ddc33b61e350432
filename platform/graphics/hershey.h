// Our reader of the Hershey font files (.jhf): one glyph per line, "nnnnn" glyph number,
// "ccc" the count of coordinate pairs, then that many pairs of letters, each letter a
// coordinate offset from 'R'; the first pair is the glyph's left and right edge, " R" lifts
// the pen. The files hold ASCII 32 ... 126 in order; a long glyph may go on in the next line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gfx {

constexpr int kHersheyFirstChar = 32;
constexpr int kHersheyGlyphCount = 95;  // ASCII 32 ... 126
constexpr int kHersheyMaxPoints = 16000;
// Room after the file's glyphs for the letters composed by addComposedGlyphs.
constexpr int kComposedGlyphCount = 36;
constexpr int kFontGlyphSlots = kHersheyGlyphCount + kComposedGlyphCount;
// A point with this x lifts the pen before the next one.
constexpr int8_t kPenUp = INT8_MIN;

struct HersheyPoint {
  int8_t x = 0, y = 0;  // y grows downwards; the baseline of the fonts used lies at 9
};

// An accent drawn over (or under) a composed letter when the text is drawn, sized in
// screen pixels so that it stays clear of the letter and, for two dots, of itself at every
// size.
enum class GlyphMark : uint8_t { None, Diaeresis, Acute, Grave, Circumflex, Tilde, Ring, Cedilla };

struct HersheyGlyph {
  int8_t left = 0, right = 0;  // advance edges
  int8_t inkLeft = 0, inkRight = 0, inkTop = 0, inkBottom = 0;
  bool hasInk = false;
  uint16_t firstPoint = 0, pointCount = 0;
  GlyphMark mark = GlyphMark::None;
  int8_t markX = 0;  // the mark's centre column
  int8_t markY = 0;  // the line it sits on (above) or hangs from (the cedilla)
};

struct HersheyFont {
  HersheyGlyph glyphs[kFontGlyphSlots];
  HersheyPoint points[kHersheyMaxPoints];
  int pointCount = 0;
};

// Parses a whole .jhf text. False, with a German message naming the line, when it is damaged
// (a short line, a letter out of range, fewer than 95 glyphs, too many points).
bool parseHersheyFont(std::string_view text, HersheyFont& font, std::string& error);
// Reads and parses a file; false with a message when it cannot be read or is damaged.
bool readHersheyFont(const std::string& path, HersheyFont& font, std::string& error);

// Sets the glyph's ink box from its points.
void measureInk(HersheyGlyph& glyph, const HersheyFont& font);

// The glyph of an ASCII character; nullptr outside 32 ... 126.
const HersheyGlyph* hersheyGlyph(const HersheyFont& font, int ch);

}  // namespace gfx
