// The drivers of a race: group sizes and the typed group plan, ticking the drivers of a free
// run (page by page when they are many), and driver files with gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "zflowsupport.h"

using namespace zvtest;
using namespace zflow;

namespace {

using Keys = std::vector<std::string>;

const Keys kNameKeys{"\"N\"", "25", "\"rennen\"", "Enter"};

// A group race of G groups (other settings as preset) up to the first group position.
Keys groupRaceUpToPositions(int groups) {
  return kNameKeys +
         Keys{"Esc", "25", "\"" + std::to_string(groups) + "\"", "Esc", "Esc", "Enter", "Enter"};
}

Keys typed(const std::vector<std::string>& entries) {
  Keys k;
  for (const std::string& e : entries) k = k + Keys{"\"" + e + "\"", "Enter"};
  return k;
}

const Keys kFreeSetUp = kNameKeys + Keys{"Enter", "Enter", "Esc", "\"J\""};

// The start numbers of the drivers in the settings block of a group race of G groups.
std::vector<std::string> headerStartNumbers(const std::vector<std::string>& lines, int groups) {
  std::vector<std::string> out;
  int n = std::stoi(lines.at(12));
  for (int k = 0; k < n; ++k) out.push_back(lines.at(14 + groups + 13 * k));
  return out;
}

struct RunLines {
  std::vector<std::string> identities;
  std::string closing;
};

// The last run record of a free race.
RunLines lastFreeRun(const std::vector<std::string>& lines) {
  std::size_t i = lines.size();
  while (i > 0 && lines[i - 1].rfind("Anzahl der Fahrer : ", 0) != 0) --i;
  RunLines out;
  int n = std::stoi(lines.at(i - 1).substr(20));
  std::size_t at = i + 1;
  for (int d = 0; d < n; ++d) {
    out.identities.push_back(lines.at(at));
    at += 3 + static_cast<std::size_t>(std::stoi(lines.at(at + 1))) + 1;
  }
  out.closing = lines.back();
  return out;
}

}  // namespace

TEST(ZeitnahmDriverChoice, GroupSizesDifferByAtMostOneAndEmptyGroupsGetAFrameOnly) {
  struct Case {
    int drivers, groups;
    std::vector<std::string> positions;
    std::vector<std::string> sizes;
  };
  const Case cases[] = {{5, 2, {"1", "2", "3", "4", "5"}, {"3", "2"}},
                        {2, 3, {"1", "2"}, {"1", "1", "0"}}};
  for (const Case& c : cases) {
    TempDir dir;
    prepareRaceFolder(dir, numberedDrivers(c.drivers));
    RunResult r = startZeitnahm(
        dir, groupRaceUpToPositions(c.groups) + typed(c.positions) + Keys{"Enter", "\"J\""});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(anyScreenShows(r, "Insgesamt " + std::to_string(c.drivers) + " Fahrer"));
    for (int g = 1; g <= c.groups; ++g) {
      std::string line = std::to_string(g) + ". Gruppe : " + c.sizes[g - 1] + " Fahrer";
      EXPECT_TRUE(anyScreenShows(r, line)) << line;
      EXPECT_TRUE(anyScreenShows(r, " " + std::to_string(g) + " Gruppe")) << "frame of group " << g;
    }
    std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
    ASSERT_GE(lines.size(), 14u + c.groups);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 14, lines.begin() + 14 + c.groups), c.sizes);
    EXPECT_EQ(headerStartNumbers(lines, c.groups), c.positions);
  }
  // The empty third group of the second case has no prompt.
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(2));
  RunResult r =
      startZeitnahm(dir, groupRaceUpToPositions(3) + typed({"1", "2"}) + Keys{"Enter", "\"J\""});
  EXPECT_FALSE(anyScreenShows(r, "3 Gruppe, 1 Fahrer"));
  EXPECT_TRUE(anyScreenShows(r, "2 Gruppe, 1 Fahrer"));
}

// A group of more than 20 drivers could not be timed whole: the plan is refused, nothing
// saved. 40 drivers in 2 groups fit.
TEST(ZeitnahmDriverChoice, AGroupOfMoreThanTwentyDriversIsRefused) {
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(21));
  RunResult r = startZeitnahm(dir, groupRaceUpToPositions(1) + Keys{"Esc", "Esc"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "Mehr als 20 Fahrer in einer Gruppe: mehr Gruppen wählen"));
  EXPECT_FALSE(fileExists(dir.file("rennen.pro")));

  TempDir fits;
  prepareRaceFolder(fits, numberedDrivers(40));
  r = startZeitnahm(fits, groupRaceUpToPositions(2) + Keys{"Esc", "Esc"});
  EXPECT_TRUE(anyScreenShows(r, "1 Gruppe, 1 Fahrer")) << r.finalText();
  EXPECT_FALSE(anyScreenShows(r, "Mehr als 20 Fahrer"));
}

