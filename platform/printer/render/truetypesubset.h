// A TrueType font cut down to the glyphs a document uses, for embedding in a PDF. Glyph
// numbers stay as they are: the glyphs not kept are empty, so a PDF can map its codes to the
// font's own glyph numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The tables a PDF viewer needs to draw the glyphs (glyf, loca, head, hhea, hmtx, maxp and
// the hinting tables where the font has them), with the outlines of glyphs and of the
// components they are built from. Empty when font is not a TrueType font with outlines.
std::string subsetTrueType(std::string_view font, const std::vector<uint16_t>& glyphs);

}  // namespace plat
