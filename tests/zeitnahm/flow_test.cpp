// The timing program across program starts: a group race from the set-up through its heats,
// the hand-over to the finals and both finals to "Rennen schon beendet"; aborted runs, the
// scratch copy, free and mode-2 races, and a write fault while recording.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>

#include "zflowsupport.h"

using namespace zvtest;
using namespace zflow;

namespace {

struct Record {
  std::vector<std::string> identities;
  std::vector<int> laps;
  std::string marker, closing;
};

// The run records after the settings block; closingLines false for mode 2 (records end with
// their marker).
std::vector<Record> records(const std::vector<std::string>& lines, bool closingLines = true) {
  std::vector<Record> out;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != "ENDE DER EINSTELLUNGEN") ++i;
  ++i;
  while (i < lines.size()) {
    Record r;
    int n = std::stoi(lines[i].substr(20));
    i += 2;
    for (int d = 0; d < n; ++d) {
      r.identities.push_back(lines[i]);
      int laps = std::stoi(lines[i + 1]);
      r.laps.push_back(laps);
      i += 3 + static_cast<std::size_t>(laps) + 1;
    }
    r.marker = lines[i++];
    if (closingLines) r.closing = lines[i++];
    out.push_back(r);
  }
  return out;
}

const std::vector<std::string> kEsc{"Esc"};

// Keys of a free-race set-up named "frei" on the driver file, with the defaults.
std::vector<std::string> freeSetUpKeys() {
  return {"\"N\"", "25", "\"frei\"", "Enter", "Enter", "Enter", "Esc", "\"J\""};
}

// Ticks driver 1 of the free race, then "FERTIG - Weiter", title "Lauf", 5 minutes.
std::vector<std::string> freeRunChoiceKeys() {
  return {"Enter", "End", "Enter", "\"Lauf\"", "Enter", "\"5\"", "Enter"};
}

// A group race of one group and one heat whose drivers fill every field with 79 characters,
// so that its protocol is larger than any screen dump.
std::string bulkyGroupRace(int drivers) {
  std::vector<std::string> l{"PROTOKOLL2_94",
                             "1",
                             "1",
                             "10",
                             "0",
                             "15",
                             "Bulky",
                             "179",
                             "N",
                             "N",
                             "N",
                             "1",
                             std::to_string(drivers),
                             "1",
                             std::to_string(drivers)};
  for (int k = 1; k <= drivers; ++k) {
    l.push_back(std::to_string(k));
    for (int f = 2; f <= 12; ++f) l.push_back(std::string(79, static_cast<char>('a' + f)));
    l.push_back("Ende Fahrer " + std::to_string(k) + " Gruppe 1");
  }
  l.push_back("# 0#");
  l.push_back("ENDE DER EINSTELLUNGEN");
  return crlfLines(l);
}

