// The charts of the statistics program, drawn headless: pixels of the PNG pictures, the
// stepping through runs by keys and by scripted mouse presses, and F2's picture file.
#include <gtest/gtest.h>

#include "statfixture.h"
#include "tests/support/zvtest.h"

using namespace zvtest;
using statfixture::Picture;
using statfixture::Race;
using statfixture::runOf;
using statfixture::samePicture;

namespace {

constexpr int kMaxY = 479;
constexpr int kWhite = 15, kBlue = 1, kBlack = 0, kLightGrey = 7, kYellow = 14;

struct ChartRun {
  RunResult result;
  std::vector<Picture> pictures;
};

// Runs statistk on the race with the keys (the program's end appended) and reads the
// pictures it left.
ChartRun runCharts(const TempDir& dir, const Race& race, std::vector<std::string> keys,
                   const std::vector<std::string>& mousePresses = {}) {
  writeFile(dir.file("rennen.pro"), statfixture::protocolText(race));
  std::map<std::string, std::string> env;
  if (!mousePresses.empty()) {
    std::string script;
    for (const std::string& p : mousePresses) script += p + "\n";
    writeFile(dir.root() + "/mouse", script);
    env["ZV_MOUSE"] = dir.root() + "/mouse";
  }
  keys.insert(keys.end(), {"End", "Enter"});
  ChartRun run;
  run.result = statfixture::runStatistk(dir, keys, env);
  for (const std::string& file : statfixture::picturesIn(dir.root() + "/png"))
    run.pictures.push_back(statfixture::readPicture(file));
  return run;
}

// A group race G = 2, H = 3 with one group of each given size... and these runs.
Race raceOf(std::vector<int> groupSizes, std::vector<statfixture::Run> runs) {
  Race race;
  race.groupSizes = std::move(groupSizes);
  race.runs = std::move(runs);
  return race;
}

std::vector<int> lapsEvery(int hundredths, int count) {
  std::vector<int> entries;
  for (int k = 1; k <= count; ++k) entries.push_back(hundredths * k);
  return entries;
}

// Kurven and Mittlere Zeiten of run r (the list's entry r), then the given panel keys.
std::vector<std::string> curvesOfRun(int r, std::vector<std::string> panelKeys) {
  std::vector<std::string> keys = {"Enter", "Enter"};
  for (int i = 1; i < r; ++i) keys.push_back("Down");
  keys.push_back("Enter");
  keys.insert(keys.end(), panelKeys.begin(), panelKeys.end());
  return keys;
}

}  // namespace

TEST(StatistkCharts, LapCurvesOfATenMinuteHeat) {
  TempDir dir;
  ChartRun c = runCharts(dir, raceOf({1, 1}, {{{{1, {18000}, 0}}}}), curvesOfRun(1, {"Esc"}));
  ASSERT_EQ(c.result.exitCode, 0) << c.result.err;
  ASSERT_EQ(c.pictures.size(), 1u);
  const Picture& p = c.pictures[0];
  ASSERT_EQ(p.width, 640);
  // Minute step (639 - 60) div 10 = 57: a tick at 57 i + 30, nothing beside it.
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(p.at(57 * i + 30, kMaxY - 33), kWhite) << i;
    EXPECT_EQ(p.at(57 * i + 32, kMaxY - 33), kBlack) << i;
  }
  // One lap at 3:00.00 of one lap at most: from (30, 449) straight up to (203, 100).
  EXPECT_EQ(p.at(203, 100), kBlue);
  EXPECT_EQ(p.at(116, 275), kBlue);  // half way
  int rightmost = 0;
  for (int y = 90; y < kMaxY - 31; ++y)
    for (int x = 31; x < 400; ++x)
      if (p.at(x, y) == kBlue) rightmost = std::max(rightmost, x);
  EXPECT_GE(rightmost, 203);
  EXPECT_LE(rightmost, 205);  // the 3-pixel pen around x = 203
  // The panel: light grey buttons with white outlines.
  EXPECT_EQ(p.at(12, 12), kLightGrey);
  EXPECT_EQ(p.at(10, 20), kWhite);
  EXPECT_EQ(p.at(68, 53), kLightGrey);
}

