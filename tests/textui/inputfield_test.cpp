// The line editor: field types and their checks, the key classes, stayWhenFull, inverse
// fields, hints, the input-field help, and the framed input box.
#include <gtest/gtest.h>

#include "console_fixture.h"

using namespace textuitest;

namespace {

struct FieldRun {
  Text result;
  KeyCode endKey = 0;
  int refusals = 0;  // beeps while the field ran
};

}  // namespace

class Field : public Console {
 protected:
  FieldRun run(FieldType type, int length, const std::vector<std::string>& script,
               std::string_view initial = "", bool stayWhenFull = true,
               bool cursorAtStart = false) {
    press(script);
    FieldRun r;
    int tones = plat::toneCount();
    inputField(r.result, 5, 10, length, type, cursorAtStart, false, stayWhenFull, "Wert:", initial,
               "", r.endKey);
    r.refusals = plat::toneCount() - tones;
    EXPECT_TRUE(allKeysUsed()) << ::testing::PrintToString(script);
    return r;
  }
};

TEST_F(Field, TypesAcceptAndRefuse) {
  struct Case {
    FieldType type;
    std::vector<std::string> keys;
    std::string result;
    int refusals;
  };
  const Case cases[] = {
      {kFieldDate, {"\"05-03-1994\"", "Enter"}, "05.03.1994", 0},
      {kFieldDate, {"\"5.3.1994\"", "Enter", "25", "\"05.03.1994\"", "Enter"}, "05.03.1994", 1},
      {kFieldDate, {"\"31.02.1994\"", "Enter"}, "31.02.1994", 0},
      {kFieldDate, {"\"00.00.0000\"", "Enter", "Home", "\"01.01.2000\"", "Enter"}, "01.01.2000", 1},
      {kFieldDate, {"\"32.01.1994\"", "Esc", "Home", "\"1\"", "Esc"}, "12.01.1994", 1},
      {kFieldTime, {"\"00:00:00\"", "Enter", "Home", "\"23:59:59\"", "Enter"}, "23:59:59", 1},
      {kFieldTime, {"\"24:00:00\"", "Enter", "Home", "\"07 05 03\"", "Enter"}, "07:05:03", 1},
      {kFieldTime, {"\"9:30\"", "Enter", "25", "\"09-30-00\"", "Enter"}, "09:30:00", 1},
      {kFieldYesNo, {"Enter", "\"x\"", "Enter", "Backspace", "\"j\"", "Enter"}, "J", 2},
      {kFieldYesNo, {"\"n\"", "Up"}, "N", 0},
      {kFieldInteger, {"\"12,5\"", "Enter", "25", "\"-32768\"", "Enter"}, "-32768", 1},
      {kFieldInteger, {"\"32768\"", "Enter", "Backspace", "Enter"}, "3276", 1},
      {kFieldReal, {"\"3,5\"", "Enter"}, "3,5", 0},
      {kFieldReal, {"\"3,2,5\"", "Enter", "25", "\"1e3\"", "Enter"}, "1e3", 1},
      {kFieldText, {"Enter"}, "", 0},
      {9, {"\"frei\"", "Enter"}, "frei", 0},  // an unknown type is text
  };
  for (const Case& c : cases) {
    FieldRun r = run(c.type, 12, c.keys);
    EXPECT_EQ(r.result, c.result) << int(c.type) << " " << ::testing::PrintToString(c.keys);
    EXPECT_EQ(r.refusals, c.refusals) << int(c.type) << " " << ::testing::PrintToString(c.keys);
  }
  // The normalised date is what the field shows afterwards.
  run(kFieldDate, 0, {"\"05-03-1994\"", "Enter"});
  EXPECT_EQ(cellsOf(plat::displayMemory(), 10, 11, 20), "05.03.1994");
  // A refused yes/no answer shows the upper case its text now holds.
  run(kFieldYesNo, 0, {"\"x\"", "Enter", "Backspace", "\"n\"", "Enter"});
  EXPECT_EQ(cellsOf(keys.screens[2], 10, 11, 11), "X");
}

