// Whole timed runs with a track device played by bahnsim on a pseudo-terminal: the laps and
// entries its stamps give in the protocol, lap keys beside it, garbage and passages out of
// range counted on row 25, a silent device, unplugging and plugging back in, and the lamp and
// scoreboard frames the device receives in the course of the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/serial/simulator.h"
#include "zflowsupport.h"

using namespace zvtest;
using namespace zflow;

namespace {

// A group race of four drivers (group A: start numbers 1 and 2 run first); setting 9, the
// traffic light, as given.
std::vector<std::string> setUpRace(const TempDir& dir, bool trafficLight) {
  prepareRaceFolder(dir, numberedDrivers(4));
  RunResult r = startZeitnahm(dir, groupSetUpKeys(2, 1, 0, {1, 2, 3, 4}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
  lines[9] = trafficLight ? "J" : "N";
  writeFile(dir.file("rennen.pro"), crlfLines(lines));
  return lines;
}

// The keys of a run: the start, then these timed keys (with the traffic light the start
// sequence's 6.2 s pass on the virtual clock at once, before the device's real time runs), the end
// confirmed at endAt and penalties 0 for both drivers a hundredth later.
std::vector<std::string> runWith(const std::vector<std::string>& during, const std::string& endAt,
                                 const std::string& penaltyAt) {
  std::vector<std::string> k = loadKeys() + std::vector<std::string>{"Enter"} + during;
  return k + std::vector<std::string>{"@" + endAt + " Enter",
                                      "\"J\"",
                                      "@" + penaltyAt + " \"0\"",
                                      "Enter",
                                      "\"0\"",
                                      "Enter"};
}

// The run's record: the protocol's lines after the header it had before.
std::vector<std::string> recordOf(const TempDir& dir, std::size_t headerLines) {
  std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
  if (lines.size() < headerLines) return {};
  return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(headerLines),
                                  lines.end());
}

// Hundredths of the start time in the record's second line ("...,3240000").
int startTimeOf(const std::vector<std::string>& record) {
  if (record.size() < 2) return -1;
  return std::stoi(record[1].substr(record[1].find(',') + 1));
}

// Frames of these kinds among those the device received, in order.
std::vector<std::string> framesLike(const std::vector<std::string>& rx,
                                    const std::vector<std::string>& prefixes) {
  std::vector<std::string> out;
  for (const std::string& f : rx)
    for (const std::string& p : prefixes)
      if (f.rfind(p, 0) == 0) {
        out.push_back(f);
        break;
      }
  return out;
}

// Two cars stamped by the open lap counter, a lap key beside it, a lane without a driver, a
// bounce within a hundredth and a garbled frame; with the traffic light the device gets the
// lamps of the start sequence and of the end.
TEST(DeviceRun, ZRoundStampsBecomeNegatedEntriesBesideALapKey) {
  TempDir dir;
  std::vector<std::string> header = setUpRace(dir, true);
  Simulator sim(dir, {"zround"},
                "waitfor %I&\nat 1213\nlap 1 1213\nat 1350\nlap 2 1350\nlap 3 1400\nlap 2 1355\n"
                "raw %Lzz&\nat 2420\nlap 1 2420\nwaitfor %F&\nwait 5000\n");
  RunResult r = startZeitnahm(dir, runWith({"@09:00:09.20 \"2\""}, "09:00:10.70", "09:00:10.71"),
                              {}, {{"ZV_LAPSOURCE", sim.sourceText()}});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.finalText();
  std::vector<std::string> record = recordOf(dir, header.size());
  ASSERT_EQ(record.size(), 16u) << ::testing::PrintToString(record);
  int keyEntry = 3240920 - startTimeOf(record);
  EXPECT_GT(keyEntry, 135);
  EXPECT_EQ(record, (std::vector<std::string>{
                        "Anzahl der Fahrer : 2", record[1], "1,Nach1,Vorn1", "2", "0", "-121",
                        "-242", "Ende Fahrer 1", "2,Nach2,Vorn2", "2", "0", "-135",
                        std::to_string(keyEntry), "Ende Fahrer 2", "# 1#", "ENDE DES 1 LAUFS"}));
  EXPECT_TRUE(anyScreenShows(r, "Zähler - ignoriert: 1 Müll, 1 ohne Fahrer, 1 doppelt"));

  std::vector<std::string> rx = sim.received();
  EXPECT_EQ(framesLike(rx, {"%", "$LIGHT"}),
            (std::vector<std::string>{"%C&", "$LIGHT,1,1", "$LIGHT,2,1", "$LIGHT,3,0", "$LIGHT,1,0",
                                      "$LIGHT,2,0", "$LIGHT,3,1", "%I&", "$LIGHT,1,1", "$LIGHT,3,0",
                                      "%F&"}));
  // The scoreboard: cleared at the start, then each lap with the driver's place.
  EXPECT_EQ(framesLike(rx, {"$RESET", "$LAP"}),
            (std::vector<std::string>{"$RESET#", "$LAP;01;01;001#", "$LAP;02;02;001#",
                                      "$LAP;01;01;002#", "$LAP;02;02;002#"}));
  std::vector<std::string> times = framesLike(rx, {"$TIME"});
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(times.front().substr(0, 9), "$TIME;00:");
}

// The control unit keeps its own clock: its first stamp anchors the run, the later laps keep
// the unit's spacing to the hundredth. Its start light is worked by two presses of its start
// button, at red and yellow and at green.
TEST(DeviceRun, ControlUnitLapsKeepTheUnitsSpacing) {
  TempDir dir;
  std::vector<std::string> header = setUpRace(dir, true);
  Simulator sim(dir, {"cu", "--clock", "5000000"},
                "waitfor T2\nwaitfor T2\nwait 300\nlap 1\nwait 400\nlap 2\nwait 700\nlap 1\n"
                "wait 10000\n");
  RunResult r = startZeitnahm(dir, runWith({}, "09:00:10.20", "09:00:10.21"), {},
                              {{"ZV_LAPSOURCE", sim.sourceText()}});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.finalText();
  std::vector<long> stamps;
  sim.collect();
  for (const std::string& l : sim.lines)
    if (l.rfind("TX lap ", 0) == 0) stamps.push_back(std::stol(l.substr(l.rfind(' ') + 1)));
  ASSERT_EQ(stamps.size(), 3u);
  std::vector<std::string> record = recordOf(dir, header.size());
  ASSERT_EQ(record.size(), 15u) << ::testing::PrintToString(record);
  EXPECT_EQ(record[3], "2");
  EXPECT_EQ(record[9], "1");
  int first = -std::stoi(record[5]), second = -std::stoi(record[6]), other = -std::stoi(record[11]);
  EXPECT_GT(first, 0);
  EXPECT_EQ(second - first, static_cast<int>(stamps[2] / 10) - static_cast<int>(stamps[0] / 10));
  EXPECT_EQ(other - first, static_cast<int>(stamps[1] / 10) - static_cast<int>(stamps[0] / 10));
  EXPECT_EQ(framesLike(sim.received(), {"T"}), (std::vector<std::string>{"T2", "T2"}));
}

// A counter that never answers the greeting is refused before the start; the run goes by
// keys with their own (positive) times.
TEST(DeviceRun, SilentDeviceIsRefusedAndTheRunGoesByKeys) {
  TempDir dir;
  std::vector<std::string> header = setUpRace(dir, false);
  Simulator sim(dir, {"zround", "--silent"}, "wait 20000\n");
  RunResult r = startZeitnahm(
      dir, runWith({"@09:00:01.00 \"1\"", "@09:00:02.00 \"2\""}, "09:00:03.00", "09:00:03.01"), {},
      {{"ZV_LAPSOURCE", sim.sourceText()}});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.finalText();
  EXPECT_TRUE(anyScreenShows(r, "Zähler antwortet nicht - Runden mit den Tasten"));
  std::vector<std::string> record = recordOf(dir, header.size());
  ASSERT_EQ(record.size(), 14u) << ::testing::PrintToString(record);
  int start = startTimeOf(record);
  EXPECT_EQ(record[5], std::to_string(3240100 - start));
  EXPECT_EQ(record[10], std::to_string(3240200 - start));
}

// The counter unplugged during the run: row 25 says so, the lap key still counts, and the
// counter is taken back when it returns, its clock running on from the start.
TEST(DeviceRun, UnpluggedCounterIsTakenBackAndCountsOn) {
  TempDir dir;
  std::vector<std::string> header = setUpRace(dir, false);
  Simulator sim(dir, {"zround", "--link", dir.root() + "/counter"},
                "waitfor %I&\nat 800\nlap 1 800\nat 1000\nunplug 2000\nat 3600\nlap 1 3600\n"
                "wait 10000\n");
  RunResult r = startZeitnahm(dir, runWith({"@09:00:02.00 \"2\""}, "09:00:05.00", "09:00:05.01"),
                              {}, {{"ZV_LAPSOURCE", sim.sourceText()}});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.finalText();
  EXPECT_TRUE(anyScreenShows(r, "Zähler getrennt - Runden mit den Tasten"));
  std::vector<std::string> record = recordOf(dir, header.size());
  ASSERT_EQ(record.size(), 15u) << ::testing::PrintToString(record);
  EXPECT_EQ(std::vector<std::string>(record.begin() + 2, record.begin() + 8),
            (std::vector<std::string>{"1,Nach1,Vorn1", "2", "0", "-80", "-360", "Ende Fahrer 1"}));
  EXPECT_EQ(record[11], std::to_string(3240200 - startTimeOf(record)));
}

// The journal holds the device's laps as they are counted (G, the stamps negated): a run
// whose keys ran out is taken back with them.
TEST(DeviceRun, DeviceLapsAreJournalledAndTakenBack) {
  TempDir dir;
  std::vector<std::string> header = setUpRace(dir, false);
  Simulator sim(dir, {"zround"},
                "waitfor %I&\nat 1213\nlap 1 1213\nat 1350\nlap 2 1350\nat 2420\nlap 1 2420\n"
                "wait 10000\n");
  RunResult r = startZeitnahm(dir, loadKeys() + std::vector<std::string>{"Enter"}, {},
                              {{"ZV_LAPSOURCE", sim.sourceText()}});
  ASSERT_EQ(r.exitCode, 124) << r.err;
  std::vector<std::string> laps;
  for (const std::string& line : fileLines(dir.file("rennen.jnl")))
    if (line.find(" RUNDE ") != std::string::npos)
      laps.push_back(line.substr(line.find("RUNDE"), line.rfind(' ') - line.find("RUNDE")));
  ASSERT_FALSE(laps.empty());
  int start = std::stoi(laps[0].substr(laps[0].find("-121 ") + 5));
  start -= 121;
  auto lap = [&](int i, int k, int t) {
    return "RUNDE " + std::to_string(i) + " " + std::to_string(k) + " G -" + std::to_string(t) +
           " " + std::to_string(start + t) + " " + std::to_string(t);
  };
  EXPECT_EQ(laps, (std::vector<std::string>{lap(1, 1, 121), lap(2, 1, 135), lap(1, 2, 242)}));

  r = startZeitnahm(dir, loadKeys() + std::vector<std::string>{"\"J\"", "@09:00:01.00 \"0\"",
                                                               "Enter", "\"0\"", "Enter"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.finalText();
  std::vector<std::string> record = recordOf(dir, header.size());
  ASSERT_EQ(record.size(), 15u) << ::testing::PrintToString(record);
  EXPECT_EQ(std::vector<std::string>(record.begin() + 2, record.end() - 2),
            (std::vector<std::string>{"1,Nach1,Vorn1", "2", "0", "-121", "-242", "Ende Fahrer 1",
                                      "2,Nach2,Vorn2", "1", "0", "-135", "Ende Fahrer 2"}));
}

// A zaehler.cfg that is not one: said in a box before the start (Esc closes it), the run goes
// by keys.
TEST(DeviceRun, BrokenSettingsFileIsSaidAndTheRunGoesByKeys) {
  TempDir dir;
  std::vector<std::string> header = setUpRace(dir, false);
  writeFile(dir.file("zaehler.cfg"), crlfLines({"RUNDENZAEHLER und so", "rs232", "x", "J"}));
  std::vector<std::string> keys = runWith({"@09:00:01.00 \"1\""}, "09:00:02.00", "09:00:02.01");
  keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(loadKeys().size()), "Esc");
  RunResult r = startZeitnahm(dir, keys);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.finalText();
  EXPECT_TRUE(anyScreenShows(r, "Mit der Datei zaehler.cfg stimmt was nicht"));
  std::vector<std::string> record = recordOf(dir, header.size());
  ASSERT_EQ(record.size(), 13u) << ::testing::PrintToString(record);
  EXPECT_EQ(record[5], std::to_string(3240100 - startTimeOf(record)));
}

}  // namespace