// A set-up G = 2, H = 1 race of four drivers: group A 1 and 2, group B 3 and 4.
void setUpSmallRace(const TempDir& dir) {
  prepareRaceFolder(dir, numberedDrivers(4));
  RunResult r = startZeitnahm(dir, groupSetUpKeys(2, 1, 0, {1, 2, 3, 4}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(fileExists(dir.file("rennen.pro")));
}

}  // namespace

TEST(ZeitnahmFlow, GroupRaceRunsHeatsHandsOverAndRunsFinalsUpToA) {
  TempDir dir;
  setUpSmallRace(dir);
  std::vector<std::string> header = fileLines(dir.file("rennen.pro"));
  ASSERT_GE(header.size(), 2u);
  EXPECT_EQ(header[header.size() - 2], "# 0#");

  // Starts 1 and 2: heat 1 of groups A and B.
  RunResult r = startZeitnahm(dir, loadKeys() + runKeys({"1", "2", "1"}, 2));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, " 1 Vorlauf, Gruppe A"));
  r = startZeitnahm(dir, loadKeys() + runKeys({"3", "4", "4"}, 2));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, " 1 Vorlauf, Gruppe B"));

  // Start 3: the first final is next; nothing is timed, buff.dat names the race.
  std::string beforeHandOver = readFile(dir.file("rennen.pro"));
  r = startZeitnahm(dir, loadKeys());
  EXPECT_EQ(r.exitCode, 99) << r.err;
  EXPECT_EQ(readFile(dir.file("buff.dat")), "rennen.pro\r\n");
  EXPECT_EQ(readFile(dir.file("rennen.pro")), beforeHandOver);

  // The final groups as the finals program writes them: worst first, final B = 4 and 2.
  writeFile(dir.file("rennen.FIN"),
            crlfLines({"4,Nach4,Vorn4", "1", "0", "6000", "2,Nach2,Vorn2", "1", "0", "5000",
                       "3,Nach3,Vorn3", "2", "0", "9000", "1,Nach1,Vorn1", "2", "0", "8000"}));
  // Start with an argument: the final of letter B, finalists in the order of the header.
  r = startZeitnahm(dir, runKeys({"4", "2", "4"}, 2), {"weiter"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "FINALE Gruppe B"));
  EXPECT_TRUE(anyScreenShows(r, "Fahrzeit : 15 Minuten"));
  // Started with an argument again, by hand: buff.dat now holds the scratch copy of the
  // protocol, not its name; refused with a box, nothing changes.
  std::string afterFinalB = readFile(dir.file("rennen.pro"));
  r = startZeitnahm(dir, kEsc, {"weiter"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "In buff.dat steht kein Protokollname"));
  EXPECT_EQ(readFile(dir.file("rennen.pro")), afterFinalB);
  // Next start from the menu: the final of letter A.
  r = startZeitnahm(dir, loadKeys() + runKeys({"3", "1"}, 2));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "FINALE Gruppe A"));

  std::vector<Record> runs = records(fileLines(dir.file("rennen.pro")));
  ASSERT_EQ(runs.size(), 4u);
  const std::vector<std::vector<std::string>> identities{{"1,Nach1,Vorn1", "2,Nach2,Vorn2"},
                                                         {"3,Nach3,Vorn3", "4,Nach4,Vorn4"},
                                                         {"2,Nach2,Vorn2", "4,Nach4,Vorn4"},
                                                         {"1,Nach1,Vorn1", "3,Nach3,Vorn3"}};
  const std::vector<std::vector<int>> laps{{2, 1}, {1, 2}, {1, 2}, {1, 1}};
  for (int n = 1; n <= 4; ++n) {
    const Record& rec = runs[n - 1];
    EXPECT_EQ(rec.identities, identities[n - 1]) << "run " << n;
    EXPECT_EQ(rec.laps, laps[n - 1]) << "run " << n;
    EXPECT_EQ(rec.marker, "# " + std::to_string(n) + "#");
    EXPECT_EQ(rec.closing, "ENDE DES " + std::to_string(n) + " LAUFS");
  }

  // The race is complete: two boxes, nothing changes.
  std::string complete = readFile(dir.file("rennen.pro"));
  r = startZeitnahm(dir, loadKeys() + kEsc + kEsc);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "Rennen schon beendet"));
  EXPECT_TRUE(anyScreenShows(r, "Konnte Protokoll nicht laden"));
  EXPECT_EQ(readFile(dir.file("rennen.pro")), complete);
}

TEST(ZeitnahmFlow, AbortedRunRecordsNothingAndTheSameRunComesNext) {
  TempDir dir;
  setUpSmallRace(dir);
  std::string before = readFile(dir.file("rennen.pro"));
  // Esc before the start, then Esc during the run (confirmed).
  RunResult r = startZeitnahm(dir, loadKeys() + kEsc);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = startZeitnahm(dir, loadKeys() + std::vector<std::string>{"Enter", "@09:00:10.00 \"1\"",
                                                               "@09:00:20.00 Esc", "\"J\""});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("rennen.pro")), before);
  EXPECT_FALSE(fileExists(dir.file("buff.dat")));

  r = startZeitnahm(dir, loadKeys() + runKeys({"2"}, 2));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, " 1 Vorlauf, Gruppe A"));
  std::vector<Record> runs = records(fileLines(dir.file("rennen.pro")));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].marker, "# 1#");
}

