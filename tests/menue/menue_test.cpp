// The main menu run headless: exit codes by key, and the screen it leaves.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/zvtest.h"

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
      {{"Up", "Up", "Enter"}, 9},                              // wraps from entry 1 to entry 9
      {{"End", "Down", "Enter"}, 1},                           // and from 9 back to 1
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

  const char* titles[] = {"Starter bearbeiten", "Zeitnehmung",   "Ergebniss-Bildschirm",
                          "Ergebniss-Drucker",  "Einstellungen", "Statistik",
                          "Zeitanzeige",        "Ampel resetten"};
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

TEST(Menue, DescriptionOfEveryEntryCentredOnRow25InYellow) {
  // Entry 2 first, then Down through 3..9 and round to 1.
  const char* descriptions[] = {"Zeitnehmung starten",
                                "Ergebniss am Bildschirm ausgeben",
                                "Ergebniss am Drucker ausgeben",
                                "Tastaturbelegung und Parallelportadresse",
                                "Statistische Auswertung",
                                "Uhrzeit bei der Digitalanzeige",
                                "Ampel ausschalten",
                                "Hier findet das traurige Spiel ein Ende",
                                "Starterdatei laden und editieren"};
  std::vector<std::string> keys(8, "Down");
  keys.push_back("Enter");
  TempDir dir;
  RunResult r = runProgram("menue", dir, {.keys = keys});
  ASSERT_EQ(r.exitCode, 1) << r.err;
  ASSERT_GE(r.screenCount(), 9);
  for (int n = 1; n <= 9; ++n) {
    const std::string description = descriptions[n - 1];
    // Column trunc(39 - length / 2) + 1: 19 characters start at 30, 40 at 20.
    double half = static_cast<double>(description.size()) / 2;
    std::size_t column = static_cast<std::size_t>(39 - half) + 1;
    std::string hint = row(r.screenText(n), 25);
    EXPECT_EQ(hint.find_first_not_of(' '), column - 1) << description;
    EXPECT_EQ(hint.find(description), column - 1) << description;
    EXPECT_EQ(hint.find_last_not_of(' '), column - 2 + description.size()) << description;
    std::string attr = readFile(r.screensDir + "/00" + std::to_string(n) + ".attr");
    EXPECT_EQ(attributeAt(attr, static_cast<int>(column), 25), 0x1e) << description;
    EXPECT_EQ(attributeAt(attr, 1, 25), 0x1e) << description;  // the cleared row stays blue
  }
  EXPECT_EQ(row(r.finalText(), 25).find_first_not_of(' '), std::string::npos);  // left cleared
}