TEST(StatistkCharts, LapsAfterTheRunsEndStopAtTheTimeAxis) {
  // A ten-minute heat with laps counted every minute up to minute 15: the curve runs to the
  // axis' end (x = 609) and no further; the name in the legend keeps to its column.
  TempDir dir;
  statfixture::Driver d{1, lapsEvery(6000, 15), 0, std::string(40, 'W')};
  ChartRun c = runCharts(dir, raceOf({1, 1}, {{{d}}}), curvesOfRun(1, {"Esc"}));
  ASSERT_EQ(c.result.exitCode, 0) << c.result.err;
  ASSERT_EQ(c.pictures.size(), 1u);
  const Picture& p = c.pictures[0];
  int rightmost = 0;
  for (int y = 90; y < kMaxY - 60; ++y)
    for (int x = 31; x < 640; ++x)
      if (p.at(x, y) == kBlue) rightmost = std::max(rightmost, x);
  EXPECT_GE(rightmost, 607);
  EXPECT_LE(rightmost, 610);  // the 3-pixel pen around x = 609
  // The legend name, from maxX - 200, ends before the screen's edge.
  int legendRight = 0;
  for (int y = kMaxY - 65; y < kMaxY - 35; ++y)
    for (int x = 400; x < 640; ++x)
      if (p.at(x, y) == kBlue) legendRight = std::max(legendRight, x);
  EXPECT_GT(legendRight, 600);
  EXPECT_LE(legendRight, 639 - 200 + 195);
}

TEST(StatistkCharts, BarLegendNamesKeepToTheirColumn) {
  // Six drivers with long names: the sixth opens the legend's second column 120 pixels on;
  // the first column's names end before its small bar (30 pixels left of its names).
  TempDir dir;
  statfixture::Run run = runOf(1, 6, lapsEvery(3000, 5));
  for (statfixture::Driver& d : run.drivers) d.surname = std::string(30, 'M');
  ChartRun c = runCharts(dir, raceOf({6, 1}, {run}), {"Enter", "Down", "Enter", "Enter", "Enter"});
  ASSERT_EQ(c.result.exitCode, 0) << c.result.err;
  ASSERT_FALSE(c.pictures.empty());
  const Picture& p = c.pictures.back();
  const int lx = 639 - 350;  // the first column's names start here
  for (int driver = 1; driver <= 5; ++driver) {
    int y = 20 * (driver - 1) + 9, colour = driver;
    int right = 0;
    for (int row = y - 8; row <= y; ++row)
      for (int x = lx; x < 640; ++x)
        if (p.at(x, row) == colour) right = std::max(right, x);
    EXPECT_GT(right, lx + 60) << driver;
    EXPECT_LT(right, lx + 120 - 30) << driver;
  }
}

TEST(StatistkCharts, LapStepOfThirtyFiveLaps) {
  TempDir dir;
  ChartRun c =
      runCharts(dir, raceOf({1, 1}, {{{{1, lapsEvery(1500, 35), 0}}}}), curvesOfRun(1, {"Esc"}));
  ASSERT_EQ(c.result.exitCode, 0) << c.result.err;
  ASSERT_EQ(c.pictures.size(), 1u);
  const Picture& p = c.pictures[0];
  // (479 - 130) div 35 = 9 pixels a lap: ticks at 449 - 9 i, none between or above.
  for (int i = 1; i <= 35; ++i) {
    EXPECT_EQ(p.at(28, kMaxY - 30 - 9 * i), kWhite) << i;
    EXPECT_EQ(p.at(28, kMaxY - 30 - 9 * i + 4), kBlack) << i;
  }
  EXPECT_EQ(p.at(28, kMaxY - 30 - 9 * 36), kBlack);
}

