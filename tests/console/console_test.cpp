// The text window of the console: relative positions, wrapping, scrolling, clearing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/terminal/console.h"
#include "platform/terminal/headless.h"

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

// Key script lines: every name the headless runs document, decimal codes, typed text and
// timed keys; malformed lines are refused with a message instead of ending the program.
// A polling loop's frames come every 20 ms at most; a virtual clock set back behind the last
// frame (a new run in the same process) shows the next one at once instead of waiting for
// the clock to catch up.
TEST(PollFrames, AtMostEveryFrameAndAtOnceAfterTheClockWentBack) {
  struct Counting : plat::Presenter {
    int frames = 0;
    void present(const plat::ScreenImage&, int, int, bool, plat::PresentReason) override {
      ++frames;
    }
  } counting;
  plat::setPresenter(&counting);
  ASSERT_TRUE(plat::startVirtualClock("01.05.1994 10:00:00.00"));
  plat::presentScreen(plat::PresentReason::Poll);
  int first = counting.frames;
  plat::advanceVirtualClock(5000);
  plat::presentScreen(plat::PresentReason::Poll);  // 5 ms later: the same frame
  EXPECT_EQ(counting.frames, first);
  EXPECT_EQ(plat::microsToNextPollPresent(), 15000);
  plat::advanceVirtualClock(15000);
  EXPECT_EQ(plat::microsToNextPollPresent(), 0);
  plat::presentScreen(plat::PresentReason::Poll);
  EXPECT_EQ(counting.frames, first + 1);
  ASSERT_TRUE(plat::startVirtualClock("01.05.1994 09:00:00.00"));  // an hour back
  EXPECT_EQ(plat::microsToNextPollPresent(), 0);
  plat::presentScreen(plat::PresentReason::Poll);
  EXPECT_EQ(counting.frames, first + 2);
  plat::setPresenter(nullptr);
}

TEST(KeyScript, LinesGiveThePcKeysOrARefusal) {
  struct Case {
    const char* line;
    std::vector<plat::PcKey> keys;  // empty with ok: a skipped line
    bool ok = true;
  };
  const Case cases[] = {
      {"Enter", {{13, 28}}},
      {"Esc", {{27, 1}}},
      {"Up", {{0, 72}}},
      {"Down", {{0, 80}}},
      {"Left", {{0, 75}}},
      {"Right", {{0, 77}}},
      {"Home", {{0, 71}}},
      {"End", {{0, 79}}},
      {"PgUp", {{0, 73}}},
      {"PgDn", {{0, 81}}},
      {"Ins", {{0, 82}}},
      {"Del", {{0, 83}}},
      {"Backspace", {{8, 14}}},
      {"Tab", {{9, 15}}},
      {"Space", {{32, 57}}},
      {"F1", {{0, 59}}},
      {"F10", {{0, 68}}},
      {"Shift+F1", {{0, 84}}},
      {"Ctrl+F6", {{0, 99}}},
      {"Alt+F10", {{0, 113}}},
      {"Alt+A", {{0, 30}}},
      {"Alt+H", {{0, 35}}},
      {"Alt+Z", {{0, 44}}},
      {"Ctrl+Left", {{0, 115}}},
      {"Ctrl+Right", {{0, 116}}},
      {"Ctrl+Home", {{0, 119}}},
      {"Ctrl+End", {{0, 117}}},
      {"Ctrl+PgDn", {{0, 118}}},
      {"20", {{20, 0}}},  // Ctrl+T and Ctrl+Y need no names: their character codes serve
      {"25", {{25, 0}}},
      {"0", {{0, 0}}},
      {"255", {{255, 0}}},
      {"\"J\u00fc\"", {{'J', 0}, {129, 0}}},
      {"  # comment", {}},
      {"", {}},
      {"@10:00:00.00 Esc", {{27, 1}}},
      {"256", {}, false},
      {"F11", {}, false},
      {"F99999999999", {}, false},
      {"Ctrl+T", {}, false},
      {"@10:00:00.00", {}, false},
      {"@10:00 Esc", {}, false},
  };
  for (const Case& c : cases) {
    std::string error;
    std::vector<plat::ScriptKey> keys;
    bool ok = plat::parseScriptLine(c.line, error, keys);
    EXPECT_EQ(ok, c.ok) << c.line << ": " << error;
    if (!ok) {
      EXPECT_FALSE(error.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(keys.size(), c.keys.size()) << c.line;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].key.ch, c.keys[i].ch) << c.line;
      EXPECT_EQ(keys[i].key.scan, c.keys[i].scan) << c.line;
    }
  }
  std::string error;
  std::vector<plat::ScriptKey> timed;
  ASSERT_TRUE(plat::parseScriptLine("@10:00:01.50 Enter", error, timed));
  EXPECT_EQ(timed[0].availableAtMicros, int64_t{36001} * 1000000 + 500000);
}

// Timed keys form a sequence from the start: a time earlier than the previous one's (or
// than the start, for the first) is on the next day; an equal time is the same moment.
TEST(KeyScript, TimedKeysFormASequenceAcrossMidnight) {
  constexpr int64_t s = 1000000, day = plat::kMicrosPerDay;
  auto at = [](int h, int m, int sec) { return plat::microsSinceMidnight(h, m, sec, 0); };
  std::vector<plat::ScriptKey> keys = {
      {{13, 0}, -1},
      {{'1', 0}, at(23, 59, 30)},
      {{'2', 0}, at(0, 0, 10)},
      {{'3', 0}, at(0, 0, 10)},
      {{'4', 0}, at(0, 0, 5)},
      {{'5', 0}, at(23, 0, 0)},
      {{13, 0}, -1},
      {{'6', 0}, at(8, 0, 0)},
  };
  plat::sequenceTimedKeys(keys, at(23, 59, 0));
  const std::vector<int64_t> expected = {-1,           at(23, 59, 30),       day + 10 * s,
                                         day + 10 * s, 2 * day + 5 * s,      2 * day + at(23, 0, 0),
                                         -1,           3 * day + at(8, 0, 0)};
  ASSERT_EQ(keys.size(), expected.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(keys[i].availableAtMicros, expected[i]) << "key " << i;
}

}  // namespace
