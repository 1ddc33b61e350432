// Stroked text: justification, direction, the German letters, and the font reader.
#include <string>
#include <tuple>
#include <vector>

#include "canvas_fixture.h"
#include "platform/cp437.h"
#include "platform/graphics/fonts.h"
#include "platform/graphics/hershey.h"

namespace {

using gfx::Font;
using H = gfx::HorizontalJustify;
using V = gfx::VerticalJustify;

// Fixture for the tests that draw text. The fonts are loaded again before each test, and drawn()
// clears the screen first so that the box holds the ink of one text alone. Style and justification
// stay as last set, so a test sets both before it draws.
class TextTest : public CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    std::string error;
    ASSERT_TRUE(gfx::loadFonts(error)) << error;
  }
  static InkBox drawn(std::string_view text, int x, int y) {
    gfx::clearGraphics();
    gfx::outTextXY(x, y, text);
    return ink();
  }
};

const Font kFonts[] = {Font::Triplex, Font::Small, Font::Script, Font::TriplexScript};

TEST_F(TextTest, JustificationPlacesTheInkOnThePoint) {
  // Capitals without descenders, so that the ink spans capital top to baseline.
  for (Font font : kFonts)
    for (int size : {1, 4, 7, 10}) {
      SCOPED_TRACE(testing::Message() << "font " << static_cast<int>(font) << " size " << size);
      gfx::setTextStyle(font, gfx::Direction::Horizontal, size);
      gfx::setTextJustify(H::Centre, V::Centre);
      InkBox c = drawn("HEH", 320, 240);
      ASSERT_FALSE(c.empty());
      // The sum of the edges is twice the centre, which avoids halving an odd sum: edges 300 and
      // 341 give 641 against 640, half a pixel off. A limit of 2 allows one whole pixel.
      EXPECT_LE(std::abs(c.left + c.right - 2 * 320), 2);
      EXPECT_LE(std::abs(c.top + c.bottom - 2 * 240), 2);
      EXPECT_NEAR(c.right - c.left + 1, gfx::textWidth("HEH"), 1);
      EXPECT_NEAR(c.bottom - c.top + 1, gfx::textHeight("HEH"), 1);
      gfx::setTextJustify(H::Left, V::Top);
      InkBox lt = drawn("HEH", 100, 100);
      EXPECT_NEAR(lt.left, 100, 1);
      EXPECT_NEAR(lt.top, 100, 1);
      gfx::setTextJustify(H::Right, V::Bottom);
      InkBox rb = drawn("HEH", 500, 400);
      EXPECT_NEAR(rb.right, 500, 1);
      EXPECT_NEAR(rb.bottom, 400, 1);
    }
}

TEST_F(TextTest, SizeFactorScalesTheText) {
  gfx::setTextStyle(Font::Small, gfx::Direction::Horizontal, 2);
  int small = gfx::textWidth("Runde");
  gfx::setTextStyle(Font::Small, gfx::Direction::Horizontal, 8);
  // Size 8 is four times size 2. The width at size 2 is a whole number, so a rounding error of one
  // pixel in it grows to four, which the tolerance allows.
  EXPECT_NEAR(gfx::textWidth("Runde"), 4 * small, 4);
  // The texts of the title screen fit its panel, 440 pixels wide.
  gfx::setTextStyle(Font::Small, gfx::Direction::Horizontal, 6);
  EXPECT_LT(gfx::textWidth("Speziell ausgerichtet für den Betrieb"_cp), 420);
  gfx::setTextStyle(Font::Triplex, gfx::Direction::Horizontal, 5);
  EXPECT_LT(gfx::textWidth("ZORVANTIK"), 420);
}

