// The pieces of the statistics program in-process: button hits, lap extremes, speed, the
// replay's growth, colour wrap, and the pointer kept between panels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/graphics/graphics.h"
#include "platform/graphics/mouse.h"
#include "statistk/buttonpanel.h"
#include "statistk/chartaxes.h"
#include "statistk/runlists.h"
#include "statistk/runreplay.h"
#include "statistk/statstate.h"
#include "tests/support/zvtest.h"

namespace {

RunDriverData driverWith(std::vector<int> entries) {
  RunDriverData d;
  d.laps = static_cast<int>(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) d.lapEntries[k] = entries[k];
  return d;
}

}  // namespace

TEST(StatistkPieces, HitButtonCountsTheInsideOnly) {
  struct Case {
    int x, y, button;
  };
  const Case cases[] = {{40, 20, 1}, {10, 20, 0}, {70, 20, 0},  {40, 10, 0}, {11, 11, 1},
                        {30, 45, 2}, {50, 45, 3}, {40, 45, 0},  {38, 45, 0}, {42, 45, 0},
                        {69, 54, 3}, {40, 32, 0}, {100, 100, 0}};
  ButtonPanel panel;
  for (const Case& c : cases) {
    panel.x = c.x;
    panel.y = c.y;
    EXPECT_EQ(hitButton(panel), c.button) << c.x << "," << c.y;
  }
}

TEST(StatistkPieces, BestAndSlowestLap) {
  struct Case {
    std::vector<int> entries;
    int best, slowest;
  };
  const Case cases[] = {
      {{1000, 1950, 2880}, 3, 2},        // laps 10.00, 9.50, 9.30: lap 1 no candidate
      {{1000, 1950}, 2, 2},              // two laps: the shorter of both, slowest lap 2
      {{900, 1950}, 1, 2},               // two laps: lap 1 may be the best
      {{1000, 2000}, 1, 2},              // a tie goes to the earlier lap
      {{1000, 2000, 2900, 3800}, 3, 2},  // ties among laps 2 ... L: the earlier one
      {{1000}, 1, 1},
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    LapExtremes x = lapExtremes(driverWith(c.entries));
    EXPECT_EQ(x.bestLap, c.best) << c.entries.size() << " laps";
    EXPECT_EQ(x.slowestLap, c.slowest) << c.entries.size() << " laps";
  }
  EXPECT_EQ(lapDurationText(6530), " 1: 5:30");
  EXPECT_EQ(lapDurationText(930), " 0: 9:30");
}

TEST(StatistkPieces, AverageSpeedWithoutOverflow) {
  std::vector<int> hundred(100), twentyFive(25);
  for (int k = 1; k <= 100; ++k) hundred[k - 1] = 600 * k;
  for (int k = 1; k <= 25; ++k) twentyFive[k - 1] = 2400 * k;
  double kmh = 0;
  ASSERT_TRUE(averageSpeedKmh(driverWith(twentyFive), 179, kmh));
  EXPECT_NEAR(kmh, 26.85, 1e-9);
  ASSERT_TRUE(averageSpeedKmh(driverWith(hundred), 60, kmh));
  EXPECT_NEAR(kmh, 36.0, 1e-9);
  ASSERT_TRUE(averageSpeedKmh(driverWith({100 * 360000}), 5000, kmh));  // 100 hours
  EXPECT_NEAR(kmh, 0.05, 1e-9);
  EXPECT_FALSE(averageSpeedKmh(driverWith({0}), 179, kmh));
  EXPECT_FALSE(averageSpeedKmh(driverWith({}), 179, kmh));
}

TEST(StatistkPieces, ReplayBarGrowsAtTheLapsPace) {
  const double pixelsPerLap = 100.0;
  RunDriverData d = driverWith({1000, 1500});
  ReplayBar bar;
  advanceReplayBar(d, bar, 20, pixelsPerLap);
  EXPECT_DOUBLE_EQ(bar.lengthPx, 20 * pixelsPerLap / 1000);
  for (int t = 40; t <= 1000; t += 20) advanceReplayBar(d, bar, t, pixelsPerLap);
  EXPECT_NEAR(bar.lengthPx, pixelsPerLap, 20 * pixelsPerLap / 1000 + 1e-9);
  EXPECT_EQ(bar.nextLap, 2);
  for (int t = 1020; t <= 2000; t += 20) advanceReplayBar(d, bar, t, pixelsPerLap);
  EXPECT_NEAR(bar.lengthPx, 2 * pixelsPerLap, 2 * 20 * pixelsPerLap / 500);
  EXPECT_EQ(bar.nextLap, 3);  // stopped after the last lap
  double finalLength = bar.lengthPx;
  advanceReplayBar(d, bar, 2020, pixelsPerLap);
  EXPECT_EQ(bar.lengthPx, finalLength);

  // Two equal entries: a lap of no time adds its length at once instead of dividing by 0.
  RunDriverData same = driverWith({1000, 1000, 1200});
  ReplayBar b2;
  for (int t = 20; t <= 1000; t += 20) advanceReplayBar(same, b2, t, pixelsPerLap);
  EXPECT_TRUE(std::isfinite(b2.lengthPx));
  EXPECT_NEAR(b2.lengthPx, 2 * pixelsPerLap, 20 * pixelsPerLap / 1000 + 1e-9);
}

