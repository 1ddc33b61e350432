// The timing program across program starts: a group race from the set-up through its heats,
// the hand-over to the finals and both finals to "Rennen schon beendet"; aborted runs, the
// scratch copy, free and mode-2 races, and a write fault while recording.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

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
  writeFile(dir.file("rennen.FIN"), crlfLines({"4,Nach4,Vorn4", "1", "0", "6000",
                                               "2,Nach2,Vorn2", "1", "0", "5000",
                                               "3,Nach3,Vorn3", "2", "0", "9000",
                                               "1,Nach1,Vorn1", "2", "0", "8000"}));
  // Start with an argument: the final of letter B, finalists in the order of the header.
  r = startZeitnahm(dir, runKeys({"4", "2", "4"}, 2), {"weiter"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "FINALE Gruppe B"));
  EXPECT_TRUE(anyScreenShows(r, "Fahrzeit : 15 Minuten"));
  // Next start from the menu: the final of letter A.
  r = startZeitnahm(dir, loadKeys() + runKeys({"3", "1"}, 2));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "FINALE Gruppe A"));

  std::vector<Record> runs = records(fileLines(dir.file("rennen.pro")));
  ASSERT_EQ(runs.size(), 4u);
  const std::vector<std::vector<std::string>> identities{
      {"1,Nach1,Vorn1", "2,Nach2,Vorn2"}, {"3,Nach3,Vorn3", "4,Nach4,Vorn4"},
      {"2,Nach2,Vorn2", "4,Nach4,Vorn4"}, {"1,Nach1,Vorn1", "3,Nach3,Vorn3"}};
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