TEST_F(TextTest, VerticalTextRunsUpwardsWithItsFeetToTheRight) {
  gfx::setTextStyle(Font::Small, gfx::Direction::Vertical, 5);
  gfx::setTextJustify(H::Left, V::Bottom);
  InkBox whole = drawn("HEH", 100, 400);
  // textWidth keeps measuring along the line of writing when the direction is vertical, so it is
  // compared with the height of the box and textHeight with its width.
  EXPECT_NEAR(whole.bottom - whole.top + 1, gfx::textWidth("HEH"), 1);
  EXPECT_NEAR(whole.right - whole.left + 1, gfx::textHeight("HEH"), 1);
  // The first letter is the lowest, its top to the left.
  InkBox first = drawn("H", 100, 400);
  EXPECT_NEAR(first.bottom, 400, 1);
  EXPECT_LT(first.bottom - first.top, (whole.bottom - whole.top) / 2);
  gfx::setTextStyle(Font::Small, gfx::Direction::Horizontal, 5);
  InkBox e = drawn("E", 100, 400);
  gfx::setTextStyle(Font::Small, gfx::Direction::Vertical, 5);
  InkBox turned = drawn("E", 100, 400);
  // Turned a quarter to the left: the E's back lies at the bottom, its arms point up.
  int back = 0, armTips = 0;
  for (int x = turned.left; x <= turned.right; ++x) {
    back += gfx::getPixel(x, turned.bottom) != 0;
    armTips += gfx::getPixel(x, turned.top) != 0;
  }
  // The back is one unbroken stroke and fills the whole row; at the top only the ends of the arms
  // are inked, which must cover less than half as much.
  EXPECT_EQ(back, turned.right - turned.left + 1);
  EXPECT_LT(armTips, back / 2);
  EXPECT_NEAR(turned.right - turned.left, e.bottom - e.top, 1);
}

TEST_F(TextTest, VerticalTextIsJustifiedOnTheScreensAxes) {
  // Horizontal justification places the text's thickness on the point's column, vertical
  // justification its length on the point's row, as the charts' upright labels expect.
  gfx::setTextStyle(Font::Small, gfx::Direction::Vertical, 5);
  const H horizontals[] = {H::Left, H::Centre, H::Right};
  const V verticals[] = {V::Bottom, V::Centre, V::Top};
  for (H h : horizontals)
    for (V v : verticals) {
      SCOPED_TRACE(testing::Message()
                   << "justification " << static_cast<int>(h) << "/" << static_cast<int>(v));
      gfx::setTextJustify(h, v);
      InkBox b = drawn("HEH", 200, 240);
      ASSERT_FALSE(b.empty());
      double across = h == H::Left ? b.left : h == H::Right ? b.right : (b.left + b.right) / 2.0;
      double along = v == V::Bottom ? b.bottom : v == V::Top ? b.top : (b.top + b.bottom) / 2.0;
      EXPECT_NEAR(across, 200, 1);
      EXPECT_NEAR(along, 240, 1);
    }
  // The mean-time chart's label, right/centre at (10, 240): beside the screen's left edge,
  // centred on row 240.
  gfx::setTextJustify(H::Right, V::Centre);
  InkBox label = drawn("Rundenzeiten in Minuten", 10, 240);
  EXPECT_GE(label.left, 0);
  EXPECT_NEAR(label.right, 10, 1);
  EXPECT_LE(std::abs(label.top + label.bottom - 2 * 240), 2);
}

// Pixels of the framebuffer, for comparing two drawings.
using Pixels = std::vector<uint8_t>;
Pixels pixelsNow() {
  return Pixels(gfx::framebuffer(), gfx::framebuffer() + gfx::kScreenWidth * gfx::kScreenHeight);
}

TEST_F(TextTest, AccentedLettersAreTheBaseLetterWithTheirMarkClearOfIt) {
  // Every accented letter of CP437 at every face, small and large: the base letter drawn
  // (an i without its dot), the mark above it (the cedilla below), with at least one empty
  // row between the two, and no ink elsewhere.
  struct Case {
    const char* letter;  // UTF-8
    const char* base;
    bool below = false;
  };
  const Case cases[] = {
      {"ä", "a"},       {"ö", "o"}, {"ü", "u"}, {"Ä", "A"}, {"Ö", "O"}, {"Ü", "U"},
      {"é", "e"},       {"è", "e"}, {"ê", "e"}, {"ë", "e"}, {"á", "a"}, {"à", "a"},
      {"â", "a"},       {"å", "a"}, {"Å", "A"}, {"í", "i"}, {"ì", "i"}, {"î", "i"},
      {"ï", "i"},       {"ó", "o"}, {"ò", "o"}, {"ô", "o"}, {"ú", "u"}, {"ù", "u"},
      {"û", "u"},       {"ÿ", "y"}, {"ñ", "n"}, {"Ñ", "N"}, {"É", "E"}, {"ç", "c", true},
      {"Ç", "C", true},
  };
  gfx::setTextJustify(H::Left, V::Bottom);
  for (Font font : kFonts)
    for (int size : {1, 4, 6}) {
      gfx::setTextStyle(font, gfx::Direction::Horizontal, size);
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.letter << " font " << static_cast<int>(font) << " size " << size);
        bool dotless = std::string_view(c.base) == "i";
        // An i's dot gives way to its mark: its stem reaches the height of an x.
        InkBox base = drawn(dotless ? "x" : c.base, 300, 300);
        Pixels basePixels = pixelsNow();
        InkBox letter = drawn(plat::utf8ToCp437(c.letter), 300, 300);
        ASSERT_FALSE(letter.empty());
        int markRows = 0, gapRowInk = 0, elsewhere = 0;
        for (int y = 0; y < gfx::kScreenHeight; ++y)
          for (int x = 0; x < gfx::kScreenWidth; ++x) {
            std::size_t at = static_cast<std::size_t>(y) * gfx::kScreenWidth + x;
            bool inBase = basePixels[at] != 0, inLetter = gfx::getPixel(x, y) != 0;
            if (!dotless) {
              ASSERT_FALSE(inBase && !inLetter) << "the base letter is drawn whole";
            }
            if (!inLetter || inBase) continue;
            bool beyond = c.below ? y > base.bottom : y < base.top - (dotless ? 0 : 1);
            if (beyond) ++markRows;
            if (!c.below && !dotless && y == base.top - 1) ++gapRowInk;
            if (!beyond && !dotless && (c.below ? y < base.top : y >= base.top)) ++elsewhere;
          }
        EXPECT_GT(markRows, 0) << "no mark";
        EXPECT_EQ(gapRowInk, 0) << "the mark touches the letter";
        if (!c.below) {
          EXPECT_EQ(elsewhere, 0);
        }
      }
    }
}

