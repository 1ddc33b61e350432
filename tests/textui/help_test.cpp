// The help file reader: topic lookup, the window it opens, and its error boxes.
#include <gtest/gtest.h>

#include "console_fixture.h"
#include "tests/support/zvtest.h"

using namespace textuitest;

namespace {

std::vector<std::string> topic(const std::string& name, int lines,
                               const std::string& numbers = "10 5 60 20",
                               const std::string& title = " Titel ",
                               const std::string& footer = " Fuss ") {
  std::vector<std::string> t = {"#" + name, numbers, title, footer};
  for (int k = 1; k <= lines; ++k) t.push_back("Zeile " + std::to_string(k));
  t.push_back("#end");
  return t;
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all = {"Kommentar vor den Themen"};
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

class Help : public Console {
 protected:
  zvtest::TempDir t;
  void helpFile(const std::vector<std::string>& lines) {
    zvtest::writeFile(t.file("SysHelp.Hlp"), zvtest::crlfLines(lines));
    useHelpFile(t.file("SysHelp.Hlp"));
  }
  // Brackets one topic as a caller does; the keys close the boxes or the window.
  bool show(const std::string& name, const std::vector<std::string>& script) {
    press(script);
    beginHelp();
    bool shown = showHelpTopic(name);
    if (shown) readKeysUntil(kKeyEsc);
    endHelp();
    EXPECT_TRUE(allKeysUsed()) << name;
    return shown;
  }
  bool boxSays(std::size_t screen, const std::string& message) const {
    return screen < keys.screens.size() &&
           rowOf(keys.screens[screen], 24).find(message) != std::string::npos;
  }
};

TEST_F(Help, TwentyTwoLinesShownTwentyThreeNotFound) {
  // 23 rows inside the window 1 1 79 25: room for all 22 lines.
  helpFile(join({topic("Lang", 23, "1 1 79 25"), topic("Genau", 22, "1 1 79 25")}));
  busyScreen(14, 1);
  UiState before = captureState();
  EXPECT_TRUE(show("Genau", {"Esc"}));
  expectSameState(before, captureState(), "help");
  const plat::ScreenImage& s = keys.screens[0];
  EXPECT_EQ(cellsOf(s, 1, 1, 1), "╔");
  EXPECT_EQ(cellsOf(s, 25, 79, 79), "╝");
  EXPECT_EQ(cellsOf(s, 2, 2, 8), "Zeile 1");
  EXPECT_EQ(cellsOf(s, 23, 2, 9), "Zeile 22");
  EXPECT_EQ(cellsOf(s, 24, 2, 9), "        ");
  EXPECT_NE(rowOf(s, 1).find(" Titel "), std::string::npos);
  EXPECT_NE(rowOf(s, 25).find(" Fuss "), std::string::npos);
  // Title drawn: the lines take the program's normal foreground on blue; the frame white.
  EXPECT_EQ(s.attrAt(2, 2), 0x1e);
  EXPECT_EQ(s.attrAt(1, 1), 0x1f);

  EXPECT_FALSE(show("Lang", {"Enter", "Esc"}));
  EXPECT_TRUE(boxSays(0, "Hilfetext nicht gefunden!"));
}

TEST_F(Help, NumberLineWithAWordSearchesOn) {
  helpFile(join({topic("Thema", 3, "10 fuenf 60 20"), topic("Thema", 2, "20 6 50 12")}));
  EXPECT_TRUE(show("Thema", {"Esc", "Esc"}));
  EXPECT_TRUE(boxSays(0, "Falsche Fensterparameter!"));
  EXPECT_EQ(cellsOf(keys.screens[1], 7, 21, 27), "Zeile 1");
  EXPECT_EQ(cellsOf(keys.screens[1], 6, 20, 20), "╔");
  // Alone, the broken topic is then not found at all.
  helpFile(join({topic("Thema", 3, "10 5 x 20")}));
  EXPECT_FALSE(show("Thema", {"Esc", "Esc"}));
  EXPECT_TRUE(boxSays(0, "Falsche Fensterparameter!"));
  EXPECT_TRUE(boxSays(1, "Hilfetext nicht gefunden!"));
}

TEST_F(Help, WindowOffTheScreenIsRefusedLikeABadNumber) {
  const char* windows[] = {"8 3 72 2147483647", "1 1 2000000000 25", "8 -2147483648 72 21",
                           "0 1 80 25",         "1 1 81 25",         "1 1 80 26",
                           "30 10 20 20",       "10 10 11 20",       "1 1 99999999999999999999 25"};
  for (const char* w : windows) {
    helpFile(join({topic("Thema", 2, w), topic("Thema", 2, "20 6 50 12")}));
    EXPECT_TRUE(show("Thema", {"Esc", "Esc"})) << w;
    EXPECT_TRUE(boxSays(0, "Falsche Fensterparameter!")) << w;
    // The search went on to the good copy.
    EXPECT_EQ(cellsOf(keys.screens[1], 6, 20, 20), "╔") << w;
  }
  // The whole screen is still a window.
  helpFile(join({topic("Thema", 2, "1 1 80 25")}));
  EXPECT_TRUE(show("Thema", {"Esc"}));
  EXPECT_EQ(cellsOf(keys.screens[0], 1, 1, 1), "╔");
  EXPECT_EQ(cellsOf(keys.screens[0], 25, 80, 80), "╝");
}

TEST_F(Console, WindowFunctionsLeaveRectanglesOffTheScreenAlone) {
  const plat::ScreenImage before = plat::displayMemory();
  const int bad[][4] = {{8, 3, 72, INT32_MAX},
                        {1, 1, INT32_MAX, 25},
                        {8, INT32_MIN, 72, 21},
                        {INT32_MIN, 1, INT32_MAX, 25},
                        {50, 5, 10, 20}};
  for (const auto& r : bad) {
    openWindow(25, r[0], r[1], r[2], r[3], 2, 15, 1, "Titel", "Fuss");
    drawFrame(r[0], r[1], r[2], r[3], kFrameDouble, true, "Titel", "Fuss");
    EXPECT_FALSE(setWindow(r[0], r[1], r[2], r[3]));
  }
  writeCentred(INT32_MIN, INT32_MAX, 5, "Mitte", false, false);
  writeCentred(INT32_MAX, INT32_MIN, 5, "Mitte", false, false);
  writeCharColumn(5, INT32_MAX, INT32_MAX, 'x');
  writeCharColumn(5, INT32_MIN, INT32_MAX, 'x');
  EXPECT_EQ(text(plat::displayMemory()), text(before));
  EXPECT_EQ(getWindow().x2, 80);
  EXPECT_EQ(getWindow().y2, 25);
}

TEST_F(Help, TopicLineMustMatchExactly) {
  helpFile(join({topic("hilfeeingabefeld", 1), topic("HilfeEingabefeld ", 1),
                 topic("HilfeEingabefeldX", 1)}));
  EXPECT_FALSE(show("HilfeEingabefeld", {"Esc"}));
  EXPECT_TRUE(boxSays(0, "Hilfetext nicht gefunden!"));
  EXPECT_TRUE(show("HilfeEingabefeld ", {"Esc"}));
  EXPECT_EQ(screenStackDepth(), 1);
}

TEST_F(Help, ALaterGoodCopyFollowsAnOverlongOne) {
  helpFile(join({topic("Doppelt", 23, "1 1 80 25"), topic("Doppelt", 1)}));
  EXPECT_TRUE(show("Doppelt", {"Esc"}));
  EXPECT_EQ(cellsOf(keys.screens[0], 6, 11, 17), "Zeile 1");
}

TEST_F(Help, LongLinesFillTheInsideWithoutWrappingOrScrolling) {
  // Inside columns 11..19, rows 6..7: every line is cut to nine characters, the last row
  // too, and the frame stays where it is.
  helpFile({"#Eng", "10 5 20 8", "", "", "123456789AB", "abcdefghiJK", "#end"});
  EXPECT_TRUE(show("Eng", {"Esc"}));
  const plat::ScreenImage& s = keys.screens[0];
  EXPECT_EQ(cellsOf(s, 5, 10, 20), "╔═════════╗");
  EXPECT_EQ(cellsOf(s, 6, 10, 20), "║123456789║");
  EXPECT_EQ(cellsOf(s, 7, 10, 20), "║abcdefghi║");
  EXPECT_EQ(cellsOf(s, 8, 10, 20), "╚═════════╝");
}

TEST_F(Help, WithoutTitleTheLinesAreWhite) {
  helpFile(join({topic("Leer", 1, "10 5 60 20", "", "")}));
  setColours(14, 1, false);
  EXPECT_TRUE(show("Leer", {"Esc"}));
  EXPECT_EQ(keys.screens[0].attrAt(11, 6), 0x1f);
}

TEST_F(Help, MissingFile) {
  useHelpFile(t.file("fehlt.hlp"));
  EXPECT_FALSE(show("HilfeEingabefeld", {"Enter", "Esc"}));
  EXPECT_TRUE(boxSays(0, "Hilfesystem nicht initialisiert!"));
}

TEST_F(Help, SuiteHelpFileIsCp437WithCrLf) {
  std::string bytes = zvtest::readFile(std::string(ZV_TEST_SOURCE_DIR) + "/data/SysHelp.Hlp");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find("\xc3"), std::string::npos) << "UTF-8 bytes in the help file";
  EXPECT_NE(bytes.find("n\x84"
                       "chsten"),
            std::string::npos)
      << "ä as CP437 132";
  std::size_t lf = 0, crlf = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') {
      ++lf;
      if (i > 0 && bytes[i - 1] == '\r') ++crlf;
    }
  EXPECT_EQ(lf, crlf);
  // The input-field topic leaves column 3 of its rows 2..5 free for the arrows.
  EXPECT_TRUE(show("HilfeEingabefeld", {"Esc"}));
  for (int row = 2; row <= 5; ++row)
    EXPECT_EQ(cellsOf(keys.screens[0], 3 + row, 11, 11), " ") << row;
}