TEST_F(Field, RefusedContentIsExplainedOnRowTwentyFiveUntilTheFieldIsLeft) {
  struct Case {
    FieldType type;
    const char* wrong;
    const char* right;
    const char* hint;
  };
  const Case cases[] = {
      {kFieldInteger, "abc", "12", "Bitte eine ganze Zahl von -32768 bis 32767 eingeben"},
      {kFieldReal, "x", "3,5", "Bitte eine Zahl eingeben, z.B. 3,5"},
      {kFieldDate, "5.3.1994", "05.03.1994",
       "Bitte ein Datum TT.MM.JJJJ eingeben, z.B. 05.03.1994"},
      {kFieldTime, "00:00:00", "09:05:00", "Bitte eine Uhrzeit HH:MM:SS eingeben, z.B. 09:05:00"},
      {kFieldYesNo, "x", "j", "Bitte J oder N eingeben"},
  };
  for (const Case& c : cases) {
    keys.screens.clear();
    FieldRun r = run(c.type, 10,
                     {"\"" + std::string(c.wrong) + "\"", "Enter", "25",
                      "\"" + std::string(c.right) + "\"", "Enter"});
    EXPECT_EQ(r.refusals, 1) << c.wrong;
    // The read after the refused Enter sees the hint; the field left, row 25 is clear again.
    std::size_t afterRefusal = std::string(c.wrong).size() + 1;
    ASSERT_GT(keys.screens.size(), afterRefusal);
    EXPECT_NE(rowOf(keys.screens[afterRefusal], 25).find(c.hint), std::string::npos) << c.wrong;
    EXPECT_EQ(rowOf(plat::displayMemory(), 25), std::string(80, ' ')) << c.wrong;
  }
}

// A field with a hint of its own shows it again at the key after a refusal, for as long as
// the field stays active.
TEST_F(Field, RefusalGivesWayToTheFieldsOwnHint) {
  press({"\"x\"", "Enter", "Backspace", "\"7\"", "Enter"});
  Text result;
  KeyCode endKey = 0;
  inputField(result, 5, 10, 5, kFieldInteger, false, false, true, "Wert:", "",
             "Startnummer eingeben", endKey);
  ASSERT_TRUE(allKeysUsed());
  EXPECT_EQ(result, "7");
  ASSERT_EQ(keys.screens.size(), 5u);
  EXPECT_NE(rowOf(keys.screens[2], 25).find("Bitte eine ganze Zahl"), std::string::npos);
  for (std::size_t n : {0u, 3u, 4u})
    EXPECT_EQ(rowOf(keys.screens[n], 25).substr(29, 20), "Startnummer eingeben") << n;
  EXPECT_EQ(rowOf(plat::displayMemory(), 25), std::string(80, ' '));
}

TEST_F(Field, EmptyWholeNumberCannotBeLeftEvenWithEsc) {
  FieldRun r = run(kFieldInteger, 5, {"Esc", "Enter", "Up", "F1", "\"42\"", "Esc"});
  EXPECT_EQ(r.result, "42");
  EXPECT_EQ(r.endKey, kKeyEsc);
  EXPECT_EQ(r.refusals, 4);
}

TEST_F(Field, EndKeysAreReported) {
  const std::pair<std::string, KeyCode> cases[] = {
      {"Enter", 13},     {"Esc", 164},     {"Up", 161},        {"Down", 160},
      {"PgUp", 172},     {"PgDn", 170},    {"F1", 250},        {"F10", 241},
      {"Alt+A", 199},    {"Alt+J", 193},   {"Ctrl+Home", 157}, {"Ctrl+PgDn", 166},
      {"Shift+F1", 240}, {"Ctrl+F6", 224}, {"Alt+F10", 210},   {"Ctrl+Left", 169},
  };
  for (const auto& [key, code] : cases) {
    FieldRun r = run(kFieldText, 10, {"\"ab\"", key});
    EXPECT_EQ(r.endKey, code) << key;
    EXPECT_EQ(r.result, "ab") << key;
  }
}

TEST_F(Field, EditingKeys) {
  struct Case {
    std::vector<std::string> keys;
    std::string initial;
    std::string result;
    int beeps;
  };
  const Case cases[] = {
      {{"Backspace", "Enter"}, "abc", "ab", 0},
      {{"Home", "Backspace", "Enter"}, "abc", "abc", 0},  // nothing before the cursor
      {{"Left", "Left", "Backspace", "Enter"}, "abc", "bc", 0},
      {{"Home", "Right", "20", "Enter"}, "abcdef", "a", 0},
      {{"25", "\"z\"", "Enter"}, "abc", "z", 0},
      {{"Home", "Left", "End", "Right", "Enter"}, "ab", "ab", 2},  // beeps at both ends
      {{"Home", "Del", "End", "Del", "Enter"}, "abc", "bc", 0},
      {{"Home", "Ins", "\"X\"", "Enter"}, "abc", "Xabc", 0},
      {{"Home", "Ins", "Enter"}, "abcde", "abcde", 0},   // no gap in a full field
      {{"Home", "\"XY\"", "Enter"}, "abcd", "XYcd", 0},  // typing overwrites
      {{"\"fgh\"", "Enter"}, "abcd", "abcdf", 0},        // full: the rest is ignored
      {{"Tab", "\"9\"", "Shift+Tab", "Enter"}, "", std::string("\t9\0", 3), 0},
      {{"225", "251", "7", "\"ü\"", "Enter"}, "", "\xe1\xfb\x07\x81", 0},  // ß, √, ^G, ü
  };
  for (const Case& c : cases) {
    FieldRun r = run(kFieldText, 5, c.keys, c.initial);
    EXPECT_EQ(r.result, c.result) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(r.refusals, c.beeps) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(r.endKey, kKeyEnter);
  }
}