TEST(ZeitnahmFlow, RecordedRunLeavesThePreviousProtocolInBuffDat) {
  TempDir dir;
  setUpSmallRace(dir);
  std::string fresh = readFile(dir.file("rennen.pro"));
  // A temporary file a killed recording left an hour ago goes with this recording.
  writeFile(dir.file(".zvtmpq1W2e3"), fresh.substr(0, 100));
  std::filesystem::last_write_time(
      dir.file(".zvtmpq1W2e3"),
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_EQ(startZeitnahm(dir, loadKeys() + runKeys({"1"}, 2)).exitCode, 0);
  EXPECT_FALSE(fileExists(dir.file(".zvtmpq1W2e3")));
  EXPECT_EQ(readFile(dir.file("buff.dat")), fresh);
  std::string afterOne = readFile(dir.file("rennen.pro"));
  EXPECT_EQ(afterOne.substr(0, fresh.size()), fresh);  // appended, nothing else touched

  // Started with an argument while a heat is next: buff.dat names the race.
  writeFile(dir.file("buff.dat"), "rennen.pro\r\n");
  RunResult r = startZeitnahm(dir, runKeys({"3"}, 2), {"x"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, " 1 Vorlauf, Gruppe B"));
  EXPECT_EQ(readFile(dir.file("buff.dat")), afterOne);
}

TEST(ZeitnahmFlow, KeyFileCreatedByTheSettingsProgramKeepsTheLapKeys) {
  TempDir dir;
  setUpSmallRace(dir);
  std::filesystem::remove(dir.file("tast.kbd"));
  // einstell: "Erzeugen (J/N)? J", then "Zurueck".
  ASSERT_EQ(runProgram("einstell", dir, {.keys = {"\"J\"", "End", "Enter"}}).exitCode, 0);
  ASSERT_TRUE(fileExists(dir.file("tast.kbd")));
  // Driver 1 presses his default key "1" twice: both laps count, and no box about the file.
  RunResult r = startZeitnahm(dir, loadKeys() + runKeys({"1", "1"}, 2));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(anyScreenShows(r, "tast.kbd"));
  std::vector<Record> runs = records(fileLines(dir.file("rennen.pro")));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].laps, (std::vector<int>{2, 0}));
}

// A tast.kbd that is missing or has another first line is reported in a box over the
// cleared screen, and the run is timed with the German keyboard rows.
TEST(ZeitnahmFlow, UnusableKeyFileIsReportedInABoxAndTheDefaultKeysServe) {
  struct Case {
    const char* bytes;  // nullptr: no tast.kbd
    const char* message;
  };
  const Case cases[] = {
      {nullptr, "Datei tast.kbd existiert nicht -Standarttastaturbelegung-"},
      {"TASTATURBELEGUNG\r\n$378\r\n", "Mit der Datei tast.kbd stimmt was nicht"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    setUpSmallRace(dir);
    std::filesystem::remove(dir.file("tast.kbd"));
    if (c.bytes != nullptr) writeFile(dir.file("tast.kbd"), c.bytes);
    RunResult r =
        startZeitnahm(dir, std::vector<std::string>{"Esc"} + loadKeys() + runKeys({"1", "1"}, 2));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string box = r.screenText(1);
    EXPECT_NE(row(box, 24).find(c.message), std::string::npos) << box;
    for (int y = 1; y <= 22; ++y) EXPECT_EQ(row(box, y), std::string(80, ' ')) << y;
    std::vector<Record> runs = records(fileLines(dir.file("rennen.pro")));
    ASSERT_EQ(runs.size(), 1u) << c.message;
    EXPECT_EQ(runs[0].laps, (std::vector<int>{2, 0})) << c.message;
  }
}

TEST(ZeitnahmFlow, FreeRaceNeverCompletesAndOffersRunAfterRun) {
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(3));
  RunResult r = startZeitnahm(dir, freeSetUpKeys());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(fileLines(dir.file("frei.pro")).at(0), "PROTOKOLL2FREI");
  for (int run = 1; run <= 3; ++run) {
    r = startZeitnahm(dir, loadKeys() + freeRunChoiceKeys() + runKeys({"1"}, 1));
    ASSERT_EQ(r.exitCode, 0) << "run " << run << ": " << r.err;
  }
  std::vector<Record> runs = records(fileLines(dir.file("frei.pro")));
  ASSERT_EQ(runs.size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(runs[n - 1].marker, "# " + std::to_string(n) + "#");
    EXPECT_EQ(runs[n - 1].closing, "Lauf@5");
    EXPECT_EQ(runs[n - 1].identities, std::vector<std::string>{"1,Nach1,Vorn1"});
  }

  // Run 98 recorded: run 99 still comes.
  std::string text = readFile(dir.file("frei.pro"));
  text +=
      crlfLines({"Anzahl der Fahrer : 0", "Startzeit         : 01.05.1994,3240000", "#98#", "@5"});
  writeFile(dir.file("frei.pro"), text);
  r = startZeitnahm(dir, loadKeys() + freeRunChoiceKeys() + runKeys({"1"}, 1));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines = fileLines(dir.file("frei.pro"));
  EXPECT_EQ(lines[lines.size() - 2], "#99#");

  // Run 99 is the last a protocol holds: the next start refuses and appends nothing.
  text = readFile(dir.file("frei.pro"));
  r = startZeitnahm(dir, loadKeys() + std::vector<std::string>{"Esc", "Esc"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "Mehr als 99 Läufe fasst ein Protokoll nicht"));
  EXPECT_TRUE(anyScreenShows(r, "Konnte Protokoll nicht laden"));
  EXPECT_EQ(readFile(dir.file("frei.pro")), text);
}

