// The base layer of the library: key codes, colours, frames, centring, the menu, and the
// text, number, time and date helpers.
#include <gtest/gtest.h>

#include "console_fixture.h"

using namespace textuitest;

TEST(KeyCodes, TableOfPairs) {
  struct Case {
    uint8_t ch, scan;
    KeyCode code;
  };
  const Case cases[] = {
      {27, 1, 164},  // Esc
      {13, 28, 13},  {8, 14, 8},    {9, 15, 9},    {'a', 30, 'a'},
      {225, 0, 225},                               // ß is an ordinary character
      {129, 0, 129},                               // ü
      {0, 16, 209},  {0, 25, 200},                 // Alt+Q .. Alt+P
      {0, 30, 199},  {0, 35, 194},  {0, 38, 191},  // Alt+A, Alt+H, Alt+L
      {0, 44, 190},  {0, 50, 184},                 // Alt+Z .. Alt+M
      {0, 59, 250},  {0, 68, 241},                 // F1, F10
      {0, 71, 173},  {0, 72, 161},  {0, 73, 172},  {0, 75, 158},
      {0, 77, 159},  {0, 79, 171},  {0, 80, 160},  {0, 81, 170},
      {0, 82, 163},  {0, 83, 162},  {0, 84, 240},  {0, 93, 231},  // Shift+F1 .. F10
      {0, 94, 230},  {0, 98, 226},                                // Ctrl+F1 .. F5
      {0, 99, 224},                                               // Ctrl+F6 skips 225
      {0, 100, 223}, {0, 103, 220}, {0, 104, 219}, {0, 113, 210},
      {0, 114, 165}, {0, 115, 169}, {0, 116, 168}, {0, 117, 167},
      {0, 118, 166}, {0, 119, 157}, {0, 120, 183}, {0, 129, 174},
      {0, 15, 0},  // Shift+Tab is not in the table
      {0, 130, 0},   {0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keyCodeOf({c.ch, c.scan}), c.code) << "pair " << int(c.ch) << "," << int(c.scan);
}

TEST_F(Console, SetColoursCorrections) {
  struct Case {
    int fg, bg;
    bool mono;
    int wantFg, wantBg;
  };
  const Case cases[] = {
      {14, 1, false, 14, 1}, {7, 7, false, 15, 0},  {20, 9, false, 15, 0}, {16, 1, false, 15, 1},
      {3, 11, false, 3, 0},  {-1, 2, false, 15, 2}, {14, 1, true, 15, 0},  {0, 7, true, 15, 0},
  };
  for (const Case& c : cases) {
    plat::setMonochromeDisplay(c.mono);
    setColours(c.fg, c.bg, false);
    ColourPair p = normalColours();
    EXPECT_EQ(p.foreground, c.wantFg) << c.fg << " on " << c.bg << (c.mono ? " mono" : "");
    EXPECT_EQ(p.background, c.wantBg) << c.fg << " on " << c.bg << (c.mono ? " mono" : "");
    EXPECT_EQ(plat::textAttribute(), c.wantBg << 4 | c.wantFg);
  }
  plat::setMonochromeDisplay(false);
  setColours(14, 1, false);
  inverseOn();
  EXPECT_EQ(plat::textAttribute(), 0x61);  // blue on brown (14 mod 8 = 6)
  inverseOff();
  blinkOn();
  EXPECT_EQ(plat::textAttribute(), 0x9e);
  blinkOff();
  setColoursTemporarily(14, 0, false);
  restoreColours(false);
  EXPECT_EQ(plat::textAttribute(), 0x1e);
}

TEST_F(Console, DrawFrameTitleRule) {
  // (1,1)-(10,3): a title may have 7 characters; it starts at 1 + 4 - 3 = 2.
  clearWindow();
  drawFrame(1, 1, 10, 3, kFrameSingle, false, "ABCDEFG", "");
  const auto& s = plat::displayMemory();
  EXPECT_EQ(cellsOf(s, 1, 1, 10), "┌ABCDEFG─┐");
  EXPECT_EQ(cellsOf(s, 2, 1, 10), "│        │");
  EXPECT_EQ(cellsOf(s, 3, 1, 10), "└────────┘");
  clearWindow();
  drawFrame(1, 1, 10, 3, kFrameDouble, false, "ABCDEFGH", "xy");
  EXPECT_EQ(cellsOf(s, 1, 1, 10), "╔════════╗");
  EXPECT_EQ(cellsOf(s, 3, 1, 10), "╚══xy════╝");
  clearWindow();
  drawFrame(1, 1, 4, 3, kFrameHalfBlocks, false, "", "");
  EXPECT_EQ(cellsOf(s, 1, 1, 4), "▄▄▄▄");
  EXPECT_EQ(cellsOf(s, 2, 1, 4), "▌  ▐");
  EXPECT_EQ(cellsOf(s, 3, 1, 4), "▀▀▀▀");
}

TEST_F(Console, WriteCentredColumns) {
  struct Case {
    int x1, x2, length, column;
  };
  const Case cases[] = {{1, 79, 10, 35}, {1, 79, 9, 35},  {1, 79, 79, 1},
                        {1, 80, 10, 35}, {11, 20, 4, 13}, {1, 79, 1, 39}};
  for (const Case& c : cases) {
    clearWindow();
    writeCentred(c.x1, c.x2, 5, std::string(c.length, 'x'), false, false);
    std::string r = rowOf(plat::displayMemory(), 5);
    EXPECT_EQ(static_cast<int>(r.find('x')) + 1, c.column)
        << c.x1 << ".." << c.x2 << " length " << c.length;
  }
  clearWindow();
  setColours(14, 1, false);
  writeCentred(1, 79, 2, "ab", true, false);
  EXPECT_EQ(plat::displayMemory().attrAt(39, 2), 0x61);
  EXPECT_EQ(plat::textAttribute(), 0x1e);
}

namespace {
MenuEntries threeEntries() {
  MenuEntries e;
  e[1] = {"Eins", 10, 5, "Erster Eintrag"};
  e[2] = {"Zwei", 10, 6, ""};
  e[3] = {"Drei", 10, 7, "Dritter"};
  return e;
}
}  // namespace

TEST_F(Console, MenuKeys) {
  struct Case {
    std::vector<std::string> keys;
    int count, initial;
    bool horizontal;
    int result;
  };
  const Case cases[] = {
      {{"Enter"}, 3, 0, false, 1},
      {{"Up", "Enter"}, 3, 1, false, 3},           // wraps to the last entry
      {{"End", "Down", "Enter"}, 3, 1, false, 1},  // and back to the first
      {{"Down", "Down", "Home", "Enter"}, 3, 1, false, 1},
      {{"End", "Enter"}, 3, 2, false, 3},
      {{"Left", "Right", "\"x\"", "F1", "Enter"}, 3, 2, false, 2},
      {{"Right", "Enter"}, 3, 1, true, 2},
      {{"Down", "Left", "Enter"}, 3, 1, true, 3},
      {{"Up", "Down", "Home", "End", "Enter"}, 1, 1, false, 1},
      {{"Esc"}, 3, 3, false, 0},
      {{"Enter"}, 3, 7, false, 1},  // an initial entry above count starts at 1
  };
  for (const Case& c : cases) {
    clearWindow();
    press(c.keys);
    EXPECT_EQ(runMenu(threeEntries(), c.count, c.initial, c.horizontal), c.result)
        << ::testing::PrintToString(c.keys);
    EXPECT_TRUE(allKeysUsed());
  }
}

TEST_F(Console, MenuEscLeavesEntryInverseAndDescriptionRow) {
  setColours(14, 1, true);
  press({"Down", "Down", "Esc"});
  ASSERT_EQ(runMenu(threeEntries(), 3, 1, false), 0);
  const auto& s = plat::displayMemory();
  EXPECT_EQ(s.attrAt(10, 7), 0x61);  // "Drei" stays highlighted
  EXPECT_EQ(s.attrAt(10, 5), 0x1e);
  ASSERT_EQ(keys.screens.size(), 3u);
  // Entry 1: its 14-character description centred from column 33 in yellow.
  EXPECT_EQ(rowOf(keys.screens[0], 25).find("Erster Eintrag"), 32u);
  EXPECT_EQ(keys.screens[0].attrAt(33, 25), 0x1e);
  // Entry 2 has none: row 25 is left as the previous entry cleared it.
  EXPECT_EQ(rowOf(keys.screens[1], 25).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(rowOf(keys.screens[2], 25).find("Dritter"), 35u);
  // After Esc on an entry with a description the row is cleared.
  EXPECT_EQ(rowOf(s, 25).find_first_not_of(' '), std::string::npos);
  // The caller's table is untouched and cursorVisible restored.
  EXPECT_EQ(cursorVisible, 1);
}

TEST(Helpers, FormatTimeAndDate) {
  struct TimeCase {
    int h, m, s, hs;
    bool withSeconds, withHundredths;
    const char* text;
  };
  const TimeCase times[] = {
      {7, 5, 0, 0, true, false, "07:05:00"},   {13, 2, 9, 45, true, true, "13:02:09:45"},
      {24, 0, 0, 0, true, false, "00:00:00"},  {23, 59, 59, 99, false, true, "23:59"},
      {10, 60, 0, 0, true, false, "00:00:00"}, {10, 5, 0, 100, true, false, "00:00:00"},
      {0, 0, 0, 0, false, false, "00:00"},
  };
  for (const auto& c : times)
    EXPECT_EQ(formatTime(c.h, c.m, c.s, c.hs, c.withSeconds, c.withHundredths), c.text);
  struct DateCase {
    int d, m, y;
    const char* text;
  };
  const DateCase dates[] = {{5, 3, 1994, "05.03.1994"},  {31, 4, 1994, "31.04.1994"},
                            {31, 2, 1994, "31.02.1994"}, {29, 2, 1899, "00.00.0000"},
                            {1, 1, 2100, "00.00.0000"},  {0, 1, 1994, "00.00.0000"},
                            {1, 13, 1994, "00.00.0000"}};
  for (const auto& c : dates) EXPECT_EQ(formatDate(c.d, c.m, c.y), c.text);
}

TEST(Helpers, ParseNumbers) {
  struct IntCase {
    const char* text;
    int value, status;
  };
  const IntCase ints[] = {{"1 234", 1234, 0}, {"-32768", -32768, 0}, {"32767", 32767, 0},
                          {"32768", 0, 20},   {"12,5", 0, 20},       {"12.0", 0, 20},
                          {"", 0, 20},        {"   ", 0, 20},        {"1E3", 1000, 0},
                          {"12a", 0, 20},     {" -7 ", -7, 0}};
  for (const auto& c : ints) {
    conversionStatus = 99;
    EXPECT_EQ(parseInteger(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(takeConversionStatus(), c.status) << '"' << c.text << '"';
    EXPECT_EQ(takeConversionStatus(), 0);
  }
  struct RealCase {
    const char* text;
    double value;
    int status;
  };
  const RealCase reals[] = {{" 3,25 ", 3.25, 0}, {"3.5", 3.5, 0},   {"3,2,5", 0, 21},
                            {"", 0, 21},         {"-1e2", -100, 0}, {"abc", 0, 21},
                            {"1 0,5", 10.5, 0},  {"inf", 0, 21}};
  for (const auto& c : reals) {
    EXPECT_DOUBLE_EQ(parseReal(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(takeConversionStatus(), c.status) << '"' << c.text << '"';
  }
}

TEST(Helpers, TextsAndCase) {
  EXPECT_EQ(stripSpaces("   "), "");
  EXPECT_EQ(takeConversionStatus(), 0);
  EXPECT_EQ(stripSpaces(""), "");
  EXPECT_EQ(takeConversionStatus(), 10);
  EXPECT_EQ(stripSpaces(" a b "), "ab");
  EXPECT_EQ(trimRight("  A B  "), "  A B");
  EXPECT_EQ(trimRight("  "), "");
  EXPECT_EQ(trimRight(""), "");
  EXPECT_EQ(takeConversionStatus(), 10);
  EXPECT_EQ(realToText(25, 3, 0), " 25");
  EXPECT_EQ(realToText(5, 2, 0), " 5");
  EXPECT_EQ(realToText(3.14159, 6, 2), "  3.14");
  EXPECT_TRUE(inRange(-5, 5, 5));
  EXPECT_FALSE(inRange(-5, 5, 6));
  EXPECT_TRUE(realInRange(0.5, 1.5, 1.5));
  EXPECT_FALSE(realInRange(0.5, 1.5, 0.4));
  const std::pair<char, char> cases[] = {{'\x81', '\x9a'}, {'\x84', '\x8e'}, {'\x94', '\x99'},
                                         {'a', 'A'},       {'z', 'Z'},       {'\xe1', '\xe1'},
                                         {'1', '1'},       {'J', 'J'}};
  for (auto [in, out] : cases) EXPECT_EQ(upcaseGerman(in), out) << int(in);
}
