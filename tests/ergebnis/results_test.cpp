// Ranking and loading of runs and of the final result.
#include <gtest/gtest.h>

#include <memory>

#include "fixturerace.h"
#include "racefiles/results.h"
#include "tests/support/zvtest.h"

namespace {

ResultRow rowOf(int startNumber, int laps, int penalty, TimeHundredths end) {
  ResultRow r;
  r.startNumber = static_cast<int16_t>(startNumber);
  r.laps = static_cast<uint16_t>(laps);
  r.penaltyLaps = static_cast<uint16_t>(penalty);
  r.endTime = end;
  return r;
}

struct RankCase {
  const char* what;
  std::vector<ResultRow> rows;
  std::vector<int> expectedStartNumbers;  // in ranking order
};

TEST(RankRows, OrdersByNetLapsThenEndTime) {
  const RankCase cases[] = {
      {"30-2 and 28-0 tie on net 28: the earlier end time first",
       {rowOf(1, 30, 2, 60500), rowOf(2, 28, 0, 60100)},
       {2, 1}},
      {"the penalised driver ahead when he finished sooner",
       {rowOf(1, 28, 0, 60500), rowOf(2, 30, 2, 60100)},
       {2, 1}},
      {"0 laps with end time 0 ahead of an equal net with a positive end time",
       {rowOf(1, 1, 1, 900), rowOf(2, 0, 0, 0)},
       {2, 1}},
      {"a negative net below every net of 0 or more",
       {rowOf(1, 2, 5, 100), rowOf(2, 0, 0, 0), rowOf(3, 4, 0, 4000)},
       {3, 2, 1}},
      // Equal rows stay in the order the exchanges leave them, whatever their start numbers.
      {"the exchange with the leader reverses two drivers without laps",
       {rowOf(1, 0, 0, 0), rowOf(2, 0, 0, 0), rowOf(3, 5, 0, 4000)},
       {3, 2, 1}},
      {"equal end times: the later row moved up by the exchange stays first",
       {rowOf(1, 10, 0, 500), rowOf(2, 10, 0, 300), rowOf(3, 10, 0, 300)},
       {3, 2, 1}},
      {"a full tie keeps the record's order when nothing moves it",
       {rowOf(9, 10, 0, 5000), rowOf(4, 10, 0, 5000)},
       {9, 4}},
  };
  for (const RankCase& c : cases) {
    auto sheet = std::make_unique<ResultSheet>();
    sheet->rowCount = static_cast<int>(c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) sheet->rows[i] = c.rows[i];
    rankRows(*sheet);
    std::vector<int> got;
    for (int i = 0; i < sheet->rowCount; ++i) got.push_back(sheet->rows[i].startNumber);
    EXPECT_EQ(got, c.expectedStartNumbers) << c.what;
  }
}

TEST(IdentityLine, StartNumberAndDisplayName) {
  EXPECT_EQ(startNumberOf("7,Meier,Hans"), 7);
  EXPECT_EQ(displayName("7,Meier,Hans"), " Meier Hans");
  EXPECT_EQ(displayName("7,Meier,Hans").size(), 11u);
  EXPECT_EQ(displayName("12,von,Berg,Udo"), " von Berg Udo");
  EXPECT_EQ(displayName("12"), "");
  EXPECT_EQ(startNumberOf(",Meier,Hans"), 0);
}

TEST(EndTime, MagnitudeOfTheLastEntry) {
  RunDriverResult d;
  EXPECT_EQ(endTime(d), 0);
  d.laps = 2;
  d.lapEntries[0] = 905;
  d.lapEntries[1] = -1810;
  EXPECT_EQ(endTime(d), 1810);
}

class LoadTest : public ::testing::Test {
 protected:
  zvtest::TempDir dir;
  std::string path = dir.file("rennen.pro");
  std::unique_ptr<ResultSheet> sheet = std::make_unique<ResultSheet>();
};

TEST_F(LoadTest, RunsFollowTheMarkerOfTheRunBefore) {
  fixture::writeSmallRace(path, 8);
  for (int r : {1, 5, 8}) {
    ASSERT_EQ(loadRun(path, r, *sheet).status, ResultStatus::Ok) << r;
    EXPECT_EQ(sheet->runNumber, r);
    EXPECT_EQ(sheet->dateText, " 01.05.1994");
    // Run 1 and 5 are heats of group A (5 drivers), run 8 the final of A (4 drivers).
    EXPECT_EQ(sheet->rowCount, r == 8 ? 4 : 5) << r;
  }
  ASSERT_EQ(loadRun(path, 1, *sheet).status, ResultStatus::Ok);
  EXPECT_EQ(sheet->startTimeText, "09:21:47");  // 3270700 + 100000 hundredths
  for (int i = 1; i < sheet->rowCount; ++i)
    EXPECT_GE(netLaps(sheet->rows[i - 1]), netLaps(sheet->rows[i]));
  const ResultRow& berger = sheet->rows[0];
  ASSERT_EQ(berger.startNumber, 1);  // 17 laps, the most
  EXPECT_EQ(berger.laps, 17);
  EXPECT_EQ(berger.displayName, " Berger Anna");
  EXPECT_FALSE(berger.confirmed[0]);
  EXPECT_TRUE(berger.confirmed[1]);  // stored negated
  EXPECT_EQ(berger.lapEntries[1], 2 * 906);
  EXPECT_EQ(lapTime(berger, 2), 906);
  EXPECT_EQ(berger.endTime, 17 * 906);
}

TEST_F(LoadTest, RefusesWhatItCannotFind) {
  fixture::writeSmallRace(path, 3);
  ResultLoad load = loadRun(path, 4, *sheet);
  EXPECT_EQ(load.status, ResultStatus::RunMissing);
  EXPECT_EQ(load.message, "Lauf 4 fehlt im Protokoll");
  EXPECT_EQ(loadFinalResult(path, *sheet).status, ResultStatus::FinalsIncomplete);

  zvtest::writeFile(dir.file("fremd.pro"), "PROTOKOLL3\r\n");
  load = loadRun(dir.file("fremd.pro"), 1, *sheet);
  EXPECT_EQ(load.status, ResultStatus::NotAProtocol);
  EXPECT_EQ(load.message, "Fataler Fehler -Programmabbruch-");
  EXPECT_EQ(loadFinalResult(dir.file("fremd.pro"), *sheet).message, "Leider keine Protokolldatei");
  EXPECT_EQ(loadRun(dir.file("fehlt.pro"), 1, *sheet).status, ResultStatus::OpenFailed);

  // A marker edited away: run 3 can no longer be found, and is not searched for past it.
  std::string text = zvtest::readFile(path);
  std::size_t marker = text.find("# 2#\r\n");
  ASSERT_NE(marker, std::string::npos);
  text.replace(marker, 4, "#xx#");
  zvtest::writeFile(path, text);
  EXPECT_EQ(loadRun(path, 3, *sheet).status, ResultStatus::Damaged);
}

TEST_F(LoadTest, FinalResultRanksTheFinalsTogether) {
  // Final 1 (letter B, the lowest) and final 2 (letter A): Meier drives the lowest final
  // with more net laps than everybody in the top final and ranks first.
  std::vector<fixture::Run> runs(6);
  for (int r = 0; r < 6; ++r)
    for (int k = 0; k < 2; ++k)
      runs[r].push_back({(r % 2) * 2 + k, fixture::steadyLaps(5, 1000), 0});
  runs.push_back({{2, fixture::steadyLaps(12, 900), 0}, {3, fixture::steadyLaps(3, 900), 0}});
  runs.push_back({{0, fixture::steadyLaps(11, 800), 0}, {1, fixture::steadyLaps(12, 800), 1}});
  std::vector<fixture::Driver> drivers = {
      {1, "Anna", "Berger"}, {2, "Bernd", "Roth"}, {7, "Hans", "Meier"}, {4, "Dieter", "Engel"}};
  fixture::writeGroupRace(path, {2, 2}, 3, drivers, runs);
  ASSERT_EQ(loadFinalResult(path, *sheet).status, ResultStatus::Ok);
  ASSERT_EQ(sheet->rowCount, 4);
  std::vector<int> order;
  for (int i = 0; i < 4; ++i) order.push_back(sheet->rows[i].startNumber);
  // Meier 12; Roth 12 - 1 = 11 at 9600 and Berger 11 at 8800: Berger first; Engel 3.
  EXPECT_EQ(order, (std::vector<int>{7, 1, 2, 4}));
  EXPECT_EQ(sheet->runNumber, 0);
  EXPECT_EQ(sheet->rows[0].endTime, 12 * 900);
}

TEST_F(LoadTest, OverviewNamesTheRuns) {
  fixture::writeSmallRace(path, 8);
  RaceOverview race;
  ASSERT_EQ(loadRaceOverview(path, race).status, ResultStatus::Ok);
  EXPECT_EQ(race.lastRun, 8);
  EXPECT_EQ(race.eventTitle, "Sommerpokal");
  EXPECT_EQ(runTitle(race, 1), "1 Vorlauf, Gruppe A");
  EXPECT_EQ(runTitle(race, 4), "2 Vorlauf, Gruppe B");
  EXPECT_EQ(runTitle(race, 7), "B - FINALE");
  EXPECT_EQ(runTitle(race, 8), "A - FINALE");

  fixture::writeFreeRace(dir.file("frei.pro"), fixture::smallRaceDrivers(),
                         {{{0, {900}, 0}}, {{1, {}, 0}}}, {"Training", ""});
  ASSERT_EQ(loadRaceOverview(dir.file("frei.pro"), race).status, ResultStatus::Ok);
  EXPECT_EQ(race.lastRun, 2);
  EXPECT_EQ(runTitle(race, 1), "Training");
  EXPECT_EQ(runTitle(race, 2), "");
}

}  // namespace