TEST(ZeitnahmFlow, ModeTwoFileRunsByTheGroupRulesAndKeepsItsRecordForm) {
  TempDir dir;
  setUpSmallRace(dir);
  std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
  lines[0] = "PROTOKOLL2OEFMAV";
  writeFile(dir.file("rennen.pro"), crlfLines(lines));

  RunResult r = startZeitnahm(dir, loadKeys() + runKeys({"1"}, 2));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The run gets the group race's title and heat duration.
  EXPECT_TRUE(anyScreenShows(r, " 1 Vorlauf, Gruppe A"));
  EXPECT_TRUE(anyScreenShows(r, "Fahrzeit : 10 Minuten"));
  lines = fileLines(dir.file("rennen.pro"));
  EXPECT_EQ(lines.back(), "# 1#");  // mode 2: the record ends with its marker

  // The marker on the last line counts: run 2 follows, not a complete race.
  r = startZeitnahm(dir, loadKeys() + runKeys({"4"}, 2));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, " 1 Vorlauf, Gruppe B"));
  std::vector<Record> runs = records(fileLines(dir.file("rennen.pro")), false);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].marker, "# 2#");
  EXPECT_EQ(runs[1].identities, (std::vector<std::string>{"3,Nach3,Vorn3", "4,Nach4,Vorn4"}));
}

TEST(ZeitnahmFlow, WriteFaultWhileRecordingAsksAgainAndKeepsTheRunInARescueFile) {
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(1));
  const std::string before = bulkyGroupRace(10);
  writeFile(dir.file("rennen.pro"), before);
  ASSERT_GT(before.size(), 8000u);  // above every screen dump, so only the protocol hits the limit

  // Files may grow only to the old protocol's size: buff.dat fits, the longer protocol not.
  // Tried again (J), given up (N): the run goes to rennen.r01, named on the screen.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  limited.rlim_cur = before.size() + 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  RunResult r = startZeitnahm(dir, loadKeys() + runKeys({"1", "1"}, 10) +
                                       std::vector<std::string>{"\"J\"", "\"N\"", "Esc"});
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "Nochmals versuchen (J/N)?"));
  EXPECT_TRUE(anyScreenShows(r, "Gesichert in rennen.r01"));
  EXPECT_EQ(readFile(dir.file("rennen.pro")), before);
  // The whole protocol with the run does not fit the limit either: the run's lines alone do.
  std::vector<std::string> rescued = fileLines(dir.file("rennen.r01"));
  ASSERT_GE(rescued.size(), 3u);
  EXPECT_EQ(rescued.front(), "Anzahl der Fahrer : 10");
  EXPECT_EQ(rescued[2],
            "1,ddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd,"
            "ccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc");
  EXPECT_EQ(rescued[rescued.size() - 2], "# 1#");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.work()))
    left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"buff.dat", "fahrer.dat", "rennen.html", "rennen.pro",
                                            "rennen.r01", "tast.kbd"}));

  // Without the fault the same run is recorded; a second rescue would not replace the first.
  r = startZeitnahm(dir, loadKeys() + runKeys({"1", "1"}, 10));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<Record> runs = records(fileLines(dir.file("rennen.pro")));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].laps.at(0), 2);
}

