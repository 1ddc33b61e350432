// The embedded font: a subset of DejaVu Sans Mono opens in FreeType with the outlines asked
// for (a composite glyph with its parts) and nothing else; what is not a font gives nothing.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <string>

#include "platform/printer/render/truetypesubset.h"
#include "tests/support/zvtest.h"

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct OpenFont {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  explicit OpenFont(const std::string& bytes) {
    FT_Init_FreeType(&library);
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &face) != 0)
      face = nullptr;
  }
  ~OpenFont() {
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  // Points of the glyph's outline with its components; -1 when it does not load.
  int points(FT_UInt glyph) const {
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) return -1;
    return face->glyph->outline.n_points;
  }
  bool composite(FT_UInt glyph) const {
    return FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) == 0 &&
           face->glyph->format == FT_GLYPH_FORMAT_COMPOSITE;
  }
};

TEST(TrueTypeSubset, KeepsTheGlyphsAskedForWithTheirComponents) {
  if (!zvtest::fileExists(kFontPath)) GTEST_SKIP() << kFontPath << " (fonts-dejavu-core) missing";
  std::string font = zvtest::readFile(kFontPath);
  OpenFont original(font);
  ASSERT_NE(original.face, nullptr);
  FT_UInt umlaut = FT_Get_Char_Index(original.face, U'Ä'),
          bar = FT_Get_Char_Index(original.face, U'║'),
          other = FT_Get_Char_Index(original.face, 'B');
  ASSERT_TRUE(original.composite(umlaut)) << "Ä must be built of parts for this test";
  ASSERT_FALSE(original.composite(bar));

  std::string subset =
      plat::subsetTrueType(font, {static_cast<uint16_t>(umlaut), static_cast<uint16_t>(bar)});
  ASSERT_FALSE(subset.empty());
  EXPECT_LT(subset.size(), font.size() / 4);
  OpenFont cut(subset);
  ASSERT_NE(cut.face, nullptr);
  EXPECT_EQ(original.face->num_glyphs, cut.face->num_glyphs);  // glyph numbers unchanged
  for (FT_UInt glyph : {umlaut, bar}) {
    EXPECT_GT(cut.points(glyph), 0) << glyph;
    EXPECT_EQ(original.points(glyph), cut.points(glyph)) << glyph;
  }
  EXPECT_EQ(0, cut.points(other));
}

TEST(TrueTypeSubset, NothingFromWhatIsNoFont) {
  std::string font = zvtest::fileExists(kFontPath) ? zvtest::readFile(kFontPath) : "";
  for (const std::string& bytes : {std::string(), std::string("%PDF-1.4 no font at all"),
                                   font.substr(0, 400), font.substr(0, font.size() / 2)})
    EXPECT_TRUE(plat::subsetTrueType(bytes, {36}).empty()) << bytes.size() << " bytes";
}

}  // namespace
