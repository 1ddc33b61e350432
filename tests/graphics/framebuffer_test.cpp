// The primitives on the framebuffer, pixel by pixel.
#include <bitset>
#include <set>
#include <string>
#include <vector>

#include "canvas_fixture.h"

namespace {

using gfx::getPixel;

struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
  gfx::LineStyle style;
  int thicknessPx;
  // Every pixel that must be set, given as a rule; and how many pixels in all.
  std::vector<std::pair<int, int>> mustBeSet;
  int count;
};

class LineTest : public CanvasTest {};

TEST_F(LineTest, StylesThicknessesAndEnds) {
  const LineCase cases[] = {
      {"horizontal", 10, 10, 20, 10, gfx::LineStyle::Solid, 1, {{10, 10}, {15, 10}, {20, 10}}, 11},
      {"vertical, drawn upwards", 5, 15, 5, 5, gfx::LineStyle::Solid, 1, {{5, 5}, {5, 15}}, 11},
      {"diagonal", 0, 0, 9, 9, gfx::LineStyle::Solid, 1, {{0, 0}, {4, 4}, {9, 9}}, 10},
      {"dotted: two on, two off",
       10,
       20,
       25,
       20,
       gfx::LineStyle::Dotted,
       1,
       {{10, 20}, {11, 20}, {14, 20}, {15, 20}},
       8},
      {"3 pixels thick, flat",
       10,
       30,
       20,
       30,
       gfx::LineStyle::Solid,
       3,
       {{10, 29}, {10, 30}, {10, 31}, {20, 31}},
       33},
      {"3 pixels thick, steep",
       40,
       10,
       40,
       20,
       gfx::LineStyle::Solid,
       3,
       {{39, 10}, {40, 15}, {41, 20}},
       33},
      {"clipped at the screen's edges",
       -10,
       -10,
       700,
       700,
       gfx::LineStyle::Solid,
       1,
       {{0, 0}, {479, 479}},
       480},
      {"a billion pixels out on both sides",
       -1000000000,
       240,
       1000000000,
       240,
       gfx::LineStyle::Solid,
       1,
       {{0, 240}, {639, 240}},
       640},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    gfx::setLineStyle(c.style, c.thicknessPx);
    gfx::line(c.x1, c.y1, c.x2, c.y2);
    for (auto [x, y] : c.mustBeSet) EXPECT_EQ(getPixel(x, y), gfx::kWhite) << x << "," << y;
    EXPECT_EQ(ink().count, c.count);
  }
  // A dotted line leaves its gaps black.
  SetUp();
  gfx::setLineStyle(gfx::LineStyle::Dotted, 1);
  gfx::line(10, 20, 25, 20);
  EXPECT_EQ(getPixel(12, 20), 0);
  EXPECT_EQ(getPixel(13, 20), 0);
}

class ShapeTest : public CanvasTest {};

TEST_F(ShapeTest, ThreeDimensionalBarHasFrontDepthAndOptionalTop) {
  for (bool topFace : {true, false}) {
    SCOPED_TRACE(topFace ? "with top face" : "without top face");
    SetUp();
    gfx::setFillStyle(gfx::kSolidFill, gfx::kRed);
    gfx::bar3d(100, 200, 140, 300, 10, topFace);
    EXPECT_EQ(getPixel(120, 250), gfx::kRed);    // front face filled
    EXPECT_EQ(getPixel(100, 250), gfx::kWhite);  // its outline
    EXPECT_EQ(getPixel(140, 250), gfx::kWhite);
    EXPECT_EQ(getPixel(120, 300), gfx::kWhite);
    // The depth goes 10 right and up: the back edge at x 150, 7 rows higher.
    EXPECT_EQ(getPixel(150, 293), gfx::kWhite);
    EXPECT_EQ(getPixel(150, 200), gfx::kWhite);
    EXPECT_EQ(getPixel(145, 250), 0);  // the side face is not filled
    EXPECT_EQ(getPixel(130, 193), topFace ? gfx::kWhite : 0);
    EXPECT_EQ(getPixel(110, 193), topFace ? gfx::kWhite : 0);
    EXPECT_EQ(ink().top, 193);  // the back edge reaches up either way
    EXPECT_EQ(ink().right, 150);
  }
}

