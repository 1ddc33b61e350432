// The results program run headless: menus, lists on the screen, the printed byte streams,
// the readiness question and the spreadsheet export.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "fixturerace.h"
#include "tests/support/zvtest.h"

namespace {

using zvtest::cells;
using zvtest::row;

// googletest builds a new object for each test, so each has its own folder, protocol and printout
// and nothing carries over between tests.
class ErgebnisTest : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialized in the order they are declared, and the
  // two paths below are built from this folder.
  zvtest::TempDir dir;
  std::string protocol = dir.file("rennen.pro");
  std::string printout = dir.root() + "/drucker.prn";

  // ergebnis with the first protocol of the chooser, then the keys.
  zvtest::RunResult run(std::vector<std::string> keys, std::vector<std::string> args,
                        std::map<std::string, std::string> env = {}) {
    // This Enter answers the file chooser, so dump 1 is the chooser and dump 2 the screen after
    // it. Tests pass just the keys from there on, but dump numbers and counts include the chooser.
    keys.insert(keys.begin(), "Enter");
    // Printing goes to a file in the test's folder unless the test names its own printer. That is
    // why a missing printout proves that nothing was printed.
    if (!env.count("ZV_PRINTER")) env["ZV_PRINTER"] = "file:" + printout;
    return zvtest::runProgram("ergebnis", dir, {args, keys, env});
  }
  // True when some dump shows the text on row y.
  static bool anyRowShows(const zvtest::RunResult& r, int y, const std::string& text) {
    // Dumps count from 1. The final screen is searched as well, because a text can appear after
    // the last key has been taken.
    for (int n = 1; n <= r.screenCount(); ++n)
      if (row(r.screenText(n), y).find(text) != std::string::npos) return true;
    return row(r.finalText(), y).find(text) != std::string::npos;
  }
};