TEST(ZeitnahmDriverChoice, NamesAreCutOnlyAtTheListColumnAndTheRaceFieldLimit) {
  // A hand-edited driver file: a 40-character surname, and a surname and first name that fill
  // the list column's 25 places exactly.
  const std::string longSurname = "Oberwiesenthaler-Schwarzenberger-Kranich";
  ASSERT_EQ(longSurname.size(), 40u);
  TempDir dir;
  prepareRaceFolder(dir, {{"1", "Anna", "Schwarzenberger"},
                          {"2", "Annamaria", "Schwarzenberger"},
                          {"3", "Max", longSurname}});
  RunResult r = startZeitnahm(
      dir, groupRaceUpToPositions(1) + typed({"3", "2", "1"}) + Keys{"Enter", "\"J\""});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_GE(r.screenCount(), 1);
  std::string list;
  for (int n = 1; n <= r.screenCount() && list.empty(); ++n)
    if (cells(r.screenText(n), 2, 5, 9) == " 1 Sc") list = r.screenText(n);
  ASSERT_FALSE(list.empty());
  auto column = [](std::string entry) { return entry.append(29 - entry.size(), ' '); };
  EXPECT_EQ(cells(list, 2, 5, 33), column(" 1 Schwarzenberger Anna"));
  EXPECT_EQ(cells(list, 3, 5, 33), column(" 2 Schwarzenberger Annamaria"));
  EXPECT_EQ(cells(list, 4, 5, 33), column(" 3 " + longSurname.substr(0, 25)));
  // The protocol holds the whole surname.
  std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), longSurname), lines.end());
}

TEST(ZeitnahmDriverChoice, RepeatedOutOfRangeAndNonNumbersAreRefusedUntilAnAcceptedEntry) {
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(3));
  std::string sound = dir.root() + "/sound";
  RunResult r =
      startZeitnahm(dir,
                    groupRaceUpToPositions(1) + typed({"2", "2", "0", "4", "x", "3", "1"}) +
                        Keys{"Enter", "\"J\""},
                    {}, {{"ZV_SOUND", sound}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(headerStartNumbers(fileLines(dir.file("rennen.pro")), 1),
            (std::vector<std::string>{"2", "3", "1"}));
  // Each refusal beeps once and says on row 25 what is wanted.
  EXPECT_EQ(countSoundLines(sound), 4);
  std::set<std::string> hints;
  for (int n = 1; n <= r.screenCount(); ++n) {
    std::string hint = row(r.screenText(n), 25);
    hint.erase(0, hint.find_first_not_of(' '));
    hint.erase(hint.find_last_not_of(' ') + 1);
    if (!hint.empty()) hints.insert(hint);
  }
  EXPECT_EQ(hints.count("Fahrer 2 ist schon eingeteilt"), 1u);
  EXPECT_EQ(hints.count("Bitte eine ganze Zahl von 1 bis 3 eingeben"), 1u);
  // The list before the first choice: the number in two places, the name three columns on.
  bool listShown = false;
  for (int n = 1; n <= r.screenCount() && !listShown; ++n)
    listShown = cells(r.screenText(n), 3, 5, 19) == " 2 Nach2 Vorn2 ";
  EXPECT_TRUE(listShown);
  // Every chosen driver left the list and stands in the frame.
  std::string screen = r.finalText();
  for (int row = 2; row <= 4; ++row)
    EXPECT_EQ(cells(screen, row, 5, 29), std::string(25, ' ')) << row;
  EXPECT_EQ(cells(screen, 7, 57, 69), "2 Nach2 Vorn2");
  EXPECT_EQ(cells(screen, 8, 57, 69), "3 Nach3 Vorn3");
  EXPECT_EQ(cells(screen, 9, 57, 69), "1 Nach1 Vorn1");
}

TEST(ZeitnahmDriverChoice, MoreThan38DriversShareTheListInAsManyColumnsAsTheyNeed) {
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(45));
  RunResult r = startZeitnahm(dir, groupRaceUpToPositions(3));  // stops at the first position
  std::string screen = r.finalText();
  // Three columns of 21 rows, 16 places each, left of the frame.
  EXPECT_EQ(cells(screen, 2, 5, 20), " 1 Nach1 Vorn1  ");
  EXPECT_EQ(cells(screen, 2, 21, 36), "22 Nach22 Vorn2 ");
  EXPECT_EQ(cells(screen, 4, 37, 52), "45 Nach45 Vorn4 ");
  EXPECT_EQ(cells(screen, 22, 21, 36), "42 Nach42 Vorn4 ");
}