TEST(StatistkCharts, AllRunsBarsInTheSlotsOfTheRace) {
  // A race of 7 drivers: run 1 of group A's 4 drivers (10 laps), run 2 of group B's 3
  // (15 laps). Bars of both runs in slots 1 to 4; slots 5 to 7 stay empty.
  TempDir dir;
  Race race = raceOf({4, 3}, {runOf(1, 4, lapsEvery(3000, 10)), runOf(5, 3, lapsEvery(2000, 15))});
  ChartRun c = runCharts(dir, race, {"Enter", "Down", "Enter", "Down", "Down", "Enter", "Enter"});
  ASSERT_EQ(c.result.exitCode, 0) << c.result.err;
  ASSERT_FALSE(c.pictures.empty());
  const Picture& p = c.pictures.back();
  const int slot = (639 - 60) / 7;  // 82
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(p.at(slot * i + 30, kMaxY - 28), kWhite) << "tick " << i;
    EXPECT_EQ(p.at(slot * i + 35, kMaxY - 28), kBlack) << "beside tick " << i;
  }
  for (int s = 1; s <= 7; ++s) {
    int middle = slot * (s - 1) + 40 + 30;
    EXPECT_EQ(p.at(middle, kMaxY - 40), s <= 4 ? kWhite : kBlack) << "slot " << s;
  }
  // The lap ticks come with the last run only, on its scale: 349 div 15 = 23 pixels a
  // lap; the first run's scale (34 pixels) left no tick.
  EXPECT_EQ(p.at(28, kMaxY - 30 - 23), kWhite);
  EXPECT_EQ(p.at(28, kMaxY - 30 - 34), kBlack);
  // Slot 1 holds run 1's bar (10 laps at 23 pixels) with run 2's (15 laps) over it.
  EXPECT_EQ(p.at(70, kMaxY - 30 - 23 * 15 + 3), kWhite);
  EXPECT_EQ(p.at(70, kMaxY - 30 - 23 * 15 - 13), kBlack);
}

TEST(StatistkCharts, MeanTimeOfOneLapWithoutWhiskers) {
  // One driver, one lap of 3 seconds: no driver has two laps, so T = 0.10 minutes and the
  // only grid line is the one at 0; the mean 0.05 sits at 419 - trunc(0.05 * 329 / 0.1).
  TempDir dir;
  ChartRun c = runCharts(dir, raceOf({1, 1}, {{{{1, {300}, 0}}}}),
                         {"Enter", "Down", "Down", "Enter", "Enter", "Esc"});
  ASSERT_EQ(c.result.exitCode, 0) << c.result.err;
  ASSERT_EQ(c.pictures.size(), 1u);
  const Picture& p = c.pictures[0];
  const int x = 439 / 2 + 50, y = kMaxY - 60 - 164;
  EXPECT_EQ(p.at(x + 3, y), kBlue);
  EXPECT_EQ(p.at(x, y - 3), kBlue);
  EXPECT_EQ(p.at(x, y), kBlack);  // a circle, not a dot
  for (int yy = 95; yy < kMaxY - 62; ++yy) {
    if (yy >= y - 4 && yy <= y + 4) continue;
    EXPECT_EQ(p.at(x, yy), kBlack) << "whisker at " << yy;
  }
  int white = 0;
  for (int yy = 95; yy < kMaxY - 62; ++yy)
    for (int xx = 55; xx < 485; ++xx) white += p.at(xx, yy) == kWhite ? 1 : 0;
  EXPECT_EQ(white, 0) << "a second grid line";
}

