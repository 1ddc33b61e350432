// The standings of the race so far ("Gesamtstatistik"): after every heat of a G = 2, H = 3
// race the table F2 writes holds the drivers in the order, and with the totals, that finale
// itself computes from the same heats; nothing in the race folder changes but the two files.
#include <gtest/gtest.h>

#include <filesystem>

#include "statfixture.h"
#include "tests/support/zvtest.h"

using namespace zvtest;
using statfixture::Race;

namespace {

std::vector<std::string> crlfSplit(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = text.find("\r\n", i);
    if (j == std::string::npos) j = text.size();
    out.push_back(text.substr(i, j - i));
    i = j + 2;
  }
  return out;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  for (;;) {
    std::size_t j = line.find(';', i);
    out.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) return out;
    i = j + 1;
  }
}

// A driver's totals as finale's file holds them: start number, laps, penalty, hundredths.
struct Totals {
  int startNumber;
  long laps, penalty, time;
  bool operator==(const Totals&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Totals& t) {
  return os << "#" << t.startNumber << " " << t.laps << "-" << t.penalty << " " << t.time;
}

// Heat runs of groups of 3 and 2 drivers (start numbers 1-3 and 4-5), made so that heats
// are struck, penalties count, and equal net laps fall to the time.
Race heatsOfRace() {
  Race race;
  race.groupSizes = {3, 2};
  auto driver = [](int start, int laps, int lapTime, int penalty) {
    statfixture::Driver d{start, {}, penalty};
    for (int k = 1; k <= laps; ++k) d.lapEntries.push_back(k * lapTime);
    return d;
  };
  using R = statfixture::Run;
  race.runs = {
      R{{driver(1, 20, 3000, 0), driver(2, 22, 2700, 0), driver(3, 21, 2800, 2)}},
      R{{driver(4, 19, 3100, 0), driver(5, 23, 2600, 0)}},
      R{{driver(1, 23, 2600, 0), driver(2, 18, 3300, 0), driver(3, 21, 2810, 0)}},
      R{{driver(4, 22, 2700, 1), driver(5, 17, 3500, 0)}},
      R{{driver(1, 21, 2850, 0), driver(2, 24, 2500, 3), driver(3, 12, 5000, 0)}},
      R{{driver(4, 21, 2820, 0), driver(5, 22, 2650, 0)}},
  };
  return race;
}

// statistk's standings of the protocol as its F2 table, best first.
std::vector<std::vector<std::string>> standingsTable(const Race& race, int& exitCode) {
  TempDir dir;
  std::string protocol = statfixture::protocolText(race);
  writeFile(dir.file("rennen.pro"), protocol);
  RunResult r = statfixture::runStatistk(dir, {"Enter", "Down", "Down", "Down", "Down", "Down",
                                               "Enter", "F2", "Enter", "End", "Enter"});
  exitCode = r.exitCode;
  EXPECT_EQ(readFile(dir.file("rennen.pro")), protocol) << "the protocol is only read";
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.work()))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // Named after the last heat counted (all runs so far before the first).
  std::string stem = race.runs.empty()
                         ? std::string("rennen_alle_gesamt")
                         : "rennen_lauf0" + std::to_string(race.runs.size()) + "_gesamt";
  EXPECT_EQ(names, (std::vector<std::string>{"rennen.pro", stem + ".csv", stem + ".png"}));
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> lines = crlfSplit(readFile(dir.file(stem + ".csv")));
  EXPECT_GE(lines.size(), 1u);
  for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back(fields(lines[i]));
  return rows;
}

// finale's ranking of the same heats: the protocol as if its heats ended after `rounds`
// heat numbers, with the heats struck that leave the best H - D of each driver.
std::vector<Totals> finaleRanking(Race race, int rounds) {
  race.heatsPerGroup = rounds;
  race.heatsDropped = std::to_string(std::max(0, rounds - 2));
  TempDir dir;
  writeFile(dir.file("RENNEN.pro"), statfixture::protocolText(race));
  writeFile(dir.file("buff.dat"), "RENNEN.pro\r\n");
  RunResult r = runProgram("finale", dir, {.keys = {"Enter"}});
  EXPECT_EQ(r.exitCode, 77) << r.err;
  std::vector<std::string> l = crlfSplit(readFile(dir.file("RENNEN.FIN")));
  std::vector<Totals> worstFirst;
  for (std::size_t i = 0; i + 3 < l.size(); i += 4)
    worstFirst.push_back({std::stoi(l[i].substr(0, l[i].find(','))), std::stol(l[i + 1]),
                          std::stol(l[i + 2]), std::stol(l[i + 3])});
  return {worstFirst.rbegin(), worstFirst.rend()};
}

Totals totalsOfRow(const std::vector<std::string>& f) {
  // Platz;Startnummer;Name;Gruppe;Gruppenplatz;Vorläufe;Gestrichen;Runden;Abzug;Netto;Zeit;Finale
  std::string seconds = f.at(10);
  seconds.erase(seconds.find(','), 1);
  return {std::stoi(f.at(1)), std::stol(f.at(7)), std::stol(f.at(8)), std::stol(seconds)};
}

}  // namespace