TEST_F(ErgebnisTest, HeatOfFiveDriversOnTheScreen) {
  fixture::writeSmallRace(protocol, 8);
  // The first Enter opens run 1, the second closes the list. A dump is taken per key, so the last
  // one shows the list while it waits for that second Enter.
  zvtest::RunResult r = run({"Enter", "Enter"}, {"SCREEN"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string list = r.screenText(r.screenCount());
  // find counts from 0: an 11-character title centred in 80 columns leaves 69 blanks, 34 of them
  // on the left.
  EXPECT_EQ(cells(list, 1, 1, 80).find("Sommerpokal"), 34u);
  EXPECT_NE(row(list, 2).find("1 Vorlauf, Gruppe A"), std::string::npos);
  // The frame follows the number of drivers: ranks start on row 7, so five drivers fill rows 7 to
  // 11 and the lower border lands on row 12.
  EXPECT_EQ(cells(list, 4, 2, 2), "╔");
  EXPECT_EQ(cells(list, 12, 2, 2), "╚");
  EXPECT_EQ(cells(list, 5, 4, 7), "Rang");
  EXPECT_EQ(cells(list, 7, 3, 6), "   1");
  EXPECT_EQ(cells(list, 7, 21, 32), " Berger Anna");
  // Berger drives 17 laps of 9.06 seconds, which makes 154.02 seconds, shown as 00:02:34:02. The
  // table export test expects the same value as 154,02.
  EXPECT_EQ(cells(list, 7, 66, 76), "00:02:34:02");
  EXPECT_EQ(cells(list, 11, 3, 6), "   5");
  EXPECT_EQ(cells(list, 12, 3, 6), "════");
  EXPECT_FALSE(zvtest::fileExists(printout));
}

// One stage of the group race and the menu it should give.
struct MenuCase {
  int runs;
  std::vector<std::pair<int, std::string>> rows;  // row, text at its column
  // Position of "Zurueck" counted from 1. With 7 runs it is 9 (runs, "ALLE", "Zurueck"); with 8
  // runs "Endergebniss" joins them and it is 11. The blank row above "Zurueck" is not an entry.
  int zurueckEntry;
  bool finalResult;
};

TEST_F(ErgebnisTest, GroupRaceMenus) {
  const MenuCase cases[] = {
      {7,
       {{6, " 1 Vorlauf, Gruppe A"},
        {11, " 3 Vorlauf, Gruppe B"},
        {12, "B - FINALE"},
        {13, "ALLE"},
        {15, "Zurueck"}},
       9,
       false},
      {8,
       {{6, " 1 Vorlauf, Gruppe A"},
        {12, "B - FINALE"},
        {13, "A - FINALE"},
        {14, "ALLE"},
        {15, "Endergebniss"},
        {17, "Zurueck"}},
       11,
       true},
  };
  for (const MenuCase& c : cases) {
    fixture::writeSmallRace(protocol, c.runs);
    // Down to "Zurueck" one entry at a time, then Enter: no list follows.
    std::vector<std::string> keys(c.zurueckEntry - 1, "Down");
    keys.push_back("Enter");
    zvtest::RunResult r = run(keys, {});
    ASSERT_EQ(r.exitCode, 0) << c.runs << r.err;
    std::string menu = r.screenText(2);  // 1 is the file chooser
    for (const auto& [y, text] : c.rows) {
      int x = text[0] == ' ' ? 27 : 30;
      EXPECT_EQ(cells(menu, y, x, x + static_cast<int>(text.size()) - 1), text)
          << c.runs << " runs, row " << y;
    }
    EXPECT_EQ(menu.find("Endergebniss") != std::string::npos, c.finalResult) << c.runs;
    EXPECT_EQ(cells(menu, 4, 25, 25), "▄");
    EXPECT_EQ(cells(menu, 4 + c.zurueckEntry + 4, 25, 25), "▀") << "frame to row n + 8";
    EXPECT_EQ(r.screenCount(), c.zurueckEntry + 1) << "one dump per key, no list";
    EXPECT_NE(row(r.screenText(c.zurueckEntry + 1), 15 + (c.finalResult ? 2 : 0)).find("Zurueck"),
              std::string::npos);
  }
}

TEST_F(ErgebnisTest, EscInTheMenuEndsWithoutAList) {
  fixture::writeSmallRace(protocol, 8);
  zvtest::RunResult r = run({"Esc"}, {"PRINTER"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.screenCount(), 2);
  EXPECT_FALSE(zvtest::fileExists(printout));
}

TEST_F(ErgebnisTest, FreeRaceMenuAndAFreeRaceWithoutRuns) {
  auto drivers = fixture::smallRaceDrivers();
  // A run is a list of driver index, lap times and a third value. The indices count from 0, and in
  // the third run the first driver has no laps.
  fixture::writeFreeRace(protocol, drivers,
                         {{{0, {900}, 0}}, {{1, {950}, 0}}, {{2, {}, 0}, {3, {1000}, 0}}},
                         {"Training", "Lauf 2", "Lauf 3"});
  zvtest::RunResult r = run({"Up", "Enter", "Enter"}, {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string menu = r.screenText(2);
  EXPECT_EQ(cells(menu, 5, 27, 34), "Training");
  EXPECT_EQ(cells(menu, 6, 27, 32), "Lauf 2");
  EXPECT_EQ(cells(menu, 7, 27, 32), "Lauf 3");
  // The row after the last run is empty, so a free race shows no "ALLE" directly below its runs.
  EXPECT_EQ(row(menu, 8).find_first_not_of(' '), std::string::npos);
  std::string list = r.screenText(4);  // Up wraps to the last run
  EXPECT_NE(row(list, 2).find("Lauf 3"), std::string::npos);
  EXPECT_EQ(cells(list, 7, 21, 33), " Engel Dieter");

  // Without runs there is no menu: dump 2 is already the message, and Enter closes it.
  fixture::writeFreeRace(protocol, drivers, {}, {});
  r = run({"Enter"}, {});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.screenText(2).find("noch kein Lauf"), std::string::npos);
}

TEST_F(ErgebnisTest, FilesThatAreNoProtocolOrDamagedEndTheProgram) {
  fixture::writeSmallRace(protocol, 3);
  std::string whole = zvtest::readFile(protocol);
  struct Case {
    std::string text;
    int row;
    std::string shown;
    std::string key;  // that closes the message
  };
  const Case cases[] = {
      {"PROTOKOLL1\r\nirgendwas\r\n", 1, "Leider keine Protokolldatei", "Enter"},
      {whole.substr(0, whole.size() - 30), 0, "Fataler Fehler beim Lesen des Protokolls", "Esc"},
  };
  for (const Case& c : cases) {
    zvtest::writeFile(protocol, c.text);
    zvtest::RunResult r = run({c.key}, {});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string screen = r.screenText(2);
    if (c.row > 0)
      EXPECT_EQ(row(screen, c.row).substr(0, c.shown.size()), c.shown);
    else {
      EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
      // The reader's reason stands whole above the box, not on row 25 under it.
      EXPECT_NE(row(screen, 22).find("Zeile"), std::string::npos) << screen;
      EXPECT_EQ(row(screen, 25).find("Zeile"), std::string::npos) << screen;
    }
    EXPECT_EQ(r.screenCount(), 2) << "no menu follows";
  }
}

TEST_F(ErgebnisTest, EveryCommandLineButPrinterGoesToTheScreen) {
  fixture::writeSmallRace(protocol, 2);
  // The printer is used for the single argument PRINTER in capitals. Lower case or a second
  // argument leads to the screen.
  const std::vector<std::vector<std::string>> argumentSets = {
      {}, {"screen"}, {"printer"}, {"PRINTER", "SCREEN"}, {"SCREEN"}};
  for (const auto& args : argumentSets) {
    zvtest::RunResult r = run({"Enter", "Enter"}, args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(row(r.screenText(r.screenCount()), 5).find("Strtnr."), std::string::npos)
        << args.size();
    EXPECT_FALSE(zvtest::fileExists(printout));
  }
}

// The whole stream the file printer received, against the golden file.
TEST_F(ErgebnisTest, PrintedHeatAndFinalResultByteForByte) {
  fixture::writeSmallRace(protocol, 8);
  zvtest::RunResult r = run({"Enter"}, {"PRINTER"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string heat = zvtest::readFile(printout);
  EXPECT_EQ(zvtest::compareWithGolden(heat, zvtest::sourcePath("tests/ergebnis/expected/heat.prn")),
            "");
  // The readiness blank comes first; the 11-character title starts at column 37.
  EXPECT_EQ(heat.substr(0, 4),
            " \x1b"
            "A\x07");
  EXPECT_NE(heat.find("\r\n|\x1bx1" + std::string(35, ' ') + "Sommerpokal" + std::string(31, ' ') +
                      "|\r\n"),
            std::string::npos);
  // Berger's 17 laps: lines of 8, 8 and 1 lap times.
  std::size_t laps = heat.find(
      "\x1b"
      "5\x1b"
      "x",
      heat.find("Name :  Berger Anna"));
  ASSERT_NE(laps, std::string::npos);
  std::string block = heat.substr(laps + 5, heat.find("\r\n\r\n", laps) - laps - 5);
  EXPECT_EQ(block,
            "00:09:06* 00:09:06  00:09:06* 00:09:06  00:09:06* 00:09:06  00:09:06* "
            "00:09:06  \r\n00:09:06* 00:09:06  00:09:06* 00:09:06  00:09:06* 00:09:06  "
            "00:09:06* 00:09:06  \r\n00:09:06* ");

  std::remove(printout.c_str());
  r = run({"End", "Up", "Enter"}, {"PRINTER"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(zvtest::compareWithGolden(zvtest::readFile(printout),
                                      zvtest::sourcePath("tests/ergebnis/expected/final.prn")),
            "");
}

TEST_F(ErgebnisTest, AlleChecksThePrinterBeforeEveryRun) {
  fixture::writeSmallRace(protocol, 7);
  zvtest::RunResult r = run({"End", "Up", "Enter"}, {"PRINTER"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string all = zvtest::readFile(printout);
  std::size_t printouts = 0;
  for (std::size_t at = all.find(" \x1b"
                                 "A\x07");
       at != std::string::npos; at = all.find(" \x1b"
                                              "A\x07",
                                              at + 1))
    ++printouts;
  EXPECT_EQ(printouts, 7u);
  EXPECT_NE(all.find("B - FINALE"), std::string::npos);
  EXPECT_EQ(all.substr(all.size() - 26), "(* = Unbestaetigte Zeit)\r\n");
}

// A FIFO whose buffer is full stands in for a printer that does not take the blank.
TEST_F(ErgebnisTest, PrinterNotReadyAsksAndGivesUp) {
  fixture::writeSmallRace(protocol, 1);
  std::string fifo = dir.root() + "/lp0";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GE(writer, 0);
  char chunk[4096] = {};
  while (write(writer, chunk, sizeof chunk) > 0) {}
  while (write(writer, chunk, 1) > 0) {}
  zvtest::RunResult r =
      run({"Enter", "\"J\"", "\"N\"", "Enter"}, {"PRINTER"}, {{"ZV_PRINTER", "device:" + fifo}});
  close(writer);
  close(reader);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string question = "Drucker nicht betriebsbereit! Bitte einschalten. Fertig (J/N)?";
  int asked = 0;
  for (int n = 1; n <= r.screenCount(); ++n)
    if (r.screenText(n).find(question) != std::string::npos) ++asked;
  EXPECT_EQ(asked, 2) << "J asks again";
  EXPECT_EQ(cells(r.finalText(), 10, 26, 54), "Programm wird abgebrochen !!!");
}

TEST_F(ErgebnisTest, PagesOfRunsAndOfDrivers) {
  // Four groups of five, four heats: 20 runs do not fit one menu.
  std::vector<fixture::Driver> drivers;
  for (int k = 1; k <= 20; ++k)
    drivers.push_back({k, "V" + std::to_string(k), "N" + std::to_string(k)});
  std::vector<fixture::Run> runs;
  for (int r = 1; r <= 20; ++r) {
    int group = (r - 1) % 4;
    fixture::Run run;
    for (int k = 0; k < 5; ++k) run.push_back({group * 5 + k, fixture::steadyLaps(k + 1, 1000), 0});
    runs.push_back(run);
  }
  fixture::writeGroupRace(protocol, {5, 5, 5, 5}, 4, drivers, runs);
  zvtest::RunResult r = run({"PgDn", "Enter", "Enter"}, {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string first = r.screenText(2), second = r.screenText(3);
  EXPECT_NE(row(first, 3).find("Seite 1 von 2"), std::string::npos);
  // 13 runs, "ALLE", "Endergebniss", "Zurueck": the frame ends on row 24.
  EXPECT_EQ(cells(first, 18, 27, 46), " 4 Vorlauf, Gruppe A");
  EXPECT_EQ(cells(first, 22, 30, 36), "Zurueck");
  EXPECT_EQ(cells(first, 24, 25, 25), "▀");
  EXPECT_EQ(cells(second, 6, 27, 46), " 4 Vorlauf, Gruppe B");
  EXPECT_EQ(cells(second, 12, 30, 39), "A - FINALE");
  EXPECT_NE(row(r.screenText(4), 2).find("4 Vorlauf, Gruppe B"), std::string::npos);

  // A free run of 20 drivers: 18 on the first page, places 19 and 20 on the second.
  fixture::Run big;
  for (int k = 0; k < 20; ++k) big.push_back({k, fixture::steadyLaps(30 - k, 900), 0});
  fixture::writeFreeRace(protocol, drivers, {big}, {"Grosser Lauf"});
  r = run({"Enter", "Enter", "PgUp", "Enter", "Enter"}, {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(cells(r.screenText(3), 24, 3, 6), "  18");
  EXPECT_EQ(cells(r.screenText(3), 25, 2, 2), "╚");
  EXPECT_EQ(cells(r.screenText(4), 8, 3, 6), "  20");
  EXPECT_NE(row(r.screenText(4), 3).find("Seite 2 von 2"), std::string::npos);
  EXPECT_EQ(cells(r.screenText(5), 7, 3, 6), "   1") << "PgUp goes back";
  EXPECT_EQ(r.screenCount(), 6);
}

// After F2 the menu comes back with the same entry highlighted: Enter then takes that entry.
TEST_F(ErgebnisTest, F2KeepsTheHighlight) {
  fixture::writeSmallRace(protocol, 2);
  // F2 on the second heat, Enter after the report, Enter on the still highlighted heat.
  zvtest::RunResult r = run({"Down", "F2", "Enter", "Enter", "Enter"}, {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(zvtest::fileExists(dir.file("rennen_lauf02.csv")));
  EXPECT_NE(row(r.finalText(), 2).find("1 Vorlauf, Gruppe B"), std::string::npos) << r.finalText();
  // F2 on "Zurueck" saves nothing; Enter on the entry still highlighted ends without a list.
  r = run({"End", "F2", "Enter"}, {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(row(r.finalText(), 2).find("Vorlauf, Gruppe"), std::string::npos) << r.finalText();
  // The menu before that Enter: "Zurueck" (row 10) highlighted, "ALLE" (row 8) not.
  const std::string attrs = zvtest::readFile(r.screensDir + "/004.attr");
  EXPECT_EQ(cells(r.screenText(4), 10, 30, 36), "Zurueck");
  EXPECT_NE(zvtest::attributeAt(attrs, 30, 10), zvtest::attributeAt(attrs, 30, 8));
}

}  // namespace

namespace {

// Rows of a table file as python's csv module reads it; fields split at 0x1f.
std::vector<std::vector<std::string>> readTable(const std::string& path) {
  std::string command =
      "python3 " + zvtest::sourcePath("tests/ergebnis/readcsv.py") + " '" + path + "' 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  for (std::size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
    std::vector<std::string> fields;
    std::string line = out.substr(start, end - start);
    std::size_t f = 0;
    for (std::size_t sep = line.find('\x1f'); sep != std::string::npos;
         sep = line.find('\x1f', f)) {
      fields.push_back(line.substr(f, sep - f));
      f = sep + 1;
    }
    fields.push_back(line.substr(f));
    rows.push_back(fields);
    start = end + 1;
  }
  return rows;
}

TEST_F(ErgebnisTest, TablesReadBackWithACsvParser) {
  fixture::writeSmallRace(protocol, 8);
  // F2 on run 1, on "Endergebniss" and on "ALLE"; each report waits for Enter; then Esc.
  zvtest::RunResult r =
      run({"F2", "Enter", "End", "Up", "F2", "Enter", "End", "Up", "Up", "F2", "Enter", "Esc"},
          {"PRINTER"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(row(r.screenText(2), 2).find("F2: als Tabelle (CSV) speichern"), std::string::npos);
  EXPECT_TRUE(anyRowShows(r, 25, "Tabelle gespeichert: "));
  EXPECT_TRUE(anyRowShows(r, 25, "rennen_lauf01.csv"));
  EXPECT_FALSE(zvtest::fileExists(printout));

  auto heat = readTable(dir.file("rennen_lauf01.csv"));
  ASSERT_EQ(heat.size(), 6u);
  EXPECT_EQ(heat[0][0], "Lauf");
  EXPECT_EQ(heat[0].size(), 11u + 17u) << "a column for each lap of the longest run";
  EXPECT_EQ(heat[0][10], "Korrigiert");
  EXPECT_EQ(heat[1][10], "") << "a run never corrected";
  EXPECT_EQ(heat[1][0], "1");
  EXPECT_EQ(heat[1][1], "1 Vorlauf, Gruppe A");
  EXPECT_EQ(heat[1][2], "1");
  EXPECT_EQ(heat[1][4], "Berger Anna");
  EXPECT_EQ(heat[1][5], "17");
  EXPECT_EQ(heat[1][8], "154,02");  // end time in seconds
  EXPECT_EQ(heat[1][9], "9,06");
  EXPECT_EQ(heat[1][27], "9,06");
  EXPECT_EQ(heat[3][4], "Müller Bernd");
  EXPECT_EQ(heat[5].size(), 28u) << "shorter runs filled with empty fields";
  EXPECT_EQ(heat[5][27], "");

  auto final = readTable(dir.file("rennen_ende.csv"));
  ASSERT_EQ(final.size(), 10u);
  EXPECT_EQ(final[1][1], "Endergebniss");
  EXPECT_EQ(final[5][4], "O\"Neil;Jr Kurt");  // quoted, the quote doubled
  EXPECT_NE(zvtest::readFile(dir.file("rennen_ende.csv")).find("\"O\"\"Neil;Jr Kurt\""),
            std::string::npos);

  auto all = readTable(dir.file("rennen_alle.csv"));
  ASSERT_EQ(all.size(), 1u + 3 * 5 + 3 * 4 + 5 + 4);  // heading, heats of A and B, two finals
  EXPECT_EQ(all.back()[1], "A - FINALE");
}

// Races named with points (dates) or umlauts: each table keeps the whole name of its race,
// so two races never write one file, and the screen names it in its own letters.
TEST_F(ErgebnisTest, TablesAreNamedAfterTheWholeRaceName) {
  struct Case {
    std::string protocolName, tableName, shownName;
  };
  const Case cases[] = {
      {"lauf.15.03.pro", "lauf.15.03_lauf01.csv", "lauf.15.03_lauf01.csv"},
      {"lauf.22.03.pro", "lauf.22.03_lauf01.csv", "lauf.22.03_lauf01.csv"},
      {"Müller-Cup.PRO", "Müller-Cup_lauf01.csv", "Müller-Cup_lauf01.csv"},
  };
  for (const Case& c : cases) {
    zvtest::TempDir race;
    fixture::writeSmallRace(race.file(c.protocolName), 2);
    zvtest::RunResult r =
        zvtest::runProgram("ergebnis", race, {{}, {"Enter", "F2", "Enter", "Esc"}, {}});
    ASSERT_EQ(r.exitCode, 0) << c.protocolName << r.err;
    EXPECT_TRUE(zvtest::fileExists(race.file(c.tableName))) << c.protocolName;
    bool shown = false;
    for (int n = 1; n <= r.screenCount(); ++n)
      shown = shown || row(r.screenText(n), 25).find(c.shownName) != std::string::npos;
    EXPECT_TRUE(shown) << c.protocolName << ": row 25 names " << c.shownName;
  }
}

TEST_F(ErgebnisTest, ATableThatCannotBeWrittenIsReportedOnce) {
  fixture::writeSmallRace(protocol, 2);
  // A folder in the way of the file.
  ASSERT_EQ(mkdir(dir.file("rennen_lauf01.csv").c_str(), 0755), 0);
  zvtest::RunResult r = run({"F2", "Enter", "Esc"}, {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int reports = 0;
  // The report may stand on one dump alone: Enter has to clear it before the menu is shown again.
  for (int n = 1; n <= r.screenCount(); ++n)
    if (row(r.screenText(n), 25).find("Tabelle nicht gespeichert") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 1);
  EXPECT_NE(row(r.finalText(), 6).find("1 Vorlauf, Gruppe A"), std::string::npos)
      << "the menu is back";
}

}  // namespace

namespace {

// Names a spreadsheet would take for formulas are written as text, and control bytes never
// reach the file; numbers keep their sign.
TEST_F(ErgebnisTest, TableCellsAreTextNeverFormulasOrControlBytes) {
  struct Case {
    std::string lastName, firstName;
    std::string cell;  // as the spreadsheet shows it
  };
  const Case cases[] = {
      {"=HYPERLINK(\"x\")", "Eva", "'=HYPERLINK(\"x\") Eva"},
      {"+49", "Max", "'+49 Max"},
      {"-1", "Uli", "'-1 Uli"},
      {"@SUMME(A1)", "Ida", "'@SUMME(A1) Ida"},
      {"\tTab", "Ute", "' Tab Ute"},
      {std::string("Nu\0ll\x01x", 7), "Jo", "Null x Jo"},
      {"Normal", "Bea", "Normal Bea"},
  };
  std::vector<fixture::Driver> drivers;
  fixture::Run heat;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    drivers.push_back({static_cast<int>(k + 1), cases[k].firstName, cases[k].lastName});
    // Fewer laps for each later driver, so that the rows keep the order of the cases; the
    // last one has more penalty laps than laps.
    int laps = static_cast<int>(std::size(cases) - k);
    heat.push_back(
        {static_cast<int>(k), fixture::steadyLaps(laps, 900), k + 1 == std::size(cases) ? 3 : 0});
  }
  fixture::writeFreeRace(protocol, drivers, {heat}, {"=Lauf"});
  zvtest::RunResult r = run({"F2", "Enter", "Esc"}, {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto table = readTable(dir.file("rennen_lauf01.csv"));
  ASSERT_EQ(table.size(), 1 + std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(table[k + 1][4], cases[k].cell) << k;
    EXPECT_EQ(table[k + 1][1], "'=Lauf");
  }
  EXPECT_EQ(table.back()[7], "-2") << "a negative net stays a number";
  std::string raw = zvtest::readFile(dir.file("rennen_lauf01.csv"));
  EXPECT_NE(raw.find(";\"'+49 Max\";"), std::string::npos) << "the guard inside the quotes";
  for (char c : raw) EXPECT_FALSE(c != '\r' && c != '\n' && static_cast<unsigned char>(c) < 32);
}

}  // namespace