TEST_F(Field, CursorAtStartOverwritesTheInitialText) {
  FieldRun r = run(kFieldText, 6, {"\"XY\"", "Enter"}, "abcd", true, true);
  EXPECT_EQ(r.result, "XYcd");
}

TEST_F(Field, FullFieldEndsUnlessStayWhenFull) {
  FieldRun r = run(kFieldText, 2, {"\"a\"", "\"b\""}, "", false);
  EXPECT_EQ(r.result, "ab");
  EXPECT_EQ(r.endKey, kKeyEnter);
  // Overwriting the last character does not end the field.
  r = run(kFieldText, 2, {"Left", "\"x\"", "Enter"}, "ab", false);
  EXPECT_EQ(r.result, "ax");
  // A yes/no field of the width 1 ends at its one character and is checked.
  r = run(kFieldYesNo, 1, {"\"q\"", "Backspace", "\"j\""}, "", false);
  EXPECT_EQ(r.result, "J");
  EXPECT_EQ(r.refusals, 1);
  r = run(kFieldText, 2, {"\"abc\"", "Enter"}, "", true);
  EXPECT_EQ(r.result, "ab");
}

TEST_F(Field, LayoutInverseAndHint) {
  setColours(15, 1, true);
  press({"\"x\"", "Enter"});
  Text result;
  KeyCode key = 0;
  inputField(result, 5, 10, 6, kFieldText, false, true, true, "Name:", "ab", "Bitte Namen eingeben",
             key);
  const plat::ScreenImage& editing = keys.screens[0];
  EXPECT_EQ(cellsOf(editing, 10, 5, 16), "Name: ab    ");
  EXPECT_EQ(editing.attrAt(5, 10), 0x1f);   // label in the normal colours
  EXPECT_EQ(editing.attrAt(11, 10), 0x71);  // the edit area inverse, blanks included
  EXPECT_EQ(editing.attrAt(16, 10), 0x71);
  EXPECT_EQ(editing.attrAt(17, 10), 0x1f);
  // The hint: 20 characters centred from column trunc(39 - 10) + 1 = 30, in yellow.
  EXPECT_EQ(rowOf(editing, 25).find("Bitte Namen eingeben"), 29u);
  EXPECT_EQ(editing.attrAt(30, 25), 0x1e);
  // Cursor behind the initial text.
  const plat::ScreenImage& after = plat::displayMemory();
  EXPECT_EQ(cellsOf(after, 10, 11, 16), "abx   ");
  EXPECT_EQ(after.attrAt(11, 10), 0x1f);  // redrawn in the normal colours
  EXPECT_EQ(rowOf(after, 25).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(plat::textAttribute(), 0x1f);
}

TEST_F(Field, AltHShowsTheFieldHelpWithArrows) {
  setColours(15, 1, true);
  writeAt(1, 1, "Formular");
  press({"\"ab\"", "Alt+H", "Enter", "Esc", "\"c\"", "Enter"});
  Text result;
  KeyCode key = 0;
  inputField(result, 5, 10, 6, kFieldText, false, true, true, "", "", "", key);
  EXPECT_EQ(result, "abc");
  EXPECT_TRUE(allKeysUsed());
  ASSERT_EQ(keys.screens.size(), 7u);
  const plat::ScreenImage& help = keys.screens[3];  // the help waits for Esc
  // The topic's window 8 3 72 22: the arrows at column 3 of its rows 2..5.
  EXPECT_EQ(cellsOf(help, 5, 11, 11), "→");
  EXPECT_EQ(cellsOf(help, 6, 11, 11), "←");
  EXPECT_EQ(cellsOf(help, 7, 11, 11), "↑");
  EXPECT_EQ(cellsOf(help, 8, 11, 11), "↓");
  EXPECT_EQ(cellsOf(help, 3, 8, 8), "╔");
  EXPECT_EQ(cellsOf(help, 22, 72, 72), "╝");
  EXPECT_NE(rowOf(help, 3).find("Hilfe zum Eingabefeld"), std::string::npos);
  EXPECT_FALSE(keys.cursorShown[3]) << "hidden while the help is shown";
  EXPECT_TRUE(keys.cursorShown[5]);
  // After the help the form is back and typing goes on in the field's colours.
  const plat::ScreenImage& back = keys.screens[5];
  EXPECT_EQ(cellsOf(back, 1, 1, 8), "Formular");
  EXPECT_EQ(cellsOf(back, 3, 8, 8), " ");
  const plat::ScreenImage& now = plat::displayMemory();
  EXPECT_EQ(cellsOf(now, 10, 6, 8), "abc");
  EXPECT_EQ(keys.screens[6].attrAt(8, 10), 0x71);  // "c" typed in the inverse colours
  EXPECT_EQ(screenStackDepth(), 1);
}

TEST_F(Field, AltHWithoutTopicKeepsTheContent) {
  useHelpFile("/nonexistent/SysHelp.Hlp");
  press({"\"ab\"", "Alt+H", "Esc", "\"c\"", "Enter"});
  Text result;
  KeyCode key = 0;
  inputField(result, 5, 10, 6, kFieldText, false, false, true, "", "", "", key);
  EXPECT_EQ(result, "abc");
  EXPECT_NE(rowOf(keys.screens[3], 24).find("Hilfesystem nicht initialisiert!"), std::string::npos);
  // A plain field keeps its own colours after the help.
  EXPECT_EQ(keys.screens[4].attrAt(8, 10), 0x0f);
  EXPECT_EQ(screenStackDepth(), 1);
}

TEST_F(Console, InputBox) {
  struct Case {
    std::vector<std::string> keys;
    FieldType type;
    std::string result;
  };
  const Case cases[] = {
      {{"\"rennen.pro\"", "Enter"}, kFieldText, "rennen.pro"},
      {{"\"rennen\"", "Esc"}, kFieldText, ""},
      {{"\"ab\"", "Up", "F1", "\"c\"", "Enter"}, kFieldText, "abc"},  // other keys go on
      {{"\"x\"", "Esc", "Backspace", "\"7\"", "Esc"}, kFieldInteger, ""},
  };
  for (const Case& c : cases) {
    busyScreen(15, 1);
    UiState before = captureState();
    press(c.keys);
    EXPECT_EQ(inputBox(20, 8, 12, c.type, "Dateiname", ""), c.result)
        << ::testing::PrintToString(c.keys);
    EXPECT_TRUE(allKeysUsed());
    expectSameState(before, captureState(), "input box");
  }
  // Frame x .. x + length + 1, light cyan on black, title in white.
  const plat::ScreenImage& s = keys.screens[0];
  EXPECT_EQ(cellsOf(s, 8, 20, 33), "┌─Dateiname──┐");
  EXPECT_EQ(cellsOf(s, 10, 20, 33), "└────────────┘");
  EXPECT_EQ(s.attrAt(20, 8), 0x0b);
  EXPECT_EQ(s.attrAt(23, 8), 0x0f);
  EXPECT_EQ(s.attrAt(21, 9), 0x71);  // the inverse edit area
}

TEST_F(Console, NameBoxTakesANameAsLongAsTheRowAllows) {
  struct Case {
    std::size_t prefillLength;
    int frameColumn;  // where the box stands
    bool prefillKept;
  };
  const Case cases[] = {
      {20, 20, true}, {39, 20, true}, {40, 1, true}, {58, 1, true}, {59, 1, false}};
  const std::string name(60, 'n');
  for (const Case& c : cases) {
    const std::string prefill = std::string(c.prefillLength - 1, 'd') + "/";
    press({"\"" + name + "\"", "Enter"});
    Text typed = inputNameBox(20, 12, ">> Dateiname <<", prefill);
    ASSERT_TRUE(allKeysUsed());
    // The field runs from the frame's column + 1 to column 79: what fits is kept whole.
    std::size_t room = static_cast<std::size_t>(79 - c.frameColumn);
    std::string expected = (c.prefillKept ? prefill : std::string()) + name;
    EXPECT_EQ(typed, expected.substr(0, room)) << c.prefillLength;
    EXPECT_EQ(cellsOf(keys.screens[0], 12, c.frameColumn, c.frameColumn), "┌") << c.prefillLength;
    EXPECT_EQ(cellsOf(keys.screens[0], 12, 80, 80), "┐") << c.prefillLength;
  }
}