TEST_F(TextTest, TwoDotsStayTwoAtTheSmallestSizes) {
  // The faces and sizes the charts use for names and titles: the dots of ö, Ü, ä never
  // merge into one bar and never vanish.
  struct Case {
    Font font;
    int size;
  };
  const Case cases[] = {{Font::Small, 4},         {Font::Small, 5},  {Font::TriplexScript, 1},
                        {Font::TriplexScript, 2}, {Font::Script, 3}, {Font::Triplex, 1},
                        {Font::Small, 1}};
  gfx::setTextJustify(H::Left, V::Bottom);
  for (const Case& c : cases)
    for (auto [letter, base] : {std::pair{"ö", "o"}, std::pair{"Ü", "U"}, std::pair{"ä", "a"}}) {
      SCOPED_TRACE(testing::Message()
                   << letter << " font " << static_cast<int>(c.font) << " size " << c.size);
      gfx::setTextStyle(c.font, gfx::Direction::Horizontal, c.size);
      InkBox plain = drawn(base, 300, 300);
      drawn(plat::utf8ToCp437(letter), 300, 300);
      // Columns with ink above the letter's top, as runs.
      int runs = 0;
      bool inRun = false;
      for (int x = 0; x < gfx::kScreenWidth; ++x) {
        bool ink = false;
        for (int y = 0; y < plain.top; ++y) ink = ink || gfx::getPixel(x, y) != 0;
        if (ink && !inRun) ++runs;
        inRun = ink;
      }
      EXPECT_EQ(runs, 2);
    }
}

TEST_F(TextTest, LigaturesAndTurnedMarksAreDrawn) {
  gfx::setTextStyle(Font::Triplex, gfx::Direction::Horizontal, 4);
  gfx::setTextJustify(H::Left, V::Bottom);
  for (auto [composed, first, second] : {std::tuple{"Æ", "A", "E"}, std::tuple{"æ", "a", "e"}}) {
    SCOPED_TRACE(composed);
    int width = gfx::textWidth(plat::utf8ToCp437(composed));
    EXPECT_GT(width, gfx::textWidth(first));
    EXPECT_LT(width, gfx::textWidth(std::string(first) + second));
  }
  // ¡ and ¿: ! and ? half a turned, the dot on top.
  for (auto [turned, plain] : {std::pair{"¡", "!"}, std::pair{"¿", "?"}}) {
    SCOPED_TRACE(turned);
    InkBox t = drawn(plat::utf8ToCp437(turned), 300, 300);
    InkBox p = drawn(plain, 300, 300);
    ASSERT_FALSE(t.empty());
    EXPECT_NEAR(t.bottom - t.top, p.bottom - p.top, 1);
    EXPECT_NEAR(t.count, p.count, p.count / 10);
  }
  // Words of the drivers' names lose no letter: "Thérèse" is wider than "Thrse".
  gfx::setTextStyle(Font::Small, gfx::Direction::Horizontal, 5);
  EXPECT_GT(gfx::textWidth("Thérèse Muñoz-Çelik"_cp), gfx::textWidth("Thrse Muoz-elik") + 20);
}