TEST(ZeitnahmDriverChoice, TickedDriversTwoAndThreeRunInPositionsOneAndTwo) {
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(3));
  ASSERT_EQ(startZeitnahm(dir, kFreeSetUp).exitCode, 0);
  RunResult r =
      startZeitnahm(dir, loadKeys() +
                             Keys{"Down", "Enter", "Down", "Enter", "End", "Enter",
                                  "\"" + std::string(60, 'T') + "@\"", "Enter", "\"Paar\"", "Enter",
                                  "\"0\"", "Enter", "\"5\"", "Enter"} +
                             runKeys({"2", "3", "3"}, 2));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  RunLines run = lastFreeRun(fileLines(dir.file("rennen.pro")));
  EXPECT_EQ(run.identities, (std::vector<std::string>{"2,Nach2,Vorn2", "3,Nach3,Vorn3"}));
  EXPECT_EQ(run.closing, "Paar@5");
  EXPECT_TRUE(anyScreenShows(r, "Waehlen Sie die Namen der Fahrer aus"));
  bool ticksSeen = false;
  for (int n = 1; n <= r.screenCount(); ++n) {
    std::string s = r.screenText(n);
    if (cells(s, 6, 3, 3) == "√" && cells(s, 7, 3, 3) == "√") {
      ticksSeen = true;
      EXPECT_EQ(cells(s, 5, 3, 3), " ");
      EXPECT_EQ(cells(s, 24, 60, 74), "FERTIG - Weiter");
    }
  }
  EXPECT_TRUE(ticksSeen);
  // A title with "@" is asked again with a hint; the part that ran into row 11 is gone.
  bool askedAgain = false;
  for (int n = 1; n <= r.screenCount() && !askedAgain; ++n) {
    std::string s = r.screenText(n);
    askedAgain = cells(s, 25, 1, 80).find("Der Titel darf kein @ enthalten") != std::string::npos &&
                 cells(s, 10, 10, 80) == "Titel dieses Laufes :" + std::string(50, ' ') &&
                 row(s, 11) == std::string(80, ' ');
  }
  EXPECT_TRUE(askedAgain);
  // 0 minutes is refused with a hint.
  EXPECT_TRUE(anyScreenShows(r, "Bitte eine ganze Zahl von 1 bis 999 eingeben"));
}

TEST(ZeitnahmDriverChoice, GapsInTheDriverFileCountAsTheKindOfRaceSays) {
  const std::vector<Driver> drivers{{"1", "Anna", "Erst", 1}, {"3", "Carl", "Dritt", 3}};
  {
    // Group race: N counts the occupied slots, and both drivers are offered.
    TempDir dir;
    prepareRaceFolder(dir, drivers);
    RunResult r =
        startZeitnahm(dir, groupRaceUpToPositions(1) + typed({"2", "1"}) + Keys{"Enter", "\"J\""});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(anyScreenShows(r, "Insgesamt 2 Fahrer"));
    EXPECT_TRUE(anyScreenShows(r, " 1 Erst Anna"));
    EXPECT_TRUE(anyScreenShows(r, " 2 Dritt Carl"));
    EXPECT_EQ(headerStartNumbers(fileLines(dir.file("rennen.pro")), 1),
              (std::vector<std::string>{"3", "1"}));
  }
  {
    // Free race: N is the highest occupied slot; the empty slot cannot be ticked. A run with
    // nobody ticked is still timed and recorded.
    TempDir dir;
    prepareRaceFolder(dir, drivers);
    std::string sound = dir.root() + "/sound";
    ASSERT_EQ(startZeitnahm(dir, kFreeSetUp).exitCode, 0);
    std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
    ASSERT_GE(lines.size(), 35u);
    EXPECT_EQ(lines[7], "3");
    EXPECT_EQ(lines[21], "");  // start number of driver 2
    EXPECT_EQ(lines[33], "Ende Fahrer 2");
    RunResult r = startZeitnahm(
        dir,
        loadKeys() + Keys{"Down", "Enter", "End", "Enter", "Enter", "\"1\"", "Enter"} +
            runKeys({}, 0),
        {}, {{"ZV_SOUND", sound}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(anyScreenShows(r, "-- leer --"));
    EXPECT_GE(countSoundLines(sound), 1);
    RunLines run = lastFreeRun(fileLines(dir.file("rennen.pro")));
    EXPECT_TRUE(run.identities.empty());
    EXPECT_EQ(run.closing, "@1");
  }
}

TEST(ZeitnahmDriverChoice, ManyFreeRaceDriversAreOfferedPageByPage) {
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(25));
  ASSERT_EQ(startZeitnahm(dir, kFreeSetUp).exitCode, 0);
  // Tick driver 1, go to page 2 through "Weitere Fahrer >>", tick driver 20 (its third entry).
  Keys choice{"Enter", "End", "Up", "Up", "Enter", "Home", "Down", "Down", "Enter", "End", "Enter",
              "\"Seiten\"", "Enter",
              // durations that are no whole number of minutes are asked again
              "\"x\"", "Enter", "\"0\"", "Enter", "\"5\"", "Enter"};
  RunResult r = startZeitnahm(dir, loadKeys() + choice + runKeys({"p", "1"}, 2));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "Seite 1 von 2"));
  EXPECT_TRUE(anyScreenShows(r, "Seite 2 von 2"));
  EXPECT_TRUE(anyScreenShows(r, "Nach25 Vorn25"));
  EXPECT_TRUE(anyScreenShows(r, "Weitere Fahrer >>"));
  RunLines run = lastFreeRun(fileLines(dir.file("rennen.pro")));
  EXPECT_EQ(run.identities, (std::vector<std::string>{"1,Nach1,Vorn1", "20,Nach20,Vorn20"}));
  EXPECT_EQ(run.closing, "Seiten@5");
}

