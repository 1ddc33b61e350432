// Error box, note box and J/N queries; the screen stack under them.
#include <gtest/gtest.h>

#include <functional>

#include "console_fixture.h"

using namespace textuitest;

namespace {
// Columns where row 23's box frame begins and ends.
std::pair<int, int> frameColumns(const plat::ScreenImage& s, int y, uint8_t left, uint8_t right) {
  int a = 0, b = 0;
  for (int x = 1; x <= 80; ++x) {
    if (a == 0 && s.charAt(x, y) == left) a = x;
    if (s.charAt(x, y) == right) b = x;
  }
  return {a, b};
}
}  // namespace

TEST_F(Console, ErrorBoxGeometryColoursAndRestore) {
  struct Case {
    std::string message;
    int left, right;
  };
  const Case cases[] = {
      {"", 32, 48},
      {"kurz", 32, 48},
      {std::string(11, 'm'), 32, 48},
      {std::string(12, 'm'), 32, 48},  // w = 17 as well: 40 -/+ 8
      {std::string(20, 'm'), 28, 52},
      {std::string(74, 'm'), 1, 79},
  };
  for (const Case& c : cases) {
    busyScreen(14, 1);
    UiState before = captureState();
    int tones = plat::toneCount();
    press({"Enter", "\"x\"", "Esc"});
    errorBox(c.message);
    EXPECT_TRUE(allKeysUsed()) << "only Esc closes the box";
    EXPECT_EQ(plat::toneCount() - tones, 1);
    expectSameState(before, captureState(), "error box \"" + c.message + "\"");

    const plat::ScreenImage& shown = keys.screens[0];
    EXPECT_EQ(frameColumns(shown, 23, 0xDA, 0xBF), std::make_pair(c.left, c.right)) << c.message;
    EXPECT_EQ(frameColumns(shown, 25, 0xC0, 0xD9), std::make_pair(c.left, c.right)) << c.message;
    EXPECT_EQ(shown.charAt(c.left, 24), 0xB3);
    EXPECT_EQ(shown.charAt(c.right, 24), 0xB3);
    EXPECT_NE(rowOf(shown, 23).find(">> Fehler <<"), std::string::npos);
    // Frame and title white on red, the message in the program's yellow on red.
    EXPECT_EQ(shown.attrAt(c.left, 23), 0x4f);
    int title = findColumn(shown, 23, ">> Fehler <<");
    EXPECT_GT(title, 0);
    EXPECT_EQ(shown.attrAt(title, 23), 0x4f);
    EXPECT_EQ(shown.attrAt(c.left + 1, 24), 0x4e);
    if (!c.message.empty()) {
      EXPECT_NE(rowOf(shown, 24).find(c.message), std::string::npos);
    }
  }
  // A longer message is cut to the 74 characters of the widest box, not drawn off screen.
  busyScreen(14, 1);
  UiState before = captureState();
  press({"Esc"});
  errorBox(std::string(74, 'm') + "abcde");
  expectSameState(before, captureState(), "error box of 79 characters");
  const plat::ScreenImage& shown = keys.screens[0];
  EXPECT_EQ(frameColumns(shown, 23, 0xDA, 0xBF), std::make_pair(1, 79));
  EXPECT_EQ(cellsOf(shown, 24, 1, 80),
            "│ " + std::string(74, 'm') + "  │" + cellsOf(before.screen, 24, 80, 80));
}

TEST_F(Console, ErrorBoxBeepsEvenWhenSoundIsOff) {
  soundEnabled = false;
  int tones = plat::toneCount();
  press({"Esc"});
  errorBox("Fehler");
  EXPECT_EQ(plat::toneCount() - tones, 1);
  press({"Esc"});
  noteBox(10, 5, "T", "Hinweis");
  press({"\"j\""});
  askYesNo(10, 5, "", "Frage");
  EXPECT_EQ(plat::toneCount() - tones, 1) << "note box and query are silent";
  soundEnabled = true;
  press({"Esc"});
  noteBox(10, 5, "T", "Hinweis");
  EXPECT_EQ(plat::toneCount() - tones, 2);
}

TEST_F(Console, NoteBoxGeometry) {
  busyScreen(15, 1);
  UiState before = captureState();
  press({"Enter", "Esc"});
  noteBox(10, 6, ">> Hinweis <<", "Keine Daten");  // title 13 > message 11: w = 18
  expectSameState(before, captureState(), "note box");
  const plat::ScreenImage& s = keys.screens[0];
  EXPECT_EQ(cellsOf(s, 6, 10, 10), "┌");
  EXPECT_EQ(cellsOf(s, 6, 29, 29), "┐");
  EXPECT_EQ(cellsOf(s, 8, 10, 10), "└");
  EXPECT_EQ(cellsOf(s, 8, 29, 29), "┘");
  EXPECT_EQ(s.attrAt(10, 6), 0x1f);
  // Centred between the inner columns 11..28: 11 + trunc(8.5 - 5.5) = 14.
  EXPECT_EQ(cellsOf(s, 7, 14, 24), "Keine Daten");
}