TEST(StatistkCharts, SteppingByKeysStaysWithinTheRuns) {
  Race race = raceOf({2, 2}, {runOf(1, 2, {1000}), runOf(3, 2, lapsEvery(1000, 2)),
                              runOf(1, 2, lapsEvery(1000, 3))});
  struct Case {
    const char* name;
    int firstRun;
    std::vector<std::string> keys;
    std::vector<int> runsShown;
  };
  const Case cases[] = {
      {"left, right, Esc; Enter ignored", 2, {"Enter", "Right", "Left", "Esc"}, {2, 3, 2}},
      {"clamped at both ends", 1, {"Left", "Right", "Right", "Right", "Esc"}, {1, 1, 2, 3, 3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    ChartRun c = runCharts(dir, race, curvesOfRun(k.firstRun, k.keys));
    ASSERT_EQ(c.result.exitCode, 0) << c.result.err;
    ASSERT_EQ(c.pictures.size(), k.runsShown.size());
    for (std::size_t i = 0; i < k.runsShown.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        EXPECT_EQ(samePicture(c.pictures[i], c.pictures[j]), k.runsShown[i] == k.runsShown[j])
            << "pictures " << i + 1 << " and " << j + 1;
  }
}

TEST(StatistkCharts, PanelByScriptedMousePresses) {
  // From run 2: the outline (10,20) and the gap (40,45) do nothing, "<" (30,45) goes to
  // run 1, ">" (50,45) back to run 2, "ENDE" (40,20) to the menu, whose keys come later.
  Race race = raceOf({2, 2}, {runOf(1, 2, {1000}), runOf(3, 2, lapsEvery(1000, 2))});
  TempDir dir;
  std::vector<std::string> keys = curvesOfRun(2, {});
  keys.insert(keys.end(), {"@10:00:30.00 End", "Enter"});
  writeFile(dir.file("rennen.pro"), statfixture::protocolText(race));
  ChartRun c = runCharts(dir, race, keys, {"10 20", "40 45", "30 45", "50 45", "40 20"});
  ASSERT_EQ(c.result.exitCode, 0) << c.result.err;
  ASSERT_EQ(c.pictures.size(), 3u);
  EXPECT_FALSE(samePicture(c.pictures[0], c.pictures[1]));
  EXPECT_TRUE(samePicture(c.pictures[0], c.pictures[2]));
  EXPECT_NE(c.result.finalText().find("Dateiauswahl"), std::string::npos);
}

TEST(StatistkCharts, F2SavesThePictureAndSaysSo) {
  TempDir dir;
  ChartRun c = runCharts(dir, raceOf({2, 2}, {runOf(1, 2, lapsEvery(2000, 5))}),
                         {"Enter", "Down", "Enter", "Enter", "F2", "F2", "Enter"});
  ASSERT_EQ(c.result.exitCode, 0) << c.result.err;
  ASSERT_GE(c.pictures.size(), 2u);
  Picture saved = statfixture::readPicture(dir.file("rennen_lauf01_balken.png"));
  ASSERT_EQ(saved.width, 640);
  // The file holds the chart as it was, never the message; the screen shows the message.
  EXPECT_TRUE(samePicture(saved, c.pictures.front()));
  const Picture& shown = c.pictures.back();
  int yellow = 0;
  for (int y = kMaxY - 16; y <= kMaxY; ++y)
    for (int x = 0; x < 320; ++x) yellow += shown.at(x, y) == kYellow ? 1 : 0;
  EXPECT_GT(yellow, 20);
  EXPECT_FALSE(fileExists(dir.file("rennen_lauf01_balken.png.tmp")));
}

// Races named with points (dates) or umlauts: each picture keeps the whole name of its
// race, so two races never write one file, and the menu names the race in its own letters.
TEST(StatistkCharts, PicturesAreNamedAfterTheWholeRaceName) {
  struct Case {
    std::string protocolName, pictureName, menuRow;
  };
  const Case cases[] = {
      {"lauf.15.03.pro", "lauf.15.03_lauf01_balken.png", "Protokolldatei : lauf.15.03.pro"},
      {"Müller-Cup.pro", "Müller-Cup_lauf01_balken.png", "Protokolldatei : Müller-Cup.pro"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file(c.protocolName),
              statfixture::protocolText(raceOf({2, 2}, {runOf(1, 2, lapsEvery(2000, 5))})));
    RunResult r = statfixture::runStatistk(
        dir, {"Enter", "Down", "Enter", "Enter", "F2", "Enter", "End", "Enter"});
    ASSERT_EQ(r.exitCode, 0) << c.protocolName << r.err;
    EXPECT_TRUE(fileExists(dir.file(c.pictureName))) << c.protocolName;
    EXPECT_NE(row(r.screenText(2), 22).find(c.menuRow), std::string::npos) << r.screenText(2);
  }
}

TEST(StatistkCharts, DegenerateRunsDrawWithoutFailing) {
  // Every chart of runs that would divide by zero or overrun the colours: no drivers, no
  // laps, a heat of 0 minutes, two equal entries, a last entry of 0, twenty drivers.
  std::vector<std::string> everyChart = {
      "Enter",                                                         // the file
      "Enter", "Enter", "Esc",                                         // Kurven
      "Down",  "Enter", "Enter", "Enter",                              // Balken
      "Down",  "Down",  "Enter", "Enter", "Esc",                       // Mittlere Zeiten
      "Down",  "Down",  "Down",  "Enter", "Enter", "Space", "Enter",   // Simulation
      "Down",  "Down",  "Down",  "Down",  "Enter", "Enter", "Enter"};  // Einzelstatistik
  struct Case {
    const char* name;
    std::vector<int> groupSizes;
    statfixture::Run run;
    std::string heatMinutes = "10";
    int tablePages = 1;
  };
  const Case cases[] = {
      {"no drivers", {1, 1}, {}},
      {"no laps", {2, 2}, runOf(1, 2, {})},
      {"0 minutes", {2, 2}, runOf(1, 2, {1000, 2000}), "0"},
      {"equal entries", {2, 2}, runOf(1, 2, {1000, 1000, 2000})},
      {"last entry 0", {2, 2}, runOf(1, 2, {0})},
      {"twenty drivers", {20, 1}, runOf(1, 20, lapsEvery(900, 30)), "10", 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    Race race = raceOf(k.groupSizes, {k.run});
    race.heatMinutes = k.heatMinutes;
    std::vector<std::string> keys = everyChart;
    for (int page = 2; page <= k.tablePages; ++page) keys.push_back("Enter");
    ChartRun c = runCharts(dir, race, keys);
    EXPECT_EQ(c.result.exitCode, 0) << c.result.err;
    EXPECT_GE(c.pictures.size(), 4u);
    EXPECT_NE(c.result.finalText().find("Dateiauswahl"), std::string::npos);
  }
}

TEST(StatistkCharts, SimulationAfterAllBarsScalesByItsOwnRun) {
  // Run 2 has more laps: after the ALLE series, run 1's replay must not keep its scale.
  Race race = raceOf({2, 2}, {runOf(1, 2, lapsEvery(1000, 5)), runOf(3, 2, lapsEvery(500, 20))});
  const std::vector<std::string> simulationOfRun1 = {"Down",  "Down",  "Down", "Enter",
                                                     "Enter", "Space", "Enter"};
  TempDir alone, afterBars;
  std::vector<std::string> keys = {"Enter"};
  keys.insert(keys.end(), simulationOfRun1.begin(), simulationOfRun1.end());
  ChartRun a = runCharts(alone, race, keys);
  keys = {"Enter", "Down", "Enter", "Down", "Down", "Enter", "Enter"};
  keys.insert(keys.end(), simulationOfRun1.begin(), simulationOfRun1.end());
  ChartRun b = runCharts(afterBars, race, keys);
  ASSERT_EQ(a.result.exitCode, 0) << a.result.err;
  ASSERT_EQ(b.result.exitCode, 0) << b.result.err;
  ASSERT_FALSE(a.pictures.empty());
  ASSERT_FALSE(b.pictures.empty());
  EXPECT_TRUE(samePicture(a.pictures.back(), b.pictures.back()));
  // Its own scale: the bar of 5 laps reaches (maxX - 140) pixels from column 110.
  EXPECT_EQ(a.pictures.back().at(110 + 495, 150), kBlue);
  EXPECT_EQ(a.pictures.back().at(110 + 505, 150), kBlack);
}

TEST(StatistkCharts, EscDoesNotEndTheChartsThatWaitForEnter) {
  // The bar chart and the replay wait for Enter: an Esc there is ignored (before the replay's
  // start it is the key that starts it), and a replay of all runs goes on to the next run.
  // Were Esc to end a chart, the Enter after it would reach the menu and the run list, and
  // the script would run out there.
  Race race = raceOf({2, 2}, {runOf(1, 2, lapsEvery(1000, 5)), runOf(3, 2, lapsEvery(1000, 4))});
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::size_t pictures;
  };
  const Case cases[] = {
      {"Balken", {"Enter", "Down", "Enter", "Enter", "Esc", "Enter"}, 1},
      {"Simulation",
       {"Enter", "Down", "Down", "Down", "Enter", "Enter", "Space", "Esc", "Enter"},
       2},
      {"Simulation started with Esc",
       {"Enter", "Down", "Down", "Down", "Enter", "Enter", "Esc", "Esc", "Enter"},
       2},
      {"Simulation of all runs",
       {"Enter", "Down", "Down", "Down", "Enter", "Down", "Down", "Enter", "Space", "Esc", "Enter",
        "Space", "Esc", "Enter"},
       4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    ChartRun c = runCharts(dir, race, k.keys);
    ASSERT_EQ(c.result.exitCode, 0) << c.result.err;
    EXPECT_EQ(c.pictures.size(), k.pictures);
    EXPECT_NE(c.result.finalText().find("Dateiauswahl"), std::string::npos);
  }
}
