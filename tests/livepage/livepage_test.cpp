// The live results page beside the protocol, read back as a browser shows it: headless
// chromium loads the file and dumps its document; one screenshot per case is kept in the
// build tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "racefiles/results.h"
#include "tests/support/zvtest.h"
#include "tests/zeitnahm/zflowsupport.h"

using namespace zvtest;
using namespace zflow;

namespace {

std::string chromium() {
  for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
    std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return name;
  }
  return "";
}

std::string browserCommand(const std::string& browser, const TempDir& dir) {
  std::string profile = dir.root() + "/browser-profile";
  std::string command = browser +
                        " --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir=" +
                        profile;
  if (geteuid() == 0) command += " --no-sandbox";
  return command;
}

// The document chromium builds from the page, and a screenshot of it as an artefact.
std::string loadInBrowser(const TempDir& dir, const std::string& page, const std::string& shot) {
  std::string browser = chromium();
  if (browser.empty()) return "";
  std::string command = browserCommand(browser, dir);
  std::string url = "file://" + page;
  std::string dom;
  if (std::FILE* p = popen((command + " --dump-dom '" + url + "' 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) dom.append(buffer, n);
    pclose(p);
  }
  std::filesystem::create_directories(ZV_ARTEFACT_DIR);
  std::string png = std::string(ZV_ARTEFACT_DIR) + "/" + shot + ".png";
  std::string shoot =
      command + " --window-size=1000,700 --screenshot='" + png + "' '" + url + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(shoot.c_str()), 0);
  EXPECT_TRUE(fileExists(png)) << png;
  return dom;
}

// The cells of every table row of a document, tags inside cells stripped.
std::vector<std::vector<std::string>> tableRows(const std::string& dom) {
  std::vector<std::vector<std::string>> rows;
  std::regex rowPattern("<tr>(.*?)</tr>"), cellPattern("<t[dh][^>]*>(.*?)</t[dh]>");
  for (std::sregex_iterator r(dom.begin(), dom.end(), rowPattern), end; r != end; ++r) {
    std::string inner = (*r)[1];
    std::vector<std::string> cells;
    for (std::sregex_iterator c(inner.begin(), inner.end(), cellPattern); c != end; ++c)
      cells.push_back((*c)[1]);
    rows.push_back(cells);
  }
  return rows;
}

#define SKIP_WITHOUT_BROWSER() \
  if (chromium().empty()) GTEST_SKIP() << "no chromium installed"

// A set-up G = 2, H = 1 race of four drivers: group A 1 and 2, group B 3 and 4.
void setUpSmallRace(const TempDir& dir) {
  prepareRaceFolder(dir, numberedDrivers(4));
  RunResult r = startZeitnahm(dir, groupSetUpKeys(2, 1, 0, {1, 2, 3, 4}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace

TEST(LivePage, AfterAHeatAndAfterTheFinalsInTheBrowser) {
  SKIP_WITHOUT_BROWSER();
  TempDir dir;
  setUpSmallRace(dir);
  // Heat of group A: driver 2 one lap, driver 1 two.
  RunResult r = startZeitnahm(dir, loadKeys() + runKeys({"2", "1", "1"}, 2));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string dom = loadInBrowser(dir, dir.file("rennen.html"), "after-heat");
  EXPECT_NE(dom.find("1 Vorlauf, Gruppe A"), std::string::npos) << dom;
  std::vector<std::vector<std::string>> rows = tableRows(dom);
  ASSERT_EQ(rows.size(), 3u) << dom;
  EXPECT_EQ(rows[0][0], "Platz");
  // Place, start number, name, laps.
  EXPECT_EQ((std::vector<std::string>(rows[1].begin(), rows[1].begin() + 4)),
            (std::vector<std::string>{"1", "1", "Nach1 Vorn1", "2"}));
  EXPECT_EQ((std::vector<std::string>(rows[2].begin(), rows[2].begin() + 4)),
            (std::vector<std::string>{"2", "2", "Nach2 Vorn2", "1"}));

  // Heat B, the finals' groups as the finals program writes them, finals B and A.
  ASSERT_EQ(startZeitnahm(dir, loadKeys() + runKeys({"3", "4", "4"}, 2)).exitCode, 0);
  ASSERT_EQ(startZeitnahm(dir, loadKeys()).exitCode, 99);
  writeFile(dir.file("rennen.FIN"),
            crlfLines({"4,Nach4,Vorn4", "1", "0", "6000", "2,Nach2,Vorn2", "1", "0", "5000",
                       "3,Nach3,Vorn3", "2", "0", "9000", "1,Nach1,Vorn1", "2", "0", "8000"}));
  ASSERT_EQ(startZeitnahm(dir, runKeys({"4", "2", "4"}, 2), {"weiter"}).exitCode, 0);
  dom = loadInBrowser(dir, dir.file("rennen.html"), "after-final-b");
  EXPECT_EQ(dom.find("Endergebnis"), std::string::npos) << "before the last final";
  ASSERT_EQ(startZeitnahm(dir, loadKeys() + runKeys({"3", "1"}, 2)).exitCode, 0);

  dom = loadInBrowser(dir, dir.file("rennen.html"), "final-result");
  std::size_t finalAt = dom.find("Endergebnis"), lastRunAt = dom.find("A - FINALE");
  ASSERT_NE(finalAt, std::string::npos) << dom;
  ASSERT_NE(lastRunAt, std::string::npos) << dom;
  EXPECT_LT(finalAt, lastRunAt);
  // The final result in the order ergebnis gives it.
  static ResultSheet expected;
  ASSERT_EQ(loadFinalResult(dir.file("rennen.pro"), expected).status, ResultStatus::Ok);
  rows = tableRows(dom.substr(finalAt, lastRunAt - finalAt));
  ASSERT_EQ(static_cast<int>(rows.size()), expected.rowCount + 1) << dom;
  for (int k = 0; k < expected.rowCount; ++k) {
    EXPECT_EQ(rows[k + 1][0], std::to_string(k + 1));
    EXPECT_EQ(rows[k + 1][1], std::to_string(expected.rows[k].startNumber));
  }
}

TEST(LivePage, DuringARunInTheBrowser) {
  SKIP_WITHOUT_BROWSER();
  TempDir dir;
  // Race files are CP437: ß E1, ö 94, ä 84.
  writeFile(dir.file("race.txt"),
            crlfLines({"mode=1", "nextRun=1", "groupCount=2", "heatsPerGroup=3", "heatMinutes=10",
                       "heatsDropped=1", "finalMinutes=15",
                       "eventTitle=Gro\xE1"
                       "er Preis <2026>",
                       "trackLength=179", "lightBarrier=N", "trafficLight=N", "digitalDisplay=N",
                       "preRunMinutes=1", "protocol=rennen.pro", "driver=1,Anna,Adam",
                       "driver=2,J\x94"
                       "rg,B\x84"
                       "r",
                       "driver=3,Cleo,Cordes"}));
  RunOptions o;
  // Aborted a second after the last lap: the page stays as the run left it (this driver
  // writes no page between runs).
  o.keys = {
      "Enter", "@10:00:20.00 \"1\"", "@10:00:30.00 \"2\"", "@10:00:45.00 \"2\"", "@10:00:46.00 Esc",
      "\"J\""};
  o.env = {{"ZV_CLOCK", "01.05.1994 10:00:00.00"}, {"ZV_PORT", "sim"}};
  RunResult r = runProgram("timing_driver", dir, o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string dom = loadInBrowser(dir, dir.file("rennen.html"), "during-run");
  EXPECT_NE(dom.find("Großer Preis &lt;2026&gt;"), std::string::npos) << dom;
  EXPECT_NE(dom.find("1 Vorlauf, Gruppe A"), std::string::npos);
  EXPECT_NE(dom.find("Noch zu fahren: 00:09:15:00"), std::string::npos) << dom;
  std::vector<std::vector<std::string>> rows = tableRows(dom);
  ASSERT_EQ(rows.size(), 4u) << dom;
  // Place, number, name, laps, last lap, best lap, speed; no place without a lap.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "2", "Bär Jörg", "2", "00:00:15:00",
                                               "00:00:15:00", "28.64"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"2", "1", "Adam Anna", "1", "00:00:20:00",
                                               "00:00:20:00", "32.22"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"", "3", "Cordes Cleo", "0", "", "", ""}));
}

// A page that cannot be written is told once on row 25; the run is timed and recorded.
TEST(LivePage, UnwritablePageIsReportedAndTheRunGoesOn) {
  TempDir dir;
  setUpSmallRace(dir);
  std::filesystem::create_directory(dir.file("rennen.html"));  // rename cannot replace it
  RunResult r = startZeitnahm(dir, loadKeys() + runKeys({"1", "2", "1"}, 2));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "Ergebnisseite nicht geschrieben: rennen.html"));
  std::vector<std::string> protocol = fileLines(dir.file("rennen.pro"));
  ASSERT_GE(protocol.size(), 2u);
  EXPECT_EQ(protocol[protocol.size() - 2], "# 1#");
  for (const auto& e : std::filesystem::directory_iterator(dir.work()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(LivePage, OffWithZvLivepage0) {
  TempDir dir;
  setUpSmallRace(dir);
  RunResult r = startZeitnahm(dir, loadKeys() + runKeys({"1"}, 2), {}, {{"ZV_LIVEPAGE", "0"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fileExists(dir.file("rennen.html")));
}

// An aborted run is not recorded: the page goes back to what the protocol holds.
TEST(LivePage, AfterAnAbortedRunShowsTheProtocolAgain) {
  TempDir dir;
  setUpSmallRace(dir);
  RunResult r =
      startZeitnahm(dir, loadKeys() + std::vector<std::string>{"Enter", "@09:00:10.00 \"1\"",
                                                               "@09:00:15.00 Esc", "\"J\""});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string page = readFile(dir.file("rennen.html"));
  EXPECT_NE(page.find("Noch kein Lauf gefahren"), std::string::npos) << page;
  EXPECT_EQ(page.find("Noch zu fahren"), std::string::npos) << page;
}

// While "Wirklich abbrechen ?" waits for its answer the page goes on: a lap counted under the box
// reaches it within a second, and the run time within two.
TEST(LivePage, GoesOnWhileAQuestionIsOpen) {
  TempDir dir;
  writeFile(dir.file("race.txt"),
            crlfLines({"mode=1", "nextRun=1", "groupCount=2", "heatsPerGroup=3", "heatMinutes=10",
                       "heatsDropped=1", "finalMinutes=15", "eventTitle=Pokal", "trackLength=179",
                       "lightBarrier=N", "trafficLight=N", "digitalDisplay=N", "preRunMinutes=1",
                       "protocol=rennen.pro", "driver=1,Anna,Adam", "driver=2,Bert,Berg"}));
  RunOptions o;
  // The box stays open from 10.00 s until the abort is confirmed at 13.00 s.
  o.keys = {"Enter", "@10:00:10.00 Esc", "@10:00:10.50 \"1\"", "@10:00:13.00 \"J\""};
  o.env = {{"ZV_CLOCK", "01.05.1994 10:00:00.00"}, {"ZV_PORT", "sim"}};
  RunResult r = runProgram("timing_driver", dir, o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string page = readFile(dir.file("rennen.html"));
  EXPECT_NE(page.find("<td class=\"name\">Adam Anna</td><td>1</td><td>00:00:10:50</td>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("Fahrzeit: 00:00:1"), std::string::npos) << page;
  EXPECT_EQ(page.find("Fahrzeit: 00:00:10:"), std::string::npos) << page;
}

// NUL and the other control bytes of a name or title never reach the page (the screen's
// glyphs for them are no text for a browser).
TEST(LivePage, ControlBytesOfNamesAreNotWritten) {
  TempDir dir;
  writeFile(
      dir.file("race.txt"),
      crlfLines({"mode=1", "nextRun=1", "groupCount=2", "heatsPerGroup=3", "heatMinutes=10",
                 "heatsDropped=1", "finalMinutes=15", std::string("eventTitle=Po\0kal\x07", 18),
                 "trackLength=179", "lightBarrier=N", "trafficLight=N", "digitalDisplay=N",
                 "preRunMinutes=1", "protocol=rennen.pro",
                 std::string("driver=1,An\0na\x01,Ad\x1b"
                             "am",
                             21),
                 "driver=2,Bert,Berg"}));
  RunOptions o;
  o.keys = {"Enter", "@10:00:10.00 \"1\"", "@10:00:12.00 Esc", "\"J\""};
  o.env = {{"ZV_CLOCK", "01.05.1994 10:00:00.00"}, {"ZV_PORT", "sim"}};
  RunResult r = runProgram("timing_driver", dir, o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string page = readFile(dir.file("rennen.html"));
  EXPECT_NE(page.find("<td class=\"name\">Ad am Anna </td>"), std::string::npos) << page;
  EXPECT_NE(page.find("<h1>Pokal </h1>"), std::string::npos) << page;
  for (char c : page) EXPECT_FALSE(c != '\n' && static_cast<unsigned char>(c) < 32) << page;
  EXPECT_EQ(page.find("\xE2\x98\xBA"), std::string::npos) << "the glyph of byte 1";
}
