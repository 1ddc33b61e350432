// The finals program on hand-made protocols: when it refuses, how it scores, strikes and
// ranks, the finals file it writes and the screen it leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <climits>
#include <cstdio>
#include <functional>

#include "tests/support/zvtest.h"

using namespace zvtest;

namespace {

// One driver in one heat: his lap entries (run times, negated for a barrier contact) and
// penalty laps.
struct Heat {
  std::vector<int> entries;
  int penalty = 0;
};
// n laps one minute apart.
Heat laps(int n, int penalty = 0) {
  Heat h{{}, penalty};
  for (int k = 1; k <= n; ++k) h.entries.push_back(k * 6000);
  return h;
}

// A group race of drivers 1..N (start number k, "Nach<k>", "Vorn<k>"), group 1 first, with
// the given number of recorded runs; heat(run, driver) gives each driver's result.
struct Race {
  std::vector<int> sizes{3, 2};
  int heats = 3;
  int dropped = 1;
  int runs = 6;
  std::function<Heat(int run, int driver)> heat = [](int, int driver) { return laps(10 + driver); };
  std::string header = "PROTOKOLL2_94";
};

std::string identity(int k) {
  return std::to_string(k) + ",Nach" + std::to_string(k) + ",Vorn" + std::to_string(k);
}

std::string protocolText(const Race& race) {
  int g = static_cast<int>(race.sizes.size());
  int n = 0;
  for (int s : race.sizes) n += s;
  std::vector<std::string> l{race.header,
                             std::to_string(g),
                             std::to_string(race.heats),
                             "10",
                             std::to_string(race.dropped),
                             "15",
                             "Test",
                             "179",
                             "N",
                             "N",
                             "N",
                             "1",
                             std::to_string(n),
                             std::to_string(g)};
  for (int s : race.sizes) l.push_back(std::to_string(s));
  int k = 0;
  for (int group = 1; group <= g; ++group)
    for (int p = 1; p <= race.sizes[group - 1]; ++p) {
      ++k;
      std::vector<std::string> fields{std::to_string(k), "Vorn" + std::to_string(k),
                                      "Nach" + std::to_string(k)};
      fields.resize(12);
      l.insert(l.end(), fields.begin(), fields.end());
      l.push_back("Ende Fahrer " + std::to_string(p) + " Gruppe " + std::to_string(group));
    }
  l.push_back("# 0#");
  l.push_back("ENDE DER EINSTELLUNGEN");
  for (int run = 1; run <= race.runs; ++run) {
    int group = (run - 1) % g + 1;
    bool final = run > g * race.heats;
    int first = 1;
    for (int i = 1; i < group; ++i) first += race.sizes[i - 1];
    l.push_back("Anzahl der Fahrer : " + std::to_string(race.sizes[group - 1]));
    l.push_back("Startzeit         : 01.05.1994,3240000");
    for (int p = 1; p <= race.sizes[group - 1]; ++p) {
      int driver = first + p - 1;
      Heat h = final ? laps(1) : race.heat(run, driver);
      l.push_back(identity(driver));
      l.push_back(std::to_string(h.entries.size()));
      l.push_back(std::to_string(h.penalty));
      for (int e : h.entries) l.push_back(std::to_string(e));
      l.push_back("Ende Fahrer " + std::to_string(p));
    }
    l.push_back(run < 10 ? "# " + std::to_string(run) + "#" : "#" + std::to_string(run) + "#");
    if (race.header != "PROTOKOLL2OEFMAV")  // mode 2 records end with their marker
      l.push_back("ENDE DES " + std::to_string(run) + " LAUFS");
  }
  return crlfLines(l);
}

// The protocol as RENNEN.pro with buff.dat naming it; finale run with Esc for every box and
// Enter for every page.
RunResult runFinale(const TempDir& dir, const std::string& protocol) {
  writeFile(dir.file("RENNEN.pro"), protocol);
  writeFile(dir.file("buff.dat"), "RENNEN.pro\r\n");
  RunOptions o;
  o.keys = {"Esc", "Esc", "Enter", "Enter"};
  return runProgram("finale", dir, o);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = text.find("\r\n", i);
    if (j == std::string::npos) j = text.size();
    out.push_back(text.substr(i, j - i));
    i = j + 2;
  }
  return out;
}

