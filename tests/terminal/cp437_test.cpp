// Code page 437: the compile-time literal, the glyphs the screens use, and round trips.
#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace {

TEST(Cp437, LiteralGivesCp437Bytes) {
  std::string_view menu = "Hauptmenü"_cp;
  ASSERT_EQ(menu.size(), 9u);
  EXPECT_EQ(menu.substr(0, 7), "Hauptme");
  EXPECT_EQ(static_cast<uint8_t>(menu[7]), 'n');
  EXPECT_EQ(static_cast<uint8_t>(menu[8]), 129);
  std::string_view word = "Größe ß"_cp;
  const uint8_t expected[] = {'G', 'r', 148, 225, 'e', ' ', 225};
  ASSERT_EQ(word.size(), sizeof expected);
  for (size_t i = 0; i < sizeof expected; ++i)
    EXPECT_EQ(static_cast<uint8_t>(word[i]), expected[i]);
}

TEST(Cp437, GlyphsOfTheScreens) {
  EXPECT_EQ(plat::kCp437ToUnicode[1], U'\u263A');    // ☺ run screen
  EXPECT_EQ(plat::kCp437ToUnicode[3], U'\u2665');    // ♥
  EXPECT_EQ(plat::kCp437ToUnicode[24], U'\u2191');   // ↑ file chooser
  EXPECT_EQ(plat::kCp437ToUnicode[25], U'\u2193');   // ↓
  EXPECT_EQ(plat::kCp437ToUnicode[26], U'\u2192');   // →
  EXPECT_EQ(plat::kCp437ToUnicode[27], U'\u2190');   // ←
  EXPECT_EQ(plat::kCp437ToUnicode[251], U'\u221A');  // √ driver choice
  EXPECT_EQ(plat::kCp437ToUnicode[201], U'\u2554');  // ╔ frame corner
  EXPECT_EQ(plat::cp437ToUtf8("\x81"), "ü");
}

TEST(Cp437, EveryCodeRoundTrips) {
  for (int c = 1; c < 256; ++c) {
    EXPECT_EQ(plat::unicodeToCp437(plat::kCp437ToUnicode[c]), c) << "code " << c;
    std::string one(1, static_cast<char>(c));
    EXPECT_EQ(plat::utf8ToCp437(plat::cp437ToUtf8(one)), one) << "code " << c;
  }
  EXPECT_EQ(plat::unicodeToCp437(U'\u20AC'), -1);  // € has no CP437 form
  EXPECT_EQ(plat::utf8ToCp437("a€b"), "ab");
}

}  // namespace