TEST(ZeitnahmFlow, ProtocolThatCouldNotBeRecordedIsRefusedBeforeTiming) {
  // Root may write anything: the cases of permissions run as nobody.
  const int nobody = geteuid() == 0 ? 65534 : -1;
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> spoil;
    int uid;
    const char* message;
  };
  const Case cases[] = {
      {"read-only protocol",
       [](const TempDir& d) {
         std::filesystem::permissions(d.file("rennen.pro"), std::filesystem::perms(0444));
       },
       nobody, "Protokoll schreibgeschützt"},
      {"read-only folder",
       [](const TempDir& d) {
         std::filesystem::permissions(d.work(), std::filesystem::perms(0555));
       },
       nobody, "Protokoll schreibgeschützt"},
      {"buff.dat a folder",
       [](const TempDir& d) { std::filesystem::create_directory(d.file("buff.dat")); }, -1,
       "Keine gewöhnliche Datei: buff.dat"},
      {"buff.dat a pipe",
       [](const TempDir& d) { ASSERT_EQ(mkfifo(d.file("buff.dat").c_str(), 0666), 0); }, -1,
       "Keine gewöhnliche Datei: buff.dat"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    setUpSmallRace(dir);
    for (const std::string& p : {dir.root(), dir.work(), dir.screens()})
      std::filesystem::permissions(p, std::filesystem::perms(0777));
    std::filesystem::permissions(dir.file("rennen.pro"), std::filesystem::perms(0666));
    const std::string before = readFile(dir.file("rennen.pro"));
    c.spoil(dir);
    // Nothing is timed: the keys of a run are never asked for.
    RunResult r = startZeitnahm(dir, loadKeys() + kEsc + kEsc, {}, {}, c.uid);
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    EXPECT_TRUE(anyScreenShows(r, c.message)) << c.what;
    EXPECT_TRUE(anyScreenShows(r, "Konnte Protokoll nicht laden")) << c.what;
    EXPECT_EQ(readFile(dir.file("rennen.pro")), before) << c.what;
  }
}

TEST(ZeitnahmFlow, WrongOrDamagedProtocolIsReportedAndLeftAlone) {
  TempDir dir;
  setUpSmallRace(dir);
  std::vector<std::string> good = fileLines(dir.file("rennen.pro"));
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* message;
  };
  const Case cases[] = {
      {"wrong header", {"PROTOKOLL", "x"}, "Leider keine Protokolldatei"},
      {"cut short", std::vector<std::string>(good.begin(), good.begin() + 30),
       "Protokoll beschädigt"},
      {"group sizes not matching",
       [&] {
         std::vector<std::string> l = good;
         l[14] = "3";
         return l;
       }(),
       "Protokoll beschädigt"},
  };
  for (const Case& c : cases) {
    writeFile(dir.file("rennen.pro"), crlfLines(c.lines));
    const std::string before = readFile(dir.file("rennen.pro"));
    RunResult r = startZeitnahm(dir, loadKeys() + kEsc + kEsc);
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    EXPECT_TRUE(anyScreenShows(r, c.message)) << c.what;
    EXPECT_TRUE(anyScreenShows(r, "Konnte Protokoll nicht laden")) << c.what;
    EXPECT_EQ(readFile(dir.file("rennen.pro")), before) << c.what;
  }
}

