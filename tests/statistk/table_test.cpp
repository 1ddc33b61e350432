// The single statistics table and the refusals of the statistics program, headless.
#include <gtest/gtest.h>

#include "statfixture.h"
#include "tests/support/zvtest.h"

using namespace zvtest;
using statfixture::dumpShowing;
using statfixture::Race;

namespace {

RunResult runAndLeave(const TempDir& dir, std::vector<std::string> keys) {
  keys.insert(keys.end(), {"End", "Enter"});
  return statfixture::runStatistk(dir, keys);
}

// Einzelstatistik of the first run.
const std::vector<std::string> kTableOfRun1 = {"Enter", "Down",  "Down",  "Down",
                                               "Down",  "Enter", "Enter", "Enter"};

// The screen of the single statistics table of the race's first run.
std::string tableOfRun1(const Race& race) {
  TempDir dir;
  writeFile(dir.file("rennen.pro"), statfixture::protocolText(race));
  RunResult r = runAndLeave(dir, kTableOfRun1);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  int n = dumpShowing(r, "Beste Runde");
  return n > 0 ? r.screenText(n) : std::string();
}

}  // namespace

TEST(StatistkTable, LapsBestSlowestAndSpeed) {
  Race race;
  race.groupSizes = {5, 1};
  std::vector<int> steady;
  for (int k = 1; k <= 25; ++k) steady.push_back(2400 * k);
  race.runs = {{{{1, {1000, 1950, 2880}, 0},
                 {2, steady, 1},
                 {3, {}, 2},
                 {4, {1000, 1950}, 0},
                 {5, {-7000}, 0}}}};
  std::string t = tableOfRun1(race);
  ASSERT_FALSE(t.empty());

  EXPECT_EQ(row(t, 2).find("Testpokal"), 35u);
  EXPECT_EQ(row(t, 3).find("1 Vorlauf, Gruppe A"), 30u);
  EXPECT_EQ(cells(t, 6, 3, 79),
            " Name            │ Runden  │ Beste Runde │ Schl. Runde │ km/h  │            ║");
  EXPECT_EQ(cells(t, 5, 2, 2), "╔");
  EXPECT_EQ(cells(t, 13, 2, 2), "╚");
  std::string rule;
  for (int i = 0; i < 76; ++i) rule += "─";
  EXPECT_EQ(cells(t, 7, 3, 78), rule);
  struct Row {
    int y;
    std::string laps, best, slowest, speed;
    int speedColumn;
  };
  const Row rows[] = {
      {8, "  3-0", " 3| 0: 9:30", " 2| 0: 9:50", "", 0},        // lap 1 no candidate
      {9, " 25-1", " 2| 0:24: 0", " 2| 0:24: 0", "26.85", 60},  // 25 laps, 179 m, 10 min
      {10, "  0-2", "", "", "", 0},                             // nothing but laps
      {11, "  2-0", " 2| 0: 9:50", " 2| 0: 9:50", "", 0},       // two laps: lap 2 both
      {12, "  1-0", " 1| 1:10: 0", " 1| 1:10: 0", "9.21", 61},  // light barrier, below 10
  };
  for (const Row& e : rows) {
    SCOPED_TRACE(e.y);
    std::string k = std::to_string(e.y - 7);
    EXPECT_EQ(cells(t, e.y, 3, 19), " Nach" + k + " Vor" + k + "      ");
    EXPECT_EQ(cells(t, e.y, 22, 26), e.laps);
    if (e.best.empty()) {
      EXPECT_EQ(cells(t, e.y, 31, 43), std::string(13, ' '));
      EXPECT_EQ(cells(t, e.y, 59, 65), std::string(7, ' '));
      continue;
    }
    EXPECT_EQ(cells(t, e.y, 32, 42), e.best);
    EXPECT_EQ(cells(t, e.y, 46, 56), e.slowest);
    if (!e.speed.empty()) {
      EXPECT_EQ(cells(t, e.y, e.speedColumn, e.speedColumn + static_cast<int>(e.speed.size()) - 1),
                e.speed);
      EXPECT_EQ(cells(t, e.y, e.speedColumn - 1, e.speedColumn - 1), " ");
    }
  }
}

TEST(StatistkTable, SpeedBeyondThirtyTwoBitProduct) {
  // 100 laps on 60 m in 10 minutes: 100 * 60 * 360000 exceeds 32 bits; 36.00 km/h.
  Race race;
  race.trackLength = "60";
  race.groupSizes = {1, 1};
  std::vector<int> laps;
  for (int k = 1; k <= 100; ++k) laps.push_back(600 * k);
  race.runs = {{{{1, laps, 0}}}};
  std::string t = tableOfRun1(race);
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(cells(t, 8, 60, 64), "36.00");
  EXPECT_EQ(cells(t, 8, 22, 26), "100-0");
}