TEST(ZeitnahmDriverChoice, UnusableDriverFilesAreReportedAndTheChooserOpensAgain) {
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(2));
  // Listed in name order before fahrer.dat.
  writeFile(dir.file("a.dat"), crlfLines({"KEINE FAHRER"}));
  writeFile(dir.file("b.dat"), driverFileText({{"51", "Zu", "Gross"}}));
  writeFile(dir.file("c.dat"), driverFileText({{"7", "Erst", "Eins"}, {"7", "Zweit", "Zwei"}}));
  writeFile(dir.file("d.dat"), crlfLines({"FAHRERDATEN", "1", "1"}));
  Keys keys = kNameKeys +
              Keys{"Esc",   "Esc",   "Esc",   "Enter", "Esc",   "Right", "Enter", "Esc",
                   "Right", "Right", "Enter", "Esc",   "Right", "Right", "Right", "Enter",
                   "Esc",   "Right", "Right", "Right", "Right", "Enter", "Enter"} +
              typed({"1", "2"}) + Keys{"Enter", "\"J\""};
  RunResult r = startZeitnahm(dir, keys);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "Leider keine Datei mit Fahrerdaten"));
  EXPECT_TRUE(anyScreenShows(r, "Platz 1: Startnummer nicht zwischen 1 und 50"));
  EXPECT_TRUE(anyScreenShows(r, "Startnummer 7 doppelt vergeben"));
  EXPECT_TRUE(anyScreenShows(r, "Zeile"));  // the damaged file names its line
  EXPECT_EQ(headerStartNumbers(fileLines(dir.file("rennen.pro")), 2),
            (std::vector<std::string>{"1", "2"}));
}

// A driver file without drivers is refused in both kinds of race, and nothing is saved.
TEST(ZeitnahmDriverChoice, ADriverFileWithoutDriversIsRefused) {
  const struct {
    const char* mode;
    Keys keys;  // after the name: to the chooser, a.dat, its box, the chooser left, the note
    const char* note;
  } cases[] = {
      {"group",
       {"Esc", "Esc", "Esc", "Enter", "Esc", "Esc", "Esc"},
       "Protokoll wurde nicht korrekt gespeichert"},
      {"free", {"Enter", "Enter", "Esc", "Esc", "Esc"}, "Protokoll wurde nicht gespeichert"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    prepareRaceFolder(dir, numberedDrivers(2));
    writeFile(dir.file("a.dat"), driverFileText({}));
    RunResult r = startZeitnahm(dir, kNameKeys + c.keys);
    ASSERT_EQ(r.exitCode, 0) << c.mode << r.err;
    EXPECT_TRUE(anyScreenShows(r, "Die Fahrerdatei enthält keine Fahrer")) << c.mode;
    EXPECT_TRUE(anyScreenShows(r, c.note)) << c.mode;
    EXPECT_FALSE(fileExists(dir.file("rennen.pro"))) << c.mode;
  }
}