TEST(StatistkPieces, ColoursAndPatternsStartOverWithoutBlack) {
  EXPECT_EQ(driverColour(1), 1);
  EXPECT_EQ(driverColour(15), 15);
  EXPECT_EQ(driverColour(16), 1);
  EXPECT_EQ(driverColour(50), 5);
  EXPECT_EQ(driverPattern(11), 11);
  EXPECT_EQ(driverPattern(12), 1);
  EXPECT_EQ(lapStepPx(0), 0);
  EXPECT_EQ(lapStepPx(35), 9);
}

TEST(StatistkPieces, PointerComesBackWhereItWasPressed) {
  zvtest::TempDir dir;
  zvtest::writeFile(dir.root() + "/mouse", "60 50\n");
  setenv("ZV_GRAPHICS", ("png:" + dir.root() + "/png").c_str(), 1);
  setenv("ZV_MOUSE", (dir.root() + "/mouse").c_str(), 1);
  ASSERT_TRUE(gfx::openGraphics()) << gfx::graphicsFailure();
  ButtonPanel panel;
  EXPECT_EQ(runButtonPanel(panel, {"kurven", 1}), 2);
  EXPECT_EQ(panel.x, 60);
  EXPECT_EQ(panel.y, 50);
  drawButtonPanel(panel);
  gfx::MousePosition at = gfx::mouseGetPosition();
  EXPECT_EQ(at.x, 60);
  EXPECT_EQ(at.y, 50);
  gfx::closeGraphics();
  unsetenv("ZV_GRAPHICS");
  unsetenv("ZV_MOUSE");
}

constexpr std::string_view kNextPageTitle = "Weitere Läufe"_cp;
constexpr std::string_view kPreviousPageTitle = "Vorherige Läufe"_cp;

TEST(StatistkPieces, GroupRunListPageByPage) {
  // G = 2, H = 9: 18 heats and 2 finals, with "ALLE": more than the screen holds at once.
  stats.overview.mode = RaceMode::Group;
  stats.overview.groupCount = 2;
  stats.overview.heatsPerGroup = 9;
  struct Expected {
    int firstRun;
    std::vector<std::string> titles;  // the entries after the runs
    int runs, frameBottom;
  };
  const Expected pages[] = {
      {1, {"ALLE", std::string(kNextPageTitle), "Zurueck"}, 12, 23},
      {13, {"ALLE", std::string(kPreviousPageTitle), "Zurueck"}, 8, 19},
  };
  for (const Expected& e : pages) {
    auto page = std::make_unique<RunListPage>();
    buildGroupRunPage(20, true, e.firstRun, *page);
    ASSERT_EQ(page->count, e.runs + 3) << e.firstRun;
    EXPECT_EQ(page->frameBottom, e.frameBottom);
    for (int k = 1; k <= e.runs; ++k) {
      EXPECT_EQ(page->values[k], e.firstRun + k - 1);
      EXPECT_EQ(page->entries[k].y, k + 5);
    }
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(page->entries[e.runs + k].title, e.titles[k - 1]);
    EXPECT_EQ(page->values[e.runs + 1], 21);  // ALLE is count + 1 on every page
    EXPECT_EQ(page->values[e.runs + 2], e.firstRun == 1 ? kNextPage : kPreviousPage);
    EXPECT_EQ(page->entries[e.runs + 3].y, e.runs + 3 + 6);  // a blank row above "Zurueck"
  }
  auto last = std::make_unique<RunListPage>();
  buildGroupRunPage(20, true, 13, *last);
  EXPECT_EQ(last->entries[7].title, "B - FINALE");
  EXPECT_EQ(last->entries[8].title, "A - FINALE");
  EXPECT_EQ(last->entries[8].x, 30);
  EXPECT_EQ(last->entries[1].title, " 7 Vorlauf, Gruppe A");
  EXPECT_EQ(last->entries[1].x, 27);
}
