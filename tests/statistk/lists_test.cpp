// The statistics program run headless: the run lists, the refusals and the single
// statistics table, read from its screen dumps.
#include <gtest/gtest.h>

#include "statfixture.h"
#include "tests/support/zvtest.h"

using namespace zvtest;
using statfixture::dumpShowing;
using statfixture::Race;
using statfixture::runOf;
using statfixture::runStatistk;

namespace {

// Picks the last entry of the statistics menu. A script has to be back in that menu before these
// keys, or they would act on a list or a chart.
const std::vector<std::string> kLeave = {"End", "Enter"};

// A template because key lists and Entry lists are both joined. T has to come out the same on both
// sides, so a braced list needs its vector type written in front.
template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Repeats a whole string, since a block character takes several bytes in UTF-8 and std::string(n,
// c) can repeat just one.
std::string repeated(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

// A group race of G = 2, H = 3 with its first `runs` runs recorded.
Race groupRace(int runs) {
  Race race;
  race.groupSizes = {2, 2};
  for (int r = 1; r <= runs; ++r)
    race.runs.push_back(runOf(r % 2 == 1 ? 1 : 3, 2, {1000, 2000 + 100 * r}));
  return race;
}

}  // namespace

TEST(StatistkLists, GroupRaceListsForCurvesAndBars) {
  struct Entry {
    int row, column;
    std::string title;
  };
  struct Case {
    const char* name;
    int runs;
    std::vector<std::string> menuKeys;  // from the statistics menu to the list
    std::vector<Entry> entries;
    int frameBottom;
  };
  const std::vector<Entry> heats = {{6, 27, " 1 Vorlauf, Gruppe A"},
                                    {7, 27, " 1 Vorlauf, Gruppe B"},
                                    {8, 27, " 2 Vorlauf, Gruppe A"},
                                    {9, 27, " 2 Vorlauf, Gruppe B"},
                                    {10, 27, " 3 Vorlauf, Gruppe A"},
                                    {11, 27, " 3 Vorlauf, Gruppe B"},
                                    {12, 30, "B - FINALE"}};
  const Case cases[] = {
      {"Kurven, 7 runs", 7, {"Enter"}, heats + std::vector<Entry>{{14, 30, "Zurueck"}}, 16},
      {"Balken, 7 runs",
       7,
       {"Down", "Enter"},
       heats + std::vector<Entry>{{13, 30, "ALLE"}, {15, 30, "Zurueck"}},
       17},
      {"Kurven, fresh race", 0, {"Enter"}, {{7, 30, "Zurueck"}}, 9},
      {"Einzelstatistik, fresh race",
       0,
       {"Down", "Down", "Down", "Down", "Enter"},
       {{6, 30, "ALLE"}, {8, 30, "Zurueck"}},
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("rennen.pro"), statfixture::protocolText(groupRace(c.runs)));
    RunResult r = runStatistk(dir, std::vector<std::string>{"Enter"} + c.menuKeys +
                                       std::vector<std::string>{"Esc"} + kLeave);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int list = dumpShowing(r, "▄▄▄▄");
    ASSERT_GT(list, 0);
    std::string text = r.screenText(list);
    for (const Entry& e : c.entries)
      EXPECT_EQ(cells(text, e.row, e.column, e.column + static_cast<int>(e.title.size()) - 1),
                e.title)
          << "row " << e.row;
    EXPECT_EQ(cells(text, 4, 25, 25), "▄");
    EXPECT_EQ(cells(text, c.frameBottom, 25, 48), repeated("▀", 24));
    EXPECT_EQ(cells(text, c.frameBottom + 1, 25, 25), " ");
    // Esc in the list leads back to the menu without a chart.
    EXPECT_TRUE(statfixture::picturesIn(dir.root() + "/png").empty());
  }
}

TEST(StatistkLists, AllOfAFreshRaceDrawsNothing) {
  TempDir dir;
  writeFile(dir.file("rennen.pro"), statfixture::protocolText(groupRace(0)));
  RunResult r =
      runStatistk(dir, std::vector<std::string>{"Enter", "Down", "Enter", "Enter"} + kLeave);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(statfixture::picturesIn(dir.root() + "/png").empty());
  EXPECT_NE(r.finalText().find("Dateiauswahl"), std::string::npos);
}

TEST(StatistkLists, LongFreeRaceListTurnsPages) {
  Race race;
  race.free = true;
  race.groupSizes = {2};
  for (int r = 1; r <= 20; ++r) {
    statfixture::Run run = runOf(1, 2, {1000 * r});
    run.title = "Lauf " + std::to_string(r);
    race.runs.push_back(run);
  }
  race.runs[19].title = "";
  // A title of 55 characters shows its first 50 from column 30; the frame widens to hold it.
  const std::string longTitle = "Lauf 1 " + repeated("abcdefghij", 4) + "12345678";
  race.runs[0].title = longTitle;
  TempDir dir;
  writeFile(dir.file("frei.pro"), statfixture::protocolText(race));
  // Einzelstatistik; twelve runs down to "Weitere Läufe"; on page 2 up from "ZURUECK" past
  // "Vorherige Läufe" to run 20.
  std::vector<std::string> keys = {"Enter", "Down", "Down", "Down", "Down", "Enter"};
  for (int i = 0; i < 12; ++i) keys.push_back("Down");
  keys = keys + std::vector<std::string>{"Enter", "End", "Up", "Up", "Enter", "Enter"} + kLeave;
  RunResult r = runStatistk(dir, keys);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  int first = dumpShowing(r, "Weitere Läufe");
  ASSERT_GT(first, 0) << r.err;
  std::string page1 = r.screenText(first);
  EXPECT_EQ(cells(page1, 5, 30, 80), longTitle.substr(0, 50) + "▐");
  EXPECT_EQ(cells(page1, 16, 30, 36), "Lauf 12");
  EXPECT_EQ(cells(page1, 17, 30, 42), "Weitere Läufe");
  EXPECT_EQ(cells(page1, 20, 30, 36), "ZURUECK");
  EXPECT_EQ(cells(page1, 22, 28, 28), "▀");

  int second = dumpShowing(r, "Vorherige Läufe", first);
  ASSERT_GT(second, 0);
  std::string page2 = r.screenText(second);
  EXPECT_EQ(cells(page2, 5, 30, 36), "Lauf 13");
  EXPECT_EQ(cells(page2, 12, 30, 49), "Lauf 20 (ohne Titel)");
  EXPECT_EQ(cells(page2, 13, 30, 44), "Vorherige Läufe");
  EXPECT_EQ(cells(page2, 16, 30, 36), "ZURUECK");

  // The table of run 20: its own (empty) title, one row per driver.
  int table = dumpShowing(r, "Beste Runde", second);
  ASSERT_GT(table, 0);
  EXPECT_EQ(cells(r.screenText(table), 8, 22, 26), "  1-0");
}

TEST(StatistkLists, BlankLinesAfterTheLastRecordEndTheProtocol) {
  // One empty line (or a few blank ones) after the last record, as an editor may leave it:
  // every run is whole, so all of them are offered and load; the standings read them too.
  // A record cut short stays refused, blank line or not.
  const std::string whole = statfixture::protocolText(groupRace(3));
  const std::string cut = whole.substr(0, whole.rfind("# 3#"));
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"one empty line", whole + "\r\n", false},
      {"blank lines", whole + "\r\n  \r\n\r\n", false},
      {"last record cut short, then an empty line", cut + "\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("rennen.pro"), c.text);
    // Einzelstatistik of the third heat, then the standings.
    std::vector<std::string> keys = {"Enter", "Down", "Down", "Down",  "Down",
                                     "Enter", "Down", "Down", "Enter", "Enter"};
    keys = keys + std::vector<std::string>(5, "Down") + std::vector<std::string>{"Enter", "Enter"} +
           kLeave;
    RunResult r = runStatistk(dir, keys);
    if (c.refused) {
      EXPECT_GT(dumpShowing(r, "Protokoll beschädigt"), 0);
      EXPECT_EQ(dumpShowing(r, "Beste Runde"), 0);
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int list = dumpShowing(r, "▄▄▄▄");
    ASSERT_GT(list, 0);
    EXPECT_EQ(cells(r.screenText(list), 8, 27, 46), " 2 Vorlauf, Gruppe A");
    int table = dumpShowing(r, "Beste Runde", list);
    ASSERT_GT(table, 0);
    EXPECT_NE(r.screenText(table).find("2 Vorlauf, Gruppe A"), std::string::npos);
    EXPECT_EQ(statfixture::picturesIn(dir.root() + "/png").size(), 1u) << "the standings";
  }
}