TEST_F(ShapeTest, FilledEllipseIsOutlinedAndFilledWithinItsRadii) {
  gfx::setColour(gfx::kYellow);
  gfx::setFillStyle(gfx::kSolidFill, gfx::kLightRed);
  gfx::fillEllipse(50, 50, 10, 6);
  EXPECT_EQ(getPixel(50, 50), gfx::kLightRed);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{40, 50}, {60, 50}, {50, 44}, {50, 56}})
    EXPECT_EQ(getPixel(x, y), gfx::kYellow) << x << "," << y;
  InkBox box = ink();
  EXPECT_EQ(box.left, 40);
  EXPECT_EQ(box.right, 60);
  EXPECT_EQ(box.top, 44);
  EXPECT_EQ(box.bottom, 56);
  // Closed outline: on every row the outermost pixels are the outline colour, and the
  // shape is mirror-symmetric.
  for (int y = 44; y <= 56; ++y) {
    int left = 40;
    while (getPixel(left, y) == 0) ++left;
    int right = 60;
    while (getPixel(right, y) == 0) --right;
    EXPECT_EQ(getPixel(left, y), gfx::kYellow) << "row " << y;
    EXPECT_EQ(getPixel(right, y), gfx::kYellow) << "row " << y;
    EXPECT_EQ(50 - left, right - 50) << "row " << y;
  }
  // The title screen's dots: radii 2 and 2 give a 5 x 5 dot with a filled centre.
  SetUp();
  gfx::setColour(gfx::kYellow);
  gfx::setFillStyle(gfx::kSolidFill, gfx::kLightRed);
  gfx::fillEllipse(300, 300, 2, 2);
  box = ink();
  EXPECT_EQ(box.right - box.left, 4);
  EXPECT_EQ(box.bottom - box.top, 4);
  EXPECT_EQ(getPixel(300, 300), gfx::kLightRed);
}

// The pixels of one colour around (200, 200), as offsets.
std::set<std::pair<int, int>> pixelsOf(int colour) {
  std::set<std::pair<int, int>> s;
  for (int y = 150; y <= 250; ++y)
    for (int x = 150; x <= 250; ++x)
      if (getPixel(x, y) == colour) s.insert({x - 200, y - 200});
  return s;
}

TEST_F(ShapeTest, FilledEllipseIsRoundLikeTheCircle) {
  // Equal radii: the outline is the circle's, and the inside is filled up to it.
  for (int r : {1, 2, 3, 4, 6, 11, 20}) {
    SCOPED_TRACE(testing::Message() << "radius " << r);
    SetUp();
    gfx::circle(200, 200, r);
    auto ring = pixelsOf(gfx::kWhite);
    SetUp();
    gfx::setFillStyle(gfx::kSolidFill, gfx::kLightRed);
    gfx::fillEllipse(200, 200, r, r);
    EXPECT_EQ(pixelsOf(gfx::kWhite), ring);
    for (auto [dx, dy] : pixelsOf(0))
      EXPECT_GT(dx * dx + dy * dy, r * r) << "a hole at " << dx << "," << dy;
  }
  // Radii swapped give the same shape turned by a quarter.
  SetUp();
  gfx::fillEllipse(200, 200, 10, 6);
  auto wide = pixelsOf(gfx::kWhite);
  SetUp();
  gfx::fillEllipse(200, 200, 6, 10);
  std::set<std::pair<int, int>> turned;
  for (auto [dx, dy] : pixelsOf(gfx::kWhite)) turned.insert({dy, dx});
  EXPECT_EQ(turned, wide);
}

TEST_F(ShapeTest, CoordinatesFarOffTheScreenDrawOnlyWhatIsOnIt) {
  gfx::setFillStyle(gfx::kSolidFill, gfx::kBlue);
  gfx::bar(-2000000000, -2000000000, 2000000000, 2000000000);
  EXPECT_EQ(ink(gfx::kBlue).count, 640 * 480);
  gfx::clearGraphics();
  gfx::fillEllipse(320, 240, 100000000, 100000000);  // absurd radii: nothing, and at once
  gfx::circle(320, 240, 2000000000);
  EXPECT_TRUE(ink().empty());
}

TEST_F(ShapeTest, CircleOutlineLiesOnItsRadius) {
  gfx::circle(200, 200, 3);
  InkBox box = ink();
  EXPECT_EQ(box.left, 197);
  EXPECT_EQ(box.right, 203);
  EXPECT_EQ(box.top, 197);
  EXPECT_EQ(getPixel(200, 200), 0);
  EXPECT_EQ(getPixel(200, 197), gfx::kWhite);
}

// The 8 x 8 cell of a pattern as a bar draws it at the screen's top left.
using Cell = std::bitset<8>[8];

void drawCell(int pattern, Cell& cell) {
  gfx::clearGraphics();
  gfx::setFillStyle(pattern, gfx::kCyan);
  gfx::bar(0, 0, 7, 7);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      int p = gfx::getPixel(x, y);
      ASSERT_TRUE(p == 0 || p == gfx::kCyan);  // pattern in the fill colour, gaps black
      cell[y][7 - x] = p != 0;
    }
}

std::bitset<8> rotateLeft(std::bitset<8> b) { return b << 1 | b >> 7; }
std::bitset<8> rotateRight(std::bitset<8> b) { return b >> 1 | b << 7; }

bool isolatedDots(const Cell& c) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      if (!c[y][x]) continue;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx != 0 || dy != 0) && c[(y + dy + 8) % 8][(x + dx + 8) % 8]) return false;
    }
  return true;
}

