// The main menu run headless: exit codes by key, and the screen it leaves.
#include <gtest/gtest.h>

#include <cstring>

#include "zvtest.h"

using namespace zvtest;

TEST(Menue, ExitCodeIsTheChosenEntry) {
  struct Case {
    std::vector<std::string> keys;
    int exitCode;
  };
  const Case cases[] = {
      {{"Enter"}, 2},
      {{"Up", "Enter"}, 1},
      {{"End", "Enter"}, 9},
      {{"Esc"}, 0},
      {{"Up", "Up", "Enter"}, 9},           // wraps from entry 1 to entry 9
      {{"End", "Down", "Enter"}, 1},        // and from 9 back to 1
      {{"\"a\"", "F1", "Left", "Right", "Home", "Enter"}, 1},  // other keys select nothing
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunResult r = runProgram("menue", dir, {.keys = c.keys});
    std::string script;
    for (const auto& k : c.keys) script += k + " ";
    EXPECT_EQ(r.exitCode, c.exitCode) << "keys: " << script << "\n" << r.err;
  }
}

TEST(Menue, FinalScreenShowsFrameEntriesAndHighlight) {
  TempDir dir;
  RunResult r = runProgram("menue", dir, {.keys = {"Esc"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string text = r.finalText(), attr = r.finalAttributes();

  EXPECT_EQ(cells(text, 7, 23, 23), "╔");
  EXPECT_EQ(cells(text, 7, 55, 55), "╗");
  EXPECT_EQ(cells(text, 24, 23, 23), "╚");
  EXPECT_EQ(cells(text, 24, 55, 55), "╝");
  EXPECT_NE(row(text, 7).find(">> Hauptmenü <<"), std::string::npos);
  EXPECT_NE(row(text, 24).find(" Bitte wählen Sie "), std::string::npos);

  const char* titles[] = {"Starter bearbeiten", "Zeitnehmung", "Ergebniss-Bildschirm",
                          "Ergebniss-Drucker", "Einstellungen", "Statistik", "Zeitanzeige",
                          "Ampel resetten"};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(cells(text, 11 + i, 30, 29 + static_cast<int>(std::strlen(titles[i]))), titles[i]);
  EXPECT_EQ(row(text, 19).find_first_not_of(" ║"), std::string::npos);  // row 19 stays empty
  EXPECT_EQ(cells(text, 20, 30, 45), "Programm beenden");

  // Esc leaves "Zeitnehmung" highlighted: blue on brown. The rest is yellow on blue.
  for (int x = 30; x < 30 + 11; ++x) EXPECT_EQ(attributeAt(attr, x, 12), 0x61) << x;
  EXPECT_EQ(attributeAt(attr, 30, 11), 0x1e);
  EXPECT_EQ(attributeAt(attr, 1, 1), 0x1e);
  EXPECT_EQ(attributeAt(attr, 23, 7), 0x1e);
  // Title and footer in white on blue.
  EXPECT_EQ(cells(text, 7, 32, 33), ">>");
  EXPECT_EQ(attributeAt(attr, 32, 7), 0x1f);
  EXPECT_EQ(attributeAt(attr, 40, 24), 0x1f);
}

TEST(Menue, DescriptionOfTheHighlightedEntryOnRow25) {
  TempDir dir;
  RunResult r = runProgram("menue", dir, {.keys = {"Down", "Enter"}});
  ASSERT_EQ(r.exitCode, 3) << r.err;
  ASSERT_GE(r.screenCount(), 2);
  // First screen: entry 2's description, centred, in yellow.
  std::string first = r.screenText(1);
  std::string description = "Zeitnehmung starten";  // 19 characters: column 30
  EXPECT_EQ(row(first, 25).find(description), 29u);
  std::string second = r.screenText(2);
  EXPECT_NE(row(second, 25).find("Ergebniss am Bildschirm ausgeben"), std::string::npos);
}
