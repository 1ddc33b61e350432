// Spoken announcements of a timed run, headless: the trace ZV_SPEECH writes for a scripted
// run with Ansagen=J in zuschauer.ein, and runs that go on unannounced.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "zflowsupport.h"

using namespace zvtest;
using namespace zflow;

namespace {

// A race of one group of drivers 1 and 2 and one heat of two minutes.
void setUpTwoMinuteRace(const TempDir& dir) {
  prepareRaceFolder(dir, numberedDrivers(2));
  RunResult r = startZeitnahm(dir, groupSetUpKeys(1, 1, 0, {1, 2}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
  ASSERT_GT(lines.size(), 3u);
  lines[3] = "2";  // heatMinutes, setting 3
  writeFile(dir.file("rennen.pro"), crlfLines(lines));
}

// The heat: laps of drivers 1 and 2 at the given times, the end, penalties 2 and 0.
std::vector<std::string> heatKeys(const std::vector<std::string>& timedLaps,
                                  const std::string& endAt) {
  std::vector<std::string> k = loadKeys() + std::vector<std::string>{"Enter"} + timedLaps;
  // The J comes with the end: after the expiry no question takes it, and it is dropped as
  // typed before the penalty entry.
  return k + std::vector<std::string>{"@" + endAt + " Enter",
                                      "@" + endAt + " \"J\"",
                                      "@" + endAt.substr(0, 9) + "01 \"2\"",
                                      "Enter",
                                      "\"0\"",
                                      "Enter"};
}

const std::vector<std::string> kShortHeat{"@09:00:10.00 \"1\"", "@09:00:40.00 \"2\""};

bool protocolHasRun(const TempDir& dir) {
  for (const std::string& line : fileLines(dir.file("rennen.pro")))
    if (line == "ENDE DES 1 LAUFS") return true;
  return false;
}

std::vector<std::string> traceLines(const std::string& path) {
  std::vector<std::string> out;
  std::string text = readFile(path), line;
  for (char c : text)
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  EXPECT_TRUE(line.empty()) << "unterminated: " << line;
  return out;
}

}  // namespace

// Each line at its moment: the trace holds them in the order of the laps, so "noch eine
// Minute" falls between the lap just before the last minute and the one after; with no lap
// after it, the clock alone says it. The winner counts the penalty laps (2 for driver 1).
TEST(ZeitnahmAnnouncements, ScriptedRunsAreAnnouncedLineByLineAtTheirMoments) {
  struct Case {
    const char* what;
    std::vector<std::string> laps;
    const char* endAt;
    std::vector<std::string> trace;
  };
  const Case cases[] = {
      {"leads changing, after the expiry",
       {"@09:00:10.00 \"1\"",   // 1 leads, fastest 10,00
        "@09:00:12.00 \"2\"",   // 2 behind, slower
        "@09:00:18.00 \"2\"",   // 2 leads, fastest 6,00
        "@09:00:25.00 \"1\"",   // level on laps, 2 ahead
        "@09:00:30.00 \"1\"",   // 1 leads, fastest 5,00
        "@09:00:35.00 \"2\"",   // level again, 1 ahead
        "@09:00:59.90 \"2\"",   // 2 leads
        "@09:01:01.00 \"1\"",   // level, 2 ahead
        "@09:01:02.00 \"1\"",   // 1 leads, fastest 1,00
        "@09:02:03.00 \"2\""},  // after the expiry: level
       "09:02:05.00",
       {"In Führung: Vorn1 Nach1", "Schnellste Runde: Vorn1 Nach1, 10,00 Sekunden",
        "In Führung: Vorn2 Nach2", "Schnellste Runde: Vorn2 Nach2, 6,00 Sekunden",
        "In Führung: Vorn1 Nach1", "Schnellste Runde: Vorn1 Nach1, 5,00 Sekunden",
        "In Führung: Vorn2 Nach2", "noch eine Minute", "In Führung: Vorn1 Nach1",
        "Schnellste Runde: Vorn1 Nach1, 1,00 Sekunden", "Der Lauf ist beendet",
        "Sieger: Vorn2 Nach2"}},
      {"the last minute by the clock",
       {"@09:00:10.00 \"1\""},
       "09:01:00.50",
       {"In Führung: Vorn1 Nach1", "Schnellste Runde: Vorn1 Nach1, 10,00 Sekunden",
        "noch eine Minute", "Der Lauf ist beendet", "Sieger: Vorn1 Nach1"}},
      {"ended before the last minute",
       kShortHeat,
       "09:00:50.00",
       {"In Führung: Vorn1 Nach1", "Schnellste Runde: Vorn1 Nach1, 10,00 Sekunden",
        "Der Lauf ist beendet", "Sieger: Vorn2 Nach2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    setUpTwoMinuteRace(dir);
    writeFile(dir.file("zuschauer.ein"), crlfLines({"; Ansagen im Lauf", "Ansagen=J"}));
    std::string trace = dir.root() + "/ansagen.txt";
    RunResult r = startZeitnahm(dir, heatKeys(c.laps, c.endAt), {}, {{"ZV_SPEECH", trace}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(protocolHasRun(dir));
    EXPECT_EQ(traceLines(trace), c.trace);
  }
}

// Without Ansagen=J nothing is spoken and no trace is made; a speech program that is not
// there or a settings line that cannot be read is said on row 25, and the run is recorded.
TEST(ZeitnahmAnnouncements, RunsWithoutAnnouncementsGoOnAndSayWhyOnRow25) {
  struct Case {
    const char* what;
    std::vector<std::string> settings;  // empty: no zuschauer.ein
    bool traced;                        // ZV_SPEECH set; otherwise PATH without speech
    const char* row25;                  // "" : nothing said there
  };
  const Case cases[] = {
      {"no settings file", {}, true, ""},
      {"Ansagen=N", {"Port=8000", "Ansagen=N"}, true, ""},
      {"no speech program",
       {"Ansagen=J"},
       false,
       "Keine Sprachausgabe: speech-dispatcher oder espeak-ng fehlt"},
      {"unreadable line", {"Ansagen=vielleicht"}, true, "zuschauer.ein Zeile 1 unverständlich"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    setUpTwoMinuteRace(dir);
    if (!c.settings.empty()) writeFile(dir.file("zuschauer.ein"), crlfLines(c.settings));
    std::string trace = dir.root() + "/ansagen.txt";
    std::map<std::string, std::string> env;
    if (c.traced)
      env["ZV_SPEECH"] = trace;
    else
      env["PATH"] = dir.root();  // neither spd-say nor espeak-ng there
    RunResult r = startZeitnahm(dir, heatKeys(kShortHeat, "09:00:50.00"), {}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(protocolHasRun(dir));
    EXPECT_FALSE(fileExists(trace));
    if (*c.row25 != '\0') {
      bool onRow25 = false;
      for (int n = 1; n <= r.screenCount(); ++n) {
        std::string screen = r.screenText(n);
        std::size_t row25 = screen.find('\n', 0);
        for (int row = 2; row < 25 && row25 != std::string::npos; ++row)
          row25 = screen.find('\n', row25 + 1);
        if (row25 != std::string::npos && screen.find(c.row25, row25) != std::string::npos)
          onRow25 = true;
      }
      EXPECT_TRUE(onRow25);
    } else {
      EXPECT_FALSE(anyScreenShows(r, "Keine Sprachausgabe"));
    }
  }
}

// With a speech program the lines are spoken in the background; the end and its winner as
// one utterance at once, still said after zeitnahm has ended.
TEST(ZeitnahmAnnouncements, SpeechProgramSaysTheEndAfterTheProgramHasGone) {
  TempDir dir;
  setUpTwoMinuteRace(dir);
  writeFile(dir.file("zuschauer.ein"), crlfLines({"Ansagen=J"}));
  std::string bin = dir.root() + "/bin", said = dir.root() + "/said";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  writeFile(bin + "/spd-say", "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" >> " + said +
                                  "\n/bin/sleep 0.2\n");
  ASSERT_EQ(chmod((bin + "/spd-say").c_str(), 0755), 0);
  RunResult r = startZeitnahm(dir, heatKeys(kShortHeat, "09:00:50.00"), {},
                              {{"PATH", bin + ":/usr/bin:/bin"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(protocolHasRun(dir));
  EXPECT_FALSE(anyScreenShows(r, "Keine Sprachausgabe"));
  const std::string last = "-l|de|Der Lauf ist beendet. Sieger: Vorn2 Nach2";
  std::vector<std::string> lines;
  for (int i = 0; i < 300 && (lines.empty() || lines.back() != last); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fileExists(said)) lines = traceLines(said);
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), last);
  // Before it, what was spoken of the laps before the end cut it short.
  for (std::size_t k = 0; k + 1 < lines.size(); ++k)
    EXPECT_TRUE(lines[k] == "-l|de|In Führung: Vorn1 Nach1" ||
                lines[k] == "-l|de|Schnellste Runde: Vorn1 Nach1, 10,00 Sekunden")
        << lines[k];
}