TEST_F(TextTest, SharpSIsAGlyphOfItsOwnAndUnknownBytesDrawNothing) {
  gfx::setTextStyle(Font::Small, gfx::Direction::Horizontal, 6);
  gfx::setTextJustify(H::Left, V::Bottom);
  InkBox sharp = drawn("ß"_cp, 300, 300);
  InkBox s = drawn("s", 300, 300);
  ASSERT_FALSE(sharp.empty());
  EXPECT_NEAR(sharp.bottom, 300, 1);
  EXPECT_LT(sharp.top, s.top - 3);  // rises above the small letters
  EXPECT_GT(gfx::textWidth("ß"_cp), 0);
  EXPECT_TRUE(drawn("\x01\xB0", 300, 300).empty());
  EXPECT_EQ(gfx::textWidth("\x01\xB0"), 0);
  // Skipped bytes take no room either; a blank takes its width, also at the start, so
  // that the digits of two-wide numbers line up.
  EXPECT_EQ(gfx::textWidth("A\x01"
                           "B"),
            gfx::textWidth("AB"));
  gfx::setTextJustify(H::Centre, V::Bottom);
  int blank = gfx::textWidth(" ");
  EXPECT_GT(blank, 2);
  InkBox fiveAlone = drawn("5", 300, 300);
  InkBox twoWide = drawn(" 5", 300, 300);
  EXPECT_NEAR(twoWide.left - fiveAlone.left, blank / 2, 1);
}

// A font text of 95 glyphs: every one a vertical stroke, the last one split over two lines.
std::string syntheticFont() {
  // Each record has five columns of number, three columns of count and then that many character
  // pairs. The first pair holds the left and right bounds, the rest are points, each coordinate
  // being the character's distance from 'R': LT gives -6 and 2, RF is (0, -12) and R[ is (0, 9).
  // The pair of blank and R lifts the pen.
  std::string text;
  for (int i = 0; i < gfx::kHersheyGlyphCount; ++i) {
    char number[6];
    std::snprintf(number, sizeof number, "%5d", 1000 + i);
    // The last glyph breaks off after two of its five pairs, and its second line ends in CR LF, so
    // the reader meets both a continuation and the other line ending.
    if (i + 1 < gfx::kHersheyGlyphCount)
      text += std::string(number) + "  3LTRFR[\n";
    else
      text += std::string(number) + "  5LTRF\nR[ RSF\r\n";
  }
  return text;
}

TEST(HersheyReader, ReadsGlyphsPenLiftsAndContinuationLines) {
  static gfx::HersheyFont font;
  std::string error;
  ASSERT_TRUE(gfx::parseHersheyFont(syntheticFont(), font, error)) << error;
  const gfx::HersheyGlyph* h = gfx::hersheyGlyph(font, 'H');
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->left, -6);
  EXPECT_EQ(h->right, 2);
  EXPECT_EQ(h->inkTop, -12);
  EXPECT_EQ(h->inkBottom, 9);
  const gfx::HersheyGlyph* last = gfx::hersheyGlyph(font, '~');
  ASSERT_NE(last, nullptr);
  // Five pairs less the one for the bounds leave four points: the stroke's two ends, the pen lift
  // and a point at 'S', one right of 'R'.
  ASSERT_EQ(last->pointCount, 4);
  EXPECT_EQ(font.points[last->firstPoint + 2].x, gfx::kPenUp);
  EXPECT_EQ(font.points[last->firstPoint + 3].x, 1);
  EXPECT_EQ(gfx::hersheyGlyph(font, 127), nullptr);
}

TEST(HersheyReader, RefusesDamagedFontsWithAGermanMessage) {
  static gfx::HersheyFont font;
  std::string good = syntheticFont();
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", "unvollständig"},
      {"a glyph missing", good.substr(0, good.rfind(" 1093")), "unvollständig"},
      {"short line", " 1000  3L\n" + good, "Zeile 1: zu kurz"},
      {"no number", "abcde  3LTRFR[\n" + good, "Zeile 1"},
      {"coordinate out of range", " 1000  3LTR\x01R[\n" + good, "Zeile 1"},
      {"glyph cut off at the end", good.substr(0, good.size() - 8), "Zeile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(gfx::parseHersheyFont(c.text, font, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(gfx::readHersheyFont("/nonexistent/rowmans.jhf", font, error));
  EXPECT_NE(error.find("fehlt"), std::string::npos) << error;
}

}  // namespace