TEST(ZeitnahmFlow, FinalistLinesAreReadByTheirStartNumberAndAMismatchIsRefused) {
  TempDir dir;
  setUpSmallRace(dir);
  ASSERT_EQ(startZeitnahm(dir, loadKeys() + runKeys({"1"}, 2)).exitCode, 0);
  ASSERT_EQ(startZeitnahm(dir, loadKeys() + runKeys({"3"}, 2)).exitCode, 0);
  writeFile(dir.file("buff.dat"), "rennen.pro\r\n");
  const std::string protocol = readFile(dir.file("rennen.pro"));

  // Lines without "," are taken whole; a finalist the protocol does not know is refused.
  writeFile(dir.file("rennen.FIN"), crlfLines({"4", "1", "0", "0", "kein Fahrer", "1", "0", "0",
                                               "3", "1", "0", "0", "1", "1", "0", "0"}));
  RunResult r = startZeitnahm(dir, kEsc + kEsc, {"x"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "Finaldatei passt nicht zum Protokoll"));
  EXPECT_TRUE(anyScreenShows(r, "Konnte Protokoll nicht laden"));
  EXPECT_EQ(readFile(dir.file("rennen.pro")), protocol);

  // A file cut short is refused the same way.
  writeFile(dir.file("rennen.FIN"), crlfLines({"4,Nach4,Vorn4", "1", "0"}));
  r = startZeitnahm(dir, kEsc + kEsc, {"x"});
  EXPECT_TRUE(anyScreenShows(r, "Finaldatei passt nicht zum Protokoll"));

  writeFile(dir.file("rennen.FIN"), crlfLines({"4", "1", "0", "0", "1", "1", "0", "0", "3", "1",
                                               "0", "0", "2", "1", "0", "0"}));
  r = startZeitnahm(dir, runKeys({"4"}, 2), {"x"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<Record> runs = records(fileLines(dir.file("rennen.pro")));
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[2].identities, (std::vector<std::string>{"1,Nach1,Vorn1", "4,Nach4,Vorn4"}));
}

TEST(ZeitnahmFlow, NamesCopiedFromThePcAreFoundInAnyLetterCase) {
  TempDir dir;
  setUpSmallRace(dir);
  std::filesystem::rename(dir.file("rennen.pro"), dir.file("RENNEN.PRO"));
  auto onlyUpperCaseProtocol = [&] {
    EXPECT_FALSE(fileExists(dir.file("rennen.pro")));
    return records(fileLines(dir.file("RENNEN.PRO"))).size();
  };

  // Chosen in the chooser, the heat is timed and recorded into RENNEN.PRO.
  RunResult r = startZeitnahm(dir, loadKeys() + runKeys({"1"}, 2));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(onlyUpperCaseProtocol(), 1u);

  // A new race typed as "rennen" is asked about before RENNEN.PRO would be replaced.
  r = startZeitnahm(dir, {"\"N\"", "25", "\"rennen\"", "Enter", "\"N\"", "Esc"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "Datei bereits vorhanden. Überschreiben"));
  EXPECT_EQ(onlyUpperCaseProtocol(), 1u);

  // The finals: BUFF.DAT and rennen.fin in other letter case than the protocol's name.
  ASSERT_EQ(startZeitnahm(dir, loadKeys() + runKeys({"3"}, 2)).exitCode, 0);
  ASSERT_EQ(startZeitnahm(dir, loadKeys()).exitCode, 99);
  std::filesystem::rename(dir.file("buff.dat"), dir.file("BUFF.DAT"));
  writeFile(dir.file("rennen.fin"),
            crlfLines({"4,Nach4,Vorn4", "1", "0", "0", "1,Nach1,Vorn1", "1", "0", "0",
                       "3,Nach3,Vorn3", "1", "0", "0", "2,Nach2,Vorn2", "1", "0", "0"}));
  r = startZeitnahm(dir, runKeys({"4"}, 2), {"x"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(onlyUpperCaseProtocol(), 3u);
  EXPECT_FALSE(fileExists(dir.file("buff.dat")));
}

TEST(ZeitnahmFlow, ProtocolNameOver79IsRefused) {
  TempDir dir;
  setUpSmallRace(dir);
  // A protocol whose name would not fit the line of buff.dat is not loaded.
  std::filesystem::rename(dir.file("rennen.pro"), dir.file(std::string(76, 'r') + ".pro"));
  RunResult r = startZeitnahm(dir, loadKeys() + kEsc);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "Protokollname länger als 79 Zeichen"));
  EXPECT_FALSE(fileExists(dir.file("buff.dat")));
}

// The whole program with the light barrier on: the lap key two seconds after the contact at
// 1.03 s stores the contact's time, negated; a key that finds no contact stores its own.
TEST(ZeitnahmFlow, LightBarrierLapIsRecordedWithTheContactsTime) {
  TempDir dir;
  setUpSmallRace(dir);
  std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
  ASSERT_EQ(lines[8], "N");  // lightBarrier, setting 8
  lines[8] = "J";
  writeFile(dir.file("rennen.pro"), crlfLines(lines));
  writeFile(dir.root() + "/barrier",
            crlfLines({"09:00:00.00 1", "09:00:01.03 0", "09:00:01.13 1"}));
  RunResult r = startZeitnahm(
      dir,
      loadKeys() + std::vector<std::string>{"Enter", "@09:00:03.03 \"1\"", "@09:00:05.00 \"2\"",
                                            "@09:00:06.00 Enter", "\"J\"", "@09:00:06.01 \"0\"",
                                            "Enter", "\"0\"", "Enter"},
      {}, {{"ZV_BARRIER", dir.root() + "/barrier"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> record = fileLines(dir.file("rennen.pro"));
  record.erase(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(lines.size()));
  EXPECT_EQ(record, (std::vector<std::string>{
                        "Anzahl der Fahrer : 2", "Startzeit         : 01.05.1994,3240000",
                        "1,Nach1,Vorn1", "1", "0", "-103", "Ende Fahrer 1", "2,Nach2,Vorn2", "1",
                        "0", "500", "Ende Fahrer 2", "# 1#", "ENDE DES 1 LAUFS"}));
}

// F3 in the penalty entry: driver 1's second lap (a double press) deleted on the correction
// screen. The protocol holds the corrected run and the log the change.
TEST(ZeitnahmFlow, RunCorrectedBeforeThePenaltiesIsRecordedCorrectedAndLogged) {
  TempDir dir;
  setUpSmallRace(dir);
  std::vector<std::string> keys = loadKeys() + std::vector<std::string>{"Enter",
                                                                        "@09:00:10.00 \"1\"",
                                                                        "@09:00:10.20 \"1\"",
                                                                        "@09:00:20.00 \"2\"",
                                                                        "@09:00:30.00 \"1\"",
                                                                        "@09:00:40.00 Enter",
                                                                        "\"J\"",
                                                                        "@09:00:40.01 F3",
                                                                        "Tab",
                                                                        "Down",
                                                                        "Del",
                                                                        "F10",
                                                                        "\"1\"",
                                                                        "Enter",
                                                                        "\"0\"",
                                                                        "Enter"};
  RunResult r = startZeitnahm(dir, keys);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "F3: Runden korrigieren"));
  EXPECT_TRUE(anyScreenShows(r, " 1 Vorlauf, Gruppe A - Korrektur"));
  std::vector<Record> runs = records(fileLines(dir.file("rennen.pro")));
  ASSERT_EQ(runs.size(), 1u);
  std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
  auto at = std::find(lines.begin(), lines.end(), "1,Nach1,Vorn1");
  ASSERT_NE(at, lines.end());
  // Two laps left (at 10 s and 30 s), one penalty lap typed after the correction.
  EXPECT_EQ(*(at + 1), "2");
  EXPECT_EQ(*(at + 2), "1");
  EXPECT_EQ(*(at + 3), "1000");
  EXPECT_EQ(*(at + 4), "3000");
  std::vector<std::string> log = fileLines(dir.file("rennen.kor"));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[1].find("Fahrer 1 Runde 2 gel"), std::string::npos) << log[1];
  EXPECT_NE(log[2].find("gespeichert"), std::string::npos) << log[2];
}
