// titel run headless: its pictures frame by frame, how it ends, and what it does without a
// graphics screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/graphics/pngimage.h"
#include "tests/support/zvtest.h"

namespace {

constexpr int kYellow = 14, kLightRed = 12, kLightBlue = 9, kWhite = 15, kBlack = 0;
constexpr int kMaxX = 639, kMaxY = 479;

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};

Box boxOf(const zvtest::ScreenPicture& p, int colour, int x1, int y1, int x2, int y2) {
  Box b;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      if (p.at(x, y) == colour) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

bool insidePanel(int x, int y) {
  return x >= 100 && x <= kMaxX - 100 && y >= 100 && y <= kMaxY - 100;
}

// No border dot inside the panel (but the running dot's rows), and no more on the screen
// than 30 frames of four dots (nine filled pixels each).
void checkSparkles(const zvtest::ScreenPicture& p, int frame) {
  int sparkleFill = 0;
  for (int y = 0; y <= kMaxY; ++y)
    for (int x = 0; x <= kMaxX; ++x) {
      int c = p.at(x, y);
      if (c != kYellow && c != kLightRed) continue;
      if (!insidePanel(x, y)) {
        sparkleFill += c == kLightRed;
        continue;
      }
      ASSERT_TRUE(y >= 233 && y <= 237) << "frame " << frame << ": a dot at " << x << "," << y;
    }
  EXPECT_LE(sparkleFill, 4 * 30 * 9) << "frame " << frame;
}

std::string picturePath(const zvtest::TempDir& dir, int n) {
  char name[16];
  std::snprintf(name, sizeof name, "/%03d.png", n);
  return dir.root() + "/png" + name;
}

// Picture n (1-based) that titel wrote into the test's folder; false when there is none.
bool picture(const zvtest::TempDir& dir, int n, zvtest::ScreenPicture& p) {
  return zvtest::readScreenPicture(picturePath(dir, n), p);
}

// Runs titel headless from 09:00:00 until a key at the given time; how many pictures it wrote.
int runTitle(const zvtest::TempDir& dir, const std::string& key, zvtest::RunResult& result) {
  zvtest::RunOptions options;
  options.keys = {key};
  options.env = {{"ZV_CLOCK", "01.05.1994 09:00:00.00"},
                 {"ZV_GRAPHICS", "png:" + dir.root() + "/png"}};
  result = zvtest::runProgram("titel", dir, options);
  int count = 0;
  while (zvtest::fileExists(picturePath(dir, count + 1))) ++count;
  return count;
}

TEST(TitelHeadless, FirstFrameShowsThePanelOutlinesAndTexts) {
  zvtest::TempDir dir;
  zvtest::RunResult result;
  ASSERT_GE(runTitle(dir, "Space", result), 1);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  zvtest::ScreenPicture p;
  ASSERT_TRUE(picture(dir, 1, p));
  ASSERT_EQ(p.width, 640);
  // The panel from (100, 100) to (539, 379), nothing of its colour outside it.
  Box panel = boxOf(p, kLightBlue, 0, 0, kMaxX, kMaxY);
  EXPECT_EQ(panel.left, 101);
  EXPECT_EQ(panel.top, 101);
  EXPECT_EQ(panel.right, 538);
  EXPECT_EQ(panel.bottom, 378);
  for (auto [x, y] : std::vector<std::pair<int, int>>{
           {100, 100}, {539, 379}, {320, 100}, {100, 240}, {103, 103}, {536, 376}, {320, 376}})
    EXPECT_EQ(p.at(x, y), kWhite) << x << "," << y;
  for (auto [x, y] : std::vector<std::pair<int, int>>{{101, 101}, {102, 240}, {110, 370}})
    EXPECT_EQ(p.at(x, y), kLightBlue) << x << "," << y;
  // The title in white on (319, 140), its black shadow 5 pixels right and down.
  Box title = boxOf(p, kWhite, 110, 110, 529, 165);
  Box shadow = boxOf(p, kBlack, 110, 110, 529, 165);
  ASSERT_FALSE(title.empty());
  EXPECT_LE(std::abs(title.left + title.right - 2 * 319), 2);
  EXPECT_LE(std::abs(title.top + title.bottom - 2 * 140), 2);
  EXPECT_NEAR(shadow.left - title.left, 5, 1);
  EXPECT_NEAR(shadow.bottom - title.bottom, 5, 1);
  // The other lines where they belong: black at 180, white at 210, light green at 260, 290.
  EXPECT_FALSE(boxOf(p, kBlack, 110, 172, 529, 188).empty());
  EXPECT_FALSE(boxOf(p, kWhite, 110, 200, 529, 220).empty());
  Box green = boxOf(p, 10, 110, 240, 529, 310);
  EXPECT_LE(green.top, 255);
  EXPECT_GE(green.bottom, 295);
}

TEST(TitelHeadless, BorderDotsStayOutsideThePanelAndFadeWhileTheRunningDotTurns) {
  zvtest::TempDir dir;
  zvtest::RunResult result;
  // About 760 frames: the dot runs right to its turn and back past its start.
  int count = runTitle(dir, "@09:00:23.00 Space", result);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_GT(count, 740);
  std::vector<int> dotX;
  zvtest::ScreenPicture p;
  // The last picture is the one seen at the key, with the running dot erased.
  for (int i = 0; i + 1 < count; ++i) {
    ASSERT_TRUE(picture(dir, i + 1, p));
    // A border dot stays 29 frames: every tenth frame shows each of them.
    if (i % 10 == 0) checkSparkles(p, i + 1);
    Box dot = boxOf(p, kLightRed, 101, 233, 538, 237);
    ASSERT_FALSE(dot.empty()) << "frame " << i + 1;
    dotX.push_back((dot.left + dot.right) / 2 + 5);
  }
  // From 141 one pixel a frame to maxX - 135, back to 141 and on to the right again.
  EXPECT_EQ(dotX.front(), 141);
  int lowest = dotX.front(), highest = dotX.front(), turns = 0;
  for (std::size_t i = 1; i < dotX.size(); ++i) {
    ASSERT_EQ(std::abs(dotX[i] - dotX[i - 1]), 1) << "frame " << i + 1;
    lowest = std::min(lowest, dotX[i]);
    highest = std::max(highest, dotX[i]);
    if (i + 1 < dotX.size() && dotX[i - 1] == dotX[i + 1]) {
      ++turns;
      EXPECT_TRUE(dotX[i] == kMaxX - 135 || dotX[i] == 141) << dotX[i];
    }
  }
  EXPECT_EQ(highest, kMaxX - 135);
  EXPECT_EQ(lowest, 141);
  EXPECT_EQ(turns, 2);
}

TEST(TitelHeadless, AnyKeyEndsItAndIsTakenFromTheKeyboard) {
  // Had a key been left waiting, or an extended key read by half, the next read would find
  // the script exhausted and end with 124.
  for (const char* key : {"F1", "Esc", "Alt+X", "\"ü\"", "Enter"}) {
    SCOPED_TRACE(key);
    zvtest::TempDir dir;
    zvtest::RunResult result;
    int count = runTitle(dir, key, result);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(count, 2);  // the first frame, and the picture as it was closed
  }
}

TEST(TitelHeadless, WithoutAGraphicsScreenItEndsAtOnceAndShowsNothing) {
  zvtest::TempDir dir;
  std::string out = dir.root() + "/out";
  std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u ZV_KEYS "
      "-u ZV_GRAPHICS " +
      zvtest::programPath("titel") + " >" + out + " 2>&1 </dev/null";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(zvtest::readFile(out), "");
  // The same with a key script: no picture, and the key is not even asked for.
  zvtest::RunOptions options;
  options.keys = {};
  options.env = {{"SDL_VIDEODRIVER", "dummy"}};
  zvtest::RunResult result = zvtest::runProgram("titel", dir, options);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
}

TEST(TitelHeadless, ABrokenMouseScriptEndsTheRunWithAMessage) {
  zvtest::TempDir dir;
  zvtest::writeFile(dir.root() + "/mouse", "40 20\nlinks oben\n");
  zvtest::RunOptions options;
  options.keys = {"Space"};
  options.env = {{"ZV_GRAPHICS", "png:" + dir.root() + "/png"},
                 {"ZV_MOUSE", dir.root() + "/mouse"}};
  zvtest::RunResult result = zvtest::runProgram("titel", dir, options);
  EXPECT_EQ(result.exitCode, 125);
  EXPECT_NE(result.err.find("ZV_MOUSE: Zeile 2"), std::string::npos) << result.err;
  EXPECT_FALSE(zvtest::fileExists(dir.root() + "/png/001.png"));
}

}  // namespace