TEST(StatistkRefusals, ClearMessagesInsteadOfCharts) {
  Race ok;
  ok.runs = {statfixture::runOf(1, 2, {1000})};
  Race big;
  big.groupSizes = {51, 1};
  big.runs = {statfixture::runOf(1, 50, {1000})};
  big.runs[0].drivers.push_back({1, {1000}, 0});
  std::string oefmav = statfixture::protocolText(Race{});
  oefmav.replace(0, 13, "PROTOKOLL2OEFMAV");
  Race beyondPlan;  // G = 2, H = 3 holds 8 runs
  for (int r = 1; r <= 9; ++r) beyondPlan.runs.push_back(statfixture::runOf(1, 2, {1000}));
  std::string damaged = statfixture::protocolText(ok);
  damaged.resize(damaged.size() - 30);

  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> keys;
    std::string message;
  };
  const Case cases[] = {
      {"OeFMAV",
       oefmav,
       {"Enter", "Enter", "Esc"},
       "Für OeFMAV-Protokolle gibt es keine Statistik"},
      {"no name after Esc in the chooser",
       statfixture::protocolText(ok),
       {"Enter", "Up", "Enter", "Esc", "Down", "Enter", "Esc"},
       "Bitte zuerst eine Protokolldatei auswählen"},
      {"cut short", damaged, {"Enter", "Enter", "Esc"}, "Protokoll beschädigt"},
      {"more runs than the race plan",
       statfixture::protocolText(beyondPlan),
       {"Enter", "Enter", "Esc"},
       "Protokoll hat mehr Läufe, als der Rennplan vorsieht"},
      {"51 drivers",
       statfixture::protocolText(big),
       {"Enter", "Enter", "Enter", "Esc"},
       "Lauf 1 hat mehr als 50 Fahrer und kann nicht dargestellt werden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("rennen.pro"), c.file);
    RunResult r = runAndLeave(dir, c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GT(dumpShowing(r, c.message), 0);
    EXPECT_NE(r.finalText().find("Dateiauswahl"), std::string::npos) << "back in the menu";
    EXPECT_TRUE(statfixture::picturesIn(dir.root() + "/png").empty());
  }
}

TEST(StatistkRefusals, NotAProtocolAtStartAsksAgain) {
  TempDir dir;
  writeFile(dir.file("falsch.pro"), crlfLines({"IRGENDWAS"}));
  RunResult r = runProgram("statistk", dir, {.keys = {"Enter", "Esc", "Esc"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GT(dumpShowing(r, "Leider keine gueltige Protokolldatei"), 0);
  EXPECT_NE(r.screenText(r.screenCount()).find("Inhaltsverzeichnis"), std::string::npos);
}

TEST(StatistkRefusals, NoGraphicsScreenSaysSoForEveryChart) {
  // A dummy video driver is no graphics screen: the lap curves and each run of the ALLE
  // series give the message, and the menu comes back.
  Race race;
  race.runs = {statfixture::runOf(1, 2, {1000}), statfixture::runOf(3, 2, {1000})};
  TempDir dir;
  writeFile(dir.file("rennen.pro"), statfixture::protocolText(race));
  std::vector<std::string> keys = {"Enter", "Enter", "Enter", "Esc", "Down", "Enter", "Down",
                                   "Down",  "Enter", "Esc",   "Esc", "End",  "Enter"};
  RunResult r = runProgram("statistk", dir,
                           {.keys = keys, .env = {{"SDL_VIDEODRIVER", "dummy"}, {"DISPLAY", ""}}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  int boxes = 0;
  for (int n = 1; n <= r.screenCount(); ++n)
    boxes += r.screenText(n).find("Kann den Grafikmodus nicht einschalten") != std::string::npos;
  EXPECT_EQ(boxes, 3);
}

TEST(StatistkRefusals, AFileChosenLaterThatIsNoProtocolEndsTheProgram) {
  // Start with the race, then "Dateiauswahl" picks a file that is none: the box, the name
  // stays; "Kurven" then writes the line, waits for Enter and ends.
  Race race;
  race.runs = {statfixture::runOf(1, 2, {1000})};
  TempDir dir;
  writeFile(dir.file("a.pro"), crlfLines({"IRGENDWAS"}));
  writeFile(dir.file("rennen.pro"), statfixture::protocolText(race));
  RunResult r =
      runProgram("statistk", dir,
                 {.keys = {"Right", "Enter", "Up", "Enter", "Enter", "Esc", "Enter", "Enter"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GT(dumpShowing(r, "Leider keine gueltige Protokolldatei"), 0);
  EXPECT_NE(r.screenText(r.screenCount()).find("Protokolldatei : a.pro"), std::string::npos);
  EXPECT_NE(r.finalText().find("Leider keine Protokolldatei"), std::string::npos);
}