TEST(StatistkStandings, AfterEveryHeatTheyAreFinalesRankingOfTheHeatsSoFar) {
  const Race whole = heatsOfRace();
  for (int heats = 1; heats <= 6; ++heats) {
    SCOPED_TRACE(testing::Message() << "after heat run " << heats);
    Race race = whole;
    race.runs.resize(heats);
    int exitCode = -1;
    auto table = standingsTable(race, exitCode);
    ASSERT_EQ(exitCode, 0);
    ASSERT_EQ(table.size(), 5u);
    std::vector<Totals> ours;
    for (const auto& row : table) ours.push_back(totalsOfRow(row));
    // Every driver's heats so far; none struck while his heats do not pass H - D = 2.
    for (const auto& row : table) {
      int group = row.at(3) == "A" ? 1 : 2;
      int driven = heats >= group ? (heats - group) / 2 + 1 : 0;
      EXPECT_EQ(row.at(5), std::to_string(driven)) << row.at(2);
      EXPECT_EQ(row.at(6), driven == 3 ? "1" : "0") << row.at(2);
    }
    // Whole heat numbers: the order and totals of finale's own ranking; the best two (the
    // size of the last group) drive final A, the other three final B.
    if (heats % 2 == 0) {
      EXPECT_EQ(ours, finaleRanking(race, heats / 2));
      for (std::size_t place = 0; place < table.size(); ++place)
        EXPECT_EQ(table[place].at(11), place < 2 ? "A" : "B");
    }
  }
}

TEST(StatistkStandings, RefusedForAFreeRaceAndShowsTheDriversBeforeTheFirstHeat) {
  Race fresh = heatsOfRace();
  fresh.runs.clear();
  int exitCode = -1;
  auto table = standingsTable(fresh, exitCode);
  ASSERT_EQ(exitCode, 0);
  ASSERT_EQ(table.size(), 5u);
  for (const auto& row : table) EXPECT_EQ(row.at(9), "0");
  // All equal: finale's order leaves the drivers in slot order, worst first, so the last
  // slot stands at the head (and would drive final A).
  EXPECT_EQ(table[0].at(2), "Nach5 Vor5");
  EXPECT_EQ(table[4].at(2), "Nach1 Vor1");

  Race free;
  free.free = true;
  free.groupSizes = {2};
  free.runs = {statfixture::runOf(1, 2, {1000, 2000})};
  TempDir dir;
  writeFile(dir.file("frei.pro"), statfixture::protocolText(free));
  RunResult r = statfixture::runStatistk(
      dir, {"Enter", "Down", "Down", "Down", "Down", "Down", "Enter", "Esc", "End", "Enter"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GT(statfixture::dumpShowing(r, "Gesamtstatistik nur für Gruppenrennen"), 0);
  EXPECT_TRUE(statfixture::picturesIn(dir.root() + "/png").empty());
}

TEST(StatistkStandings, ANameASpreadsheetWouldEvaluateIsWrittenAsText) {
  Race race = heatsOfRace();
  race.runs.resize(1);
  race.runs[0].drivers[0].surname = "=1+1";
  race.runs[0].drivers[1].surname = "Ko;ch";
  int exitCode = -1;
  auto table = standingsTable(race, exitCode);
  ASSERT_EQ(exitCode, 0);
  std::vector<std::string> names;
  for (const auto& row : table) names.push_back(row.at(2));
  EXPECT_NE(std::find(names.begin(), names.end(), "\"'=1+1 Vor1\""), names.end());
  // "Ko;ch Vor2" is quoted, so its ";" splits this plain reading in two.
  EXPECT_NE(std::find(names.begin(), names.end(), "\"Ko"), names.end());
}

// A hand-edited last lap entry of the lowest number has no positive twin: the standings
// take it as finale does (the largest run time), so both rank alike.
TEST(StatistkStandings, AnExtremeLastLapEntryCountsAsInFinale) {
  Race race = heatsOfRace();
  race.runs[2].drivers[0].lapEntries.back() = INT32_MIN;  // driver 1's best heat, kept
  int exitCode = -1;
  auto table = standingsTable(race, exitCode);
  ASSERT_EQ(exitCode, 0);
  std::vector<Totals> ours;
  for (const auto& row : table) ours.push_back(totalsOfRow(row));
  EXPECT_EQ(ours, finaleRanking(race, 3));
}

// A race of 100 drivers does not fit one screen at readable rows: two pages of 50, each
// above the hint line, Enter turning the page.
TEST(StatistkStandings, AHundredDriversGoOnTwoPages) {
  Race race = heatsOfRace();
  race.groupSizes = {50, 50};
  race.runs.clear();
  TempDir dir;
  writeFile(dir.file("rennen.pro"), statfixture::protocolText(race));
  RunResult r = statfixture::runStatistk(dir, {"Enter", "Down", "Down", "Down", "Down", "Down",
                                               "Enter", "Enter", "Enter", "End", "Enter"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> files = statfixture::picturesIn(dir.root() + "/png");
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& file : files) {
    statfixture::Picture p = statfixture::readPicture(file);
    int rowPixels = 0, belowRows = 0;
    // The rows' colours are those of the two heat groups (light green, light cyan).
    for (int y = 88; y < 470; ++y)
      for (int x = 0; x < 640; ++x)
        if (p.at(x, y) == 10 || p.at(x, y) == 11) (y < 450 ? rowPixels : belowRows) += 1;
    EXPECT_GT(rowPixels, 1000) << file;
    EXPECT_EQ(belowRows, 0) << file << ": no row reaches the hint line";
  }
}