bool anyScreenShows(const RunResult& r, const std::string& text) {
  for (int n = 1; n <= r.screenCount(); ++n)
    if (r.screenText(n).find(text) != std::string::npos) return true;
  return false;
}

// The finals file as (identity, laps total, penalty total, time total) rows, worst first.
struct Row {
  std::string identity;
  long laps, penalty, time;
  bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << r.identity << " " << r.laps << " " << r.penalty << " " << r.time;
}
std::vector<Row> finalsRows(const TempDir& dir) {
  std::vector<std::string> l = lines(readFile(dir.file("RENNEN.FIN")));
  std::vector<Row> rows;
  for (std::size_t i = 0; i + 3 < l.size(); i += 4)
    rows.push_back({l[i], std::stol(l[i + 1]), std::stol(l[i + 2]), std::stol(l[i + 3])});
  return rows;
}

const char* const kNotReached = "Entweder Finale noch nicht erreicht oder schon ueberschritten";

}  // namespace

TEST(Finale, WritesTheFinalsFileOnlyRightAfterTheLastHeat) {
  auto withRuns = [](int runs) {
    Race r;
    r.runs = runs;
    return protocolText(r);
  };
  Race tooManyStruck;
  tooManyStruck.dropped = 4;
  // The setting line of heats struck, hand-edited to no number.
  std::string noNumberStruck = protocolText(Race{});
  noNumberStruck.replace(noNumberStruck.find("\r\n1\r\n15\r\n"), 9, "\r\nx\r\n15\r\n");
  const std::string freeRace = crlfLines(
      {"PROTOKOLL2FREI", "", "184", "N", "N", "N", "1", "0", "# 0#", "ENDE DER EINSTELLUNGEN"});
  struct Case {
    const char* what;
    std::string protocol;
    std::vector<const char*> boxes;
  };
  const Case cases[] = {
      {"5 runs: heats not complete", withRuns(5), {kNotReached}},
      {"7 runs: the first final recorded", withRuns(7), {kNotReached}},
      {"free race", freeRace, {"Leider keine Protokolldatei", kNotReached}},
      {"free race cut short",
       crlfLines({"PROTOKOLL2FREI", "", "184"}),
       {"Leider keine Protokolldatei", kNotReached}},
      {"more heats struck than run",
       protocolText(tooManyStruck),
       {"Zu streichende Vorläufe: 0 bis 3, nicht 4"}},
      {"heats struck not a number", noNumberStruck, {"Zu streichende Vorläufe: 0 bis 3, nicht x"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunResult r = runFinale(dir, c.protocol);
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    for (const char* box : c.boxes) EXPECT_TRUE(anyScreenShows(r, box)) << c.what << ": " << box;
    EXPECT_EQ(r.screenCount(), static_cast<int>(c.boxes.size())) << c.what;
    EXPECT_FALSE(fileExists(dir.file("RENNEN.FIN"))) << c.what;
  }

  TempDir dir;
  RunResult r = runFinale(dir, withRuns(6));
  EXPECT_EQ(r.exitCode, 77) << r.err;
  EXPECT_EQ(lines(readFile(dir.file("RENNEN.FIN"))).size(), 20u);
  EXPECT_EQ(readFile(dir.file("buff.dat")), "RENNEN.pro\r\n");

  // As many heats struck as run (G = 2, H = 1 with the set-up's default D = 1): every driver
  // ends at 0 and the finals follow the heats' order.
  TempDir allStruck;
  Race oneHeat;
  oneHeat.heats = 1;
  oneHeat.runs = 2;
  r = runFinale(allStruck, protocolText(oneHeat));
  EXPECT_EQ(r.exitCode, 77) << r.err;
  std::vector<Row> struck;
  for (int k = 1; k <= 5; ++k) struck.push_back({identity(k), 0, 0, 0});
  EXPECT_EQ(finalsRows(allStruck), struck);

  // A mode-2 race is timed by the group race's rules and gets its finals the same way.
  TempDir oefmav;
  Race mode2;
  mode2.header = "PROTOKOLL2OEFMAV";
  r = runFinale(oefmav, protocolText(mode2));
  EXPECT_EQ(r.exitCode, 77) << r.err;
  EXPECT_TRUE(fileExists(oefmav.file("RENNEN.FIN")));
}

TEST(Finale, DamagedProtocolIsRefusedWithItsLineAndNoFileWritten) {
  const std::vector<std::string> good = lines(protocolText(Race{}));
  // Settings block: 83 lines; the first run's laps stand on line 87.
  auto edited = [&](std::vector<std::pair<std::size_t, std::string>> edits) {
    std::vector<std::string> l = good;
    for (auto& [index, line] : edits) l.at(index) = line;
    return l;
  };
  const std::size_t marker = good.size() - 2;
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* message;
    const char* reasonAbove;  // the reader's reason on row 22, above the box
  };
  const Case cases[] = {
      {"cut short in the last heat", std::vector<std::string>(good.begin(), good.end() - 5),
       "Konnte Lauf nicht bestimmen", "Protokoll beschädigt: Protokoll endet vorzeitig nach Zeile"},
      {"last marker damaged", edited({{marker, "#x6#"}}), "Konnte Lauf nicht bestimmen",
       "Protokoll beschädigt: "},
      {"last marker lost", edited({{marker, "Lauf 6"}}), "Konnte Lauf nicht bestimmen",
       "Protokoll beschädigt: "},
      {"laps not a number", edited({{86, "viele"}}),
       "Protokoll beschädigt: Zahl erwartet (Zeile 87)", nullptr},
      {"a marker out of step", edited({{marker, "# 9#"}, {marker + 1, "ENDE DES 9 LAUFS"}}),
       "Konnte Lauf nicht bestimmen", nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunResult r = runFinale(dir, crlfLines(c.lines));
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    EXPECT_NE(row(r.screenText(1), 24).find(c.message), std::string::npos) << c.what << "\n"
                                                                           << r.screenText(1);
    if (c.reasonAbove != nullptr) {
      EXPECT_NE(row(r.screenText(1), 22).find(c.reasonAbove), std::string::npos) << c.what << "\n"
                                                                                 << r.screenText(1);
    }
    EXPECT_NE(row(r.screenText(2), 24).find(kNotReached), std::string::npos) << c.what;
    EXPECT_FALSE(fileExists(dir.file("RENNEN.FIN"))) << c.what;
  }
  // buff.dat naming a protocol whose finals file would be the protocol itself.
  {
    TempDir dir;
    writeFile(dir.file("RENNEN.FIN"), protocolText(Race{}));
    writeFile(dir.file("buff.dat"), "RENNEN.FIN\r\n");
    RunResult r = runProgram("finale", dir, {.keys = {"Esc"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(anyScreenShows(r, "Protokollname endet auf FIN"));
    EXPECT_EQ(readFile(dir.file("RENNEN.FIN")), protocolText(Race{}));
  }
  // A pipe in place of buff.dat or of the protocol it names: a German refusal, no wait.
  for (const char* pipeName : {"buff.dat", "RENNEN.pro"}) {
    TempDir dir;
    if (std::string(pipeName) != "buff.dat") writeFile(dir.file("buff.dat"), "RENNEN.pro\r\n");
    ASSERT_EQ(mkfifo(dir.file(pipeName).c_str(), 0600), 0);
    RunResult r = runProgram("finale", dir, {.keys = {"Esc"}});
    EXPECT_EQ(r.exitCode, 0) << pipeName << "\n" << r.err;
    EXPECT_TRUE(anyScreenShows(r, "Keine gewöhnliche Datei")) << pipeName;
    EXPECT_FALSE(fileExists(dir.file("RENNEN.FIN"))) << pipeName;
  }
  // buff.dat naming no file: the run-time error of a missing file.
  TempDir dir;
  writeFile(dir.file("buff.dat"), "FEHLT.pro\r\n");
  RunResult r = runProgram("finale", dir, RunOptions{});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Runtime error 2"), std::string::npos) << r.err;
}

TEST(Finale, StrikesTheWorstHeatsAndRanksWorstFirst) {
  Race race;
  race.heat = [](int run, int driver) {
    int heat = (run - 1) / 2 + 1;
    switch (driver) {
      case 1:  // nets 20, 22, 21: the 20 is struck, net total 43
        return laps(heat == 1 ? 20 : heat == 2 ? 22 : 21);
      case 2: {  // nets 20, 20, 24 ending at 60000, 59000: the later end is struck
        Heat h = laps(heat == 3 ? 24 : 20);
        if (heat == 1) h.entries.back() = 60000;
        if (heat == 2) h.entries.back() = 59000;
        return h;
      }
      case 3:  // no lap and 2 penalties (net -2, end 0) is struck; then equal to driver 1
        return heat == 1 ? Heat{{}, 2} : laps(heat == 2 ? 21 : 22);
      case 4: {  // a light-barrier contact as the last entry of a kept heat
        Heat h = laps(22);
        if (heat == 3) h.entries.back() = -905;
        return h;
      }
      default:  // more penalties than laps in every heat
        return laps(2, 3);
    }
  };
  TempDir dir;
  RunResult r = runFinale(dir, protocolText(race));
  ASSERT_EQ(r.exitCode, 77) << r.err;
  // Worst first: the negative net total; 3 and 1 equal in net and time, the higher start
  // number below; 2 and 4 equal in net, the longer time below.
  const std::vector<Row> expected{
      {"5,Nach5,Vorn5", 6 + 1, 9, 2 * 12000},         {"3,Nach3,Vorn3", 43 + 2, 2, 126000 + 132000},
      {"1,Nach1,Vorn1", 63 - 20, 0, 132000 + 126000}, {"2,Nach2,Vorn2", 64 - 20, 0, 59000 + 144000},
      {"4,Nach4,Vorn4", 66 - 22, 0, 132000 + 905},
  };
  EXPECT_EQ(finalsRows(dir), expected);
}

// A last entry of -2147483648 (a contact at a run time no run reaches) is the longest end
// time there is: 2147483647, as the result lists take it, never a time beyond the range.
TEST(Finale, LastLapEntryOfTheLowestNumberCountsAsTheLongestEndTime) {
  Race race;
  race.dropped = 0;
  race.heat = [](int run, int driver) {
    Heat h = laps(10);
    if (driver == 1 && run == 1) h.entries.back() = INT32_MIN;
    return h;
  };
  TempDir dir;
  RunResult r = runFinale(dir, protocolText(race));
  ASSERT_EQ(r.exitCode, 77) << r.err;
  std::vector<Row> rows = finalsRows(dir);
  ASSERT_EQ(rows.size(), 5u);
  // Equal in laps, driver 1 has the longest time and is ranked worst.
  EXPECT_EQ(rows[0], (Row{"1,Nach1,Vorn1", 30, 0, long{INT32_MAX} + 2 * 60000}));
}

// Drivers equal in net and time total keep the order the exchanges leave them in: slot
// order when nothing is exchanged. This decides who drives which final.
TEST(Finale, EqualDriversKeepTheOrderTheExchangesLeave) {
  struct Case {
    const char* what;
    std::vector<int> nets;   // of drivers 1..5, one heat each, every end time 50000
    std::vector<int> order;  // start numbers in the finals file, worst first
  };
  const Case cases[] = {
      {"two equal in the middle", {10, 11, 20, 20, 30}, {1, 2, 3, 4, 5}},
      {"all five equal", {20, 20, 20, 20, 20}, {1, 2, 3, 4, 5}},
      // Driver 3 exchanged with driver 1 puts driver 2 before driver 1.
      {"exchanged past an equal one", {20, 20, 10, 30, 40}, {3, 2, 1, 4, 5}},
  };
  for (const Case& c : cases) {
    Race race;
    race.heats = 1;
    race.dropped = 0;
    race.runs = 2;
    race.heat = [&](int, int driver) {
      Heat h = laps(c.nets[driver - 1]);
      h.entries.back() = 50000;
      return h;
    };
    TempDir dir;
    RunResult r = runFinale(dir, protocolText(race));
    ASSERT_EQ(r.exitCode, 77) << c.what << "\n" << r.err;
    std::vector<int> order;
    for (const Row& row : finalsRows(dir)) order.push_back(std::stoi(row.identity));
    EXPECT_EQ(order, c.order) << c.what;
  }
}

TEST(Finale, ShowsTheLowestFinalOnTheLeftAndNothingStruckWithoutHeatsDropped) {
  Race race;
  race.dropped = 0;
  TempDir dir;
  RunResult r = runFinale(dir, protocolText(race));
  ASSERT_EQ(r.exitCode, 77) << r.err;
  // Driver k made 10 + k laps in every heat: sums over all three heats.
  std::vector<Row> expected;
  for (int k = 1; k <= 5; ++k)
    expected.push_back({identity(k), 3 * (10 + k), 0, 3 * (10 + k) * 6000});
  EXPECT_EQ(finalsRows(dir), expected);

  // The dump before the Enter that ends the program.
  ASSERT_GE(r.screenCount(), 1);
  const std::string screen = r.screenText(r.screenCount());
  char attrName[16];
  std::snprintf(attrName, sizeof attrName, "/%03d.attr", r.screenCount());
  const std::string attrs = readFile(r.screensDir + attrName);
  EXPECT_EQ(cells(screen, 5, 5, 12), "B-FINALE");
  EXPECT_EQ(cells(screen, 5, 30, 37), "A-FINALE");
  EXPECT_EQ(attributeAt(attrs, 5, 5), 0x02);
  EXPECT_EQ(attributeAt(attrs, 30, 5), 0x02);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(cells(screen, 6 + k, 3, 15), identity(k)) << k;
  for (int k = 4; k <= 5; ++k) EXPECT_EQ(cells(screen, 3 + k, 28, 40), identity(k)) << k;
  EXPECT_EQ(cells(screen, 10, 1, 80), std::string(80, ' '));
  EXPECT_EQ(cells(screen, 9, 28, 80), std::string(53, ' '));
  // The whole screen and its colours as inspected once.
  EXPECT_EQ(compareWithGolden(screen, sourcePath("tests/finale/expected/finals_screen.txt")), "");
  EXPECT_EQ(compareWithGolden(attrs, sourcePath("tests/finale/expected/finals_screen.attr")), "");
}

TEST(Finale, MoreFinalsOrDriversThanTheScreenHoldsGoOnFurtherPages) {
  // Four finals, the best of 21 drivers, identity lines longer than a column.
  Race race;
  race.sizes = {2, 2, 2, 21};
  race.heats = 1;
  race.dropped = 0;
  race.runs = 4;
  TempDir dir;
  std::string text = protocolText(race);
  for (int k = 1; k <= 27; ++k) {  // long surnames in the identity lines of the heats
    const std::string from = "\r\n" + identity(k) + "\r\n";
    const std::string to =
        "\r\n" + std::to_string(k) + ",Schwarzenberger-Mayrhofer" + std::to_string(k) + ",Vorn\r\n";
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
      text.replace(at, from.size(), to);
  }
  writeFile(dir.file("RENNEN.pro"), text);
  writeFile(dir.file("buff.dat"), "RENNEN.pro\r\n");
  RunOptions o;
  o.keys = {"Enter", "Enter", "Enter"};
  RunResult r = runProgram("finale", dir, o);
  ASSERT_EQ(r.exitCode, 77) << r.err;
  ASSERT_EQ(r.screenCount(), 2);
  const std::string page1 = r.screenText(1), page2 = r.screenText(2);
  EXPECT_EQ(cells(page1, 5, 5, 12), "D-FINALE");
  EXPECT_EQ(cells(page1, 5, 30, 37), "C-FINALE");
  EXPECT_EQ(cells(page1, 5, 55, 62), "B-FINALE");
  EXPECT_NE(row(page1, 2).find("Seite 1 von 2 - weiter mit <Return>"), std::string::npos);
  // Cut one short of the next column; the rightmost column up to column 79.
  EXPECT_EQ(cells(page1, 7, 3, 28), "1,Schwarzenberger-Mayrho 3");
  EXPECT_EQ(cells(page1, 7, 53, 80), "5,Schwarzenberger-Mayrhofer ");
  EXPECT_EQ(cells(page2, 5, 5, 12), "A-FINALE");
  EXPECT_EQ(cells(page2, 5, 30, 46), "A-FINALE (Forts.)");
  EXPECT_EQ(cells(page2, 25, 3, 4), "25");  // the 19th of final A on the last row
  EXPECT_EQ(cells(page2, 7, 28, 29), "26");
  EXPECT_EQ(cells(page2, 8, 28, 29), "27");
}