int setCount(const Cell& c) {
  int n = 0;
  for (const auto& row : c) n += static_cast<int>(row.count());
  return n;
}

TEST_F(ShapeTest, FillPatternCellsLookLikeTheirNames) {
  Cell cells[gfx::kPatternCount];
  for (int p = 1; p < gfx::kPatternCount; ++p) drawCell(p, cells[p]);
  // Each cell, row by row: "/" moves one column left per row down, "\" one right.
  auto everyRow = [](const Cell& c, auto rule) {
    for (int y = 0; y < 8; ++y)
      if (!rule(c[y], c[(y + 1) % 8])) return false;
    return true;
  };
  EXPECT_EQ(setCount(cells[gfx::kSolidFill]), 64);
  EXPECT_TRUE(everyRow(cells[gfx::kLineFill], [](auto r, auto) { return r.all() || r.none(); }));
  EXPECT_GT(setCount(cells[gfx::kLineFill]), 0);
  EXPECT_LT(setCount(cells[gfx::kLineFill]), 64);
  EXPECT_TRUE(everyRow(cells[gfx::kLightSlashFill],
                       [](auto r, auto next) { return r.count() == 1 && rotateLeft(r) == next; }));
  EXPECT_TRUE(everyRow(cells[gfx::kSlashFill],
                       [](auto r, auto next) { return r.count() >= 2 && rotateLeft(r) == next; }));
  EXPECT_TRUE(everyRow(cells[gfx::kBackslashFill],
                       [](auto r, auto next) { return r.count() >= 2 && rotateRight(r) == next; }));
  EXPECT_TRUE(everyRow(cells[gfx::kLightBackslashFill],
                       [](auto r, auto next) { return r.count() == 1 && rotateRight(r) == next; }));
  // Hatch: one full row and one full column, nothing else.
  const Cell& hatch = cells[gfx::kHatchFill];
  int fullRows = 0, fullColumns = 0;
  for (int i = 0; i < 8; ++i) {
    fullRows += hatch[i].all();
    bool column = true;
    for (int y = 0; y < 8; ++y) column = column && hatch[y][i];
    fullColumns += column;
  }
  EXPECT_EQ(fullRows, 1);
  EXPECT_EQ(fullColumns, 1);
  EXPECT_EQ(setCount(hatch), 15);
  // Cross-hatch: both diagonals.
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(cells[gfx::kCrossHatchFill][i][i]) << i;
    EXPECT_TRUE(cells[gfx::kCrossHatchFill][i][7 - i]) << i;
  }
  // Interleaving lines: short runs whose neighbours in the next line are shifted.
  std::vector<std::bitset<8>> lines;
  for (const auto& row : cells[gfx::kInterleaveFill])
    if (row.any()) lines.push_back(row);
  ASSERT_GE(lines.size(), 2u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_FALSE(lines[i].all());
    EXPECT_NE(lines[i], lines[(i + 1) % lines.size()]);
  }
  // Dots: isolated pixels, the wide ones fewer than the close ones.
  EXPECT_TRUE(isolatedDots(cells[gfx::kWideDotFill]));
  EXPECT_TRUE(isolatedDots(cells[gfx::kCloseDotFill]));
  EXPECT_GT(setCount(cells[gfx::kWideDotFill]), 0);
  EXPECT_LT(setCount(cells[gfx::kWideDotFill]), setCount(cells[gfx::kCloseDotFill]));
  // All eleven differ.
  for (int a = 1; a < gfx::kPatternCount; ++a)
    for (int b = a + 1; b < gfx::kPatternCount; ++b) {
      bool same = true;
      for (int y = 0; y < 8; ++y) same = same && cells[a][y] == cells[b][y];
      EXPECT_FALSE(same) << a << " and " << b;
    }
}

TEST_F(ShapeTest, PatternsRepeatOnTheScreenGridAndOverwriteWithBlack) {
  gfx::setFillStyle(gfx::kSolidFill, gfx::kWhite);
  gfx::bar(0, 0, 63, 63);
  gfx::setFillStyle(gfx::kCrossHatchFill, gfx::kGreen);
  gfx::bar(13, 21, 50, 60);  // not aligned to the 8 x 8 grid
  for (int y = 21; y <= 60; ++y)
    for (int x = 13; x <= 50; ++x) {
      bool set = (gfx::patternRow(gfx::kCrossHatchFill, y & 7) & (0x80 >> (x & 7))) != 0;
      ASSERT_EQ(getPixel(x, y), set ? gfx::kGreen : 0) << x << "," << y;
    }
  EXPECT_EQ(getPixel(12, 30), gfx::kWhite);  // outside the bar untouched
  EXPECT_EQ(getPixel(51, 30), gfx::kWhite);
}

}  // namespace