// Boxes that only Esc closes say so on row 25 where the row is free, beside a box standing
// on it (the short form where the long one does not fit), and never over the caller's text.
TEST_F(Console, EscOnlyBoxesHintOnAFreeRow25) {
  const std::string tastKbd = "Datei tast.kbd existiert nicht -Standarttastaturbelegung-";
  struct Case {
    const char* what;
    std::function<void()> box;
    std::string row25;  // the caller's text on row 25, from column 1
    int column;         // of the hint, 0 for none
    std::string hint;
  };
  const Case cases[] = {
      {"short error box", [] { errorBox("Fehler"); }, "", 50, "Weiter mit [Esc]"},
      {"tast.kbd error box", [&] { errorBox(tastKbd); }, "", 73, "[Esc]"},
      {"widest error box", [] { errorBox(std::string(74, 'm')); }, "", 0, ""},
      {"note box above row 25", [] { noteBox(23, 11, ">> Hinweis <<", "Keine Einträge"); }, "", 32,
       "Weiter mit [Esc]"},
      {"note box on row 25", [] { noteBox(10, 23, "Titel", "Hinweis"); }, "", 25,
       "Weiter mit [Esc]"},
      {"a box that says so itself", [] { noteBox(10, 23, "Titel", "Weiter mit [Esc]"); }, "", 0,
       ""},
      {"text right of the box", [] { errorBox("Fehler"); }, std::string(59, ' ') + "Text", 15,
       "Weiter mit [Esc]"},
      {"row 25 full", [] { errorBox("Fehler"); }, std::string(80, 'x'), 0, ""},
  };
  for (const Case& c : cases) {
    setColours(15, 1, true);
    if (!c.row25.empty()) writeAt(1, 25, c.row25);
    UiState before = captureState();
    press({"Esc"});
    c.box();
    expectSameState(before, captureState(), c.what);
    const plat::ScreenImage& shown = keys.screens.back();
    if (c.column == 0) {
      EXPECT_EQ(rowOf(shown, 25).find("[Esc]"), std::string::npos) << c.what << "\n" << text(shown);
      continue;
    }
    EXPECT_EQ(findColumn(shown, 25, c.hint), c.column) << c.what << "\n" << text(shown);
    EXPECT_EQ(shown.attrAt(c.column, 25), 0x10 | hintColour) << c.what;  // on the blue
  }
}

TEST_F(Console, YesNoAnswers) {
  struct Case {
    std::vector<std::string> keys;
    bool answer;
  };
  const Case cases[] = {
      {{"\"j\""}, true},
      {{"\"J\""}, true},
      {{"\"n\""}, false},
      {{"\"N\""}, false},
      {{"Esc", "Enter", "\"y\"", "F1", "Space", "\"J\""}, true},
      {{"Esc", "\"n\""}, false},
  };
  for (const Case& c : cases) {
    busyScreen();
    UiState before = captureState();
    press(c.keys);
    EXPECT_EQ(askYesNo(16, 23, "", "Datei bereits vorhanden. Überschreiben"_cp), c.answer)
        << ::testing::PrintToString(c.keys);
    EXPECT_TRUE(allKeysUsed());
    expectSameState(before, captureState(), "query");
  }
  // The shown question carries the suffix; the box is green, 16..16+45+1.
  const plat::ScreenImage& s = keys.screens[0];
  EXPECT_NE(rowOf(s, 24).find("Datei bereits vorhanden. Überschreiben (J/N)?"), std::string::npos);
  EXPECT_EQ(cellsOf(s, 23, 16, 16), "┌");
  EXPECT_EQ(cellsOf(s, 23, 16 + 45 + 6, 16 + 45 + 6), "┐");
  EXPECT_EQ(s.attrAt(16, 23), 0x2f);
}

TEST_F(Console, ColouredQueryUsesTheCallersColours) {
  busyScreen(15, 1);
  UiState before = captureState();
  press({"\"x\"", "\"N\""});
  EXPECT_FALSE(askYesNoColoured(5, 5, 14, 5, "Titel", "Weiter"));
  expectSameState(before, captureState(), "coloured query");
  EXPECT_EQ(keys.screens[0].attrAt(5, 5), 0x5e);
}

TEST_F(Console, HiddenCursorStaysHidden) {
  hideCursor();
  press({"Esc"});
  errorBox("x");
  EXPECT_EQ(cursorVisible, 0);
  EXPECT_FALSE(plat::cursorShown());
  showCursor();
  press({"Esc"});
  errorBox("x");
  EXPECT_EQ(cursorVisible, 1);
  EXPECT_TRUE(plat::cursorShown());
}

TEST_F(Console, ScreenStackRestoresInReverseOrder) {
  ASSERT_EQ(screenStackDepth(), 1);  // the start-up level
  busyScreen();
  plat::ScreenImage first = plat::displayMemory();
  int cx = plat::whereX(), cy = plat::whereY();
  pushScreen();
  writeAt(1, 1, "zweite Ebene");
  gotoXY(2, 2);
  plat::ScreenImage second = plat::displayMemory();
  pushScreen();
  clearWindow();
  EXPECT_EQ(screenStackDepth(), 3);
  popScreen();
  EXPECT_TRUE(plat::displayMemory().bytes == second.bytes);
  EXPECT_EQ(plat::whereX(), 2);
  popScreen();
  EXPECT_TRUE(plat::displayMemory().bytes == first.bytes);
  EXPECT_EQ(plat::whereX(), cx);
  EXPECT_EQ(plat::whereY(), cy);
  // Down to an empty stack; one more pop changes nothing.
  popScreen();
  EXPECT_EQ(screenStackDepth(), 0);
  writeAt(1, 1, "leer");
  plat::ScreenImage now = plat::displayMemory();
  popScreen();
  EXPECT_EQ(screenStackDepth(), 0);
  EXPECT_TRUE(plat::displayMemory().bytes == now.bytes);
}
