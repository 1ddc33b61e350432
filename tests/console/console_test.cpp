// The text window of the console: relative positions, wrapping, scrolling, clearing.
#include <gtest/gtest.h>

#include <string>

#include "console.h"

namespace {

std::string rowText(int y, int x1, int x2) {
  std::string s;
  for (int x = x1; x <= x2; ++x) s += static_cast<char>(plat::displayMemory().charAt(x, y));
  return s;
}

class ConsoleWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::setTextWindow(1, 1, 80, 25);
    plat::setTextAttribute(0x07);
    plat::clearWindow();
  }
};

TEST_F(ConsoleWindow, PositionsAreRelativeAndOutsidePositionsIgnored) {
  plat::setTextWindow(11, 6, 20, 8);
  plat::gotoXY(2, 2);
  plat::writeText("ab");
  EXPECT_EQ(rowText(7, 12, 13), "ab");
  EXPECT_EQ(plat::whereX(), 4);
  plat::gotoXY(11, 1);  // column 11 of a 10-wide window: ignored, the cursor stays
  plat::writeText("c");
  EXPECT_EQ(rowText(7, 14, 14), "c");
}

TEST_F(ConsoleWindow, WrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  plat::setTextWindow(11, 6, 14, 7);  // 4 x 2
  plat::writeText("abcdefgh");
  EXPECT_EQ(rowText(6, 11, 14), "abcd");
  EXPECT_EQ(rowText(7, 11, 14), "efgh");
  plat::writeText("i");  // the next character scrolls the window, not the screen
  EXPECT_EQ(rowText(6, 11, 14), "efgh");
  EXPECT_EQ(rowText(7, 11, 14), "i   ");
  EXPECT_EQ(rowText(6, 10, 10), " ");
  EXPECT_EQ(rowText(5, 11, 14), "    ");
}

TEST_F(ConsoleWindow, TheBottomRightCellDoesNotScrollByItself) {
  plat::writeText("top");
  plat::gotoXY(80, 25);
  plat::writeText("X");
  EXPECT_EQ(rowText(1, 1, 3), "top");
  EXPECT_EQ(plat::displayMemory().charAt(80, 25), 'X');
  plat::gotoXY(1, 1);  // moving the cursor drops the pending scroll
  plat::writeText("T");
  EXPECT_EQ(rowText(1, 1, 3), "Top");
}

TEST_F(ConsoleWindow, ClearingTakesOnlyTheWindowInTheCurrentAttribute) {
  plat::writeText(std::string(80 * 3, '#'));
  plat::setTextWindow(5, 2, 6, 2);
  plat::setTextAttribute(0x1e);
  plat::clearWindow();
  EXPECT_EQ(rowText(2, 4, 7), "#  #");
  EXPECT_EQ(plat::displayMemory().attrAt(5, 2), 0x1e);
  EXPECT_EQ(plat::displayMemory().attrAt(4, 2), 0x07);
  EXPECT_EQ(plat::whereX(), 1);
  EXPECT_EQ(plat::whereY(), 1);
}

}  // namespace
