// The lap-counter settings file and the device stamps turned into laps of the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include "bahnio/lapcount.h"
#include "platform/cp437.h"
#include "tests/support/zvtest.h"

using namespace zvtest;
using plat::operator""_cp;

namespace {

TEST(LapSourceSettings, LinesRoundTripWithOnlyTheChangedMapping) {
  LapSourceSettings s;
  defaultLapSourceSettings(s);
  s.source = {plat::LapSourceKind::ControlUnit, "/dev/ttyUSB0"};
  s.lights = false;
  s.positionOfId[3] = 1;
  s.positionOfId[1] = 0;
  s.positionOfId[200] = 4;
  std::vector<std::string> lines = lapSourceLines(s);
  EXPECT_EQ(lines, (std::vector<std::string>{"RUNDENZAEHLER und so", "cu", "/dev/ttyUSB0", "N",
                                             "1=0", "3=1", "200=4"}));
  LapSourceSettings back;
  ASSERT_TRUE(parseLapSourceLines(lines, back));
  EXPECT_EQ(back.source.kind, s.source.kind);
  EXPECT_EQ(back.source.device, s.source.device);
  EXPECT_EQ(back.lights, false);
  EXPECT_EQ(back.positionOfId, s.positionOfId);

  LapSourceSettings none;
  defaultLapSourceSettings(none);
  EXPECT_EQ(lapSourceLines(none),
            (std::vector<std::string>{"RUNDENZAEHLER und so", "keine", "", "J"}));
}

TEST(LapSourceSettings, WrongFilesAreRefusedWhole) {
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"TASTATURBELEGUNG und so", "cu", "/dev/ttyUSB0", "J"},
      {"RUNDENZAEHLER und so", "seriell", "/dev/ttyUSB0", "J"},
      {"RUNDENZAEHLER und so", "cu", "", "J"},
      {"RUNDENZAEHLER und so", "zround-tcp", "host", "J"},
      {"RUNDENZAEHLER und so", "cu", "/dev/ttyUSB0"},
      {"RUNDENZAEHLER und so", "cu", "/dev/ttyUSB0", "J", "3:1"},
      {"RUNDENZAEHLER und so", "cu", "/dev/ttyUSB0", "J", "256=1"},
      {"RUNDENZAEHLER und so", "cu", "/dev/ttyUSB0", "J", "3=101"},
      {"RUNDENZAEHLER und so", "cu", "/dev/ttyUSB0", "J", "3=-1"},
  };
  for (const auto& lines : wrong) {
    LapSourceSettings s;
    defaultLapSourceSettings(s);
    s.source.device = "kept";
    EXPECT_FALSE(parseLapSourceLines(lines, s)) << (lines.size() > 1 ? lines[1] : "");
    EXPECT_EQ(s.source.device, "kept");
  }
}

TEST(LapSourceSettings, FileIsWrittenWithCrLfAndReadBack) {
  TempDir dir;
  char old[4096];
  ASSERT_EQ(getcwd(old, sizeof old), old);
  ASSERT_EQ(chdir(dir.work().c_str()), 0);
  LapSourceSettings s;
  EXPECT_EQ(readLapSourceSettings(s), LapSourceFileState::Missing);
  EXPECT_EQ(s.source.kind, plat::LapSourceKind::None);
  s.source = {plat::LapSourceKind::ZRoundTcp, "192.168.1.20:5403"};
  s.positionOfId[0] = 1;
  ASSERT_EQ(writeLapSourceSettings(s), 0);
  EXPECT_EQ(readFile(dir.file("zaehler.cfg")),
            crlfLines({"RUNDENZAEHLER und so", "zround-tcp", "192.168.1.20:5403", "J", "0=1"}));
  LapSourceSettings back;
  EXPECT_EQ(readLapSourceSettings(back), LapSourceFileState::Read);
  EXPECT_EQ(back.source.device, "192.168.1.20:5403");
  EXPECT_EQ(back.positionOfId[0], 1);
  writeFile(dir.file("zaehler.cfg"), "irgendwas\r\n");
  EXPECT_EQ(readLapSourceSettings(back), LapSourceFileState::Invalid);
  EXPECT_EQ(back.source.kind, plat::LapSourceKind::None);
  EXPECT_EQ(chdir(old), 0);
}

TEST(LapSourceChoice, ParseTable) {
  struct Case {
    const char* text;
    bool ok;
    plat::LapSourceKind kind;
    const char* device;
  };
  const Case cases[] = {
      {"zround:/dev/pts/4", true, plat::LapSourceKind::ZRound, "/dev/pts/4"},
      {"zround-tcp:localhost:5403", true, plat::LapSourceKind::ZRoundTcp, "localhost:5403"},
      {"zround-tcp:[::1]:80", true, plat::LapSourceKind::ZRoundTcp, "[::1]:80"},
      {"cu:/dev/ttyUSB0", true, plat::LapSourceKind::ControlUnit, "/dev/ttyUSB0"},
      {"none", true, plat::LapSourceKind::None, ""},
      {"", false, plat::LapSourceKind::None, ""},
      {"zround", false, plat::LapSourceKind::None, ""},
      {"zround:", false, plat::LapSourceKind::None, ""},
      {"cu /dev/ttyUSB0", false, plat::LapSourceKind::None, ""},
      {"serial:/dev/ttyS0", false, plat::LapSourceKind::None, ""},
      {"zround-tcp:localhost", false, plat::LapSourceKind::None, ""},
      {"zround-tcp:localhost:0", false, plat::LapSourceKind::None, ""},
      {"zround-tcp:localhost:65536", false, plat::LapSourceKind::None, ""},
      {"zround-tcp::5403", false, plat::LapSourceKind::None, ""},
  };
  for (const Case& c : cases) {
    plat::LapSourceChoice chosen;
    std::string error;
    EXPECT_EQ(plat::parseLapSourceChoice(c.text, chosen, error), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(chosen.kind, c.kind) << c.text;
    EXPECT_EQ(chosen.device, c.device) << c.text;
    EXPECT_EQ(plat::formatLapSourceChoice(chosen), c.text);
  }
}

// A malformed ZV_LAPSOURCE ends any program with 125 before it starts, as the other variables.
TEST(LapSourceChoice, MalformedVariableEndsWith125) {
  TempDir dir;
  RunResult r = runProgram("einstell", dir, {.keys = {"Esc"}, .env = {{"ZV_LAPSOURCE", "zround"}}});
  EXPECT_EQ(r.exitCode, 125);
  EXPECT_NE(r.err.find("ZV_LAPSOURCE"), std::string::npos) << r.err;
}

// ---- time base ----

class TimeBase : public ::testing::Test {
 protected:
  void SetUp() override { defaultLapSourceSettings(settings_); }
  // Feeds (id, device ms, run time now) and returns "position@runtime" or the verdict.
  std::string take(uint32_t id, uint32_t ms, int32_t now, int drivers = 2) {
    int position = 0;
    int32_t runTime = 0;
    PassageVerdict v = takePassage(base_, settings_, drivers, {id, ms}, now, position, runTime);
    switch (v) {
      case PassageVerdict::Counted: return std::to_string(position) + "@" + std::to_string(runTime);
      case PassageVerdict::BeforeStart: return "vor";
      case PassageVerdict::AfterEnd: return "nach";
      case PassageVerdict::NoDriver: return "ohne";
      case PassageVerdict::Backwards: return "zurück";
      case PassageVerdict::SameHundredth: return "doppelt";
    }
    return "?";
  }
  LapSourceSettings settings_;
  LapTimeBase base_;
};

TEST_F(TimeBase, ZeroedCounterGivesItsStampsInHundredths) {
  EXPECT_EQ(take(1, 500, 0), "vor");  // before the run started
  startLapTimeBase(base_, true);
  EXPECT_EQ(take(1, 9, 1), "vor");           // within the start's own hundredth
  EXPECT_EQ(take(1, 4219, 425), "1@421");    // truncated to the hundredth
  EXPECT_EQ(take(2, 4219, 430), "2@421");    // another car in the same hundredth counts
  EXPECT_EQ(take(2, 4212, 431), "doppelt");  // a bounce within the hundredth
  EXPECT_EQ(take(1, 8650, 870), "1@865");
  EXPECT_EQ(take(1, 8500, 871), "zurück");
  EXPECT_EQ(take(3, 9000, 900), "ohne");  // three cars on the track, two drivers in the run
  EXPECT_EQ(take(0, 9000, 900), "ohne");  // lane 0 is nobody's unless mapped
  endLapTimeBase(base_, 1200);
  EXPECT_EQ(take(2, 11990, 1250), "2@1199");  // stamped before the end, arrived after it
  EXPECT_EQ(take(2, 12020, 1250), "nach");
  EXPECT_EQ(base_.ignored(), 7u);
  EXPECT_EQ(base_.counts[static_cast<int>(PassageVerdict::BeforeStart)], 2u);
}

TEST_F(TimeBase, FreeRunningClockIsAnchoredByItsFirstStamp) {
  startLapTimeBase(base_, false);
  EXPECT_EQ(take(1, 1000000, 300), "1@300");  // the first stamp arrived at run time 3.00 s
  EXPECT_EQ(take(2, 1001234, 900), "2@423");  // later stamps keep the device's spacing
  EXPECT_EQ(take(1, 1004567, 905), "1@756");

  // A first stamp within a hundredth: the laps keep the device's own hundredths apart
  // (1.009 s to 2.115 s is 211 - 100 = 111 hundredths, not 1.106 s cut to 110).
  base_ = LapTimeBase();
  startLapTimeBase(base_, false);
  EXPECT_EQ(take(1, 1009, 100), "1@100");
  EXPECT_EQ(take(1, 2115, 220), "1@211");

  // A stamp from before the start that arrives after the first one.
  base_ = LapTimeBase();
  startLapTimeBase(base_, false);
  EXPECT_EQ(take(1, 1000000, 20), "1@20");
  EXPECT_EQ(take(2, 999500, 21), "vor");
}

TEST_F(TimeBase, RestartedClockAndUnzeroedClockAreReanchored) {
  startLapTimeBase(base_, true);
  EXPECT_EQ(take(1, 5000, 500), "1@500");
  EXPECT_EQ(take(2, 6000, 600), "2@600");
  // The counter restarted (power cut): its stamps begin again at 0, the laps go on.
  EXPECT_EQ(take(1, 120, 1000), "1@1000");
  EXPECT_EQ(take(2, 520, 1040), "2@1040");
  EXPECT_EQ(take(1, 4520, 1440), "1@1440");
  EXPECT_EQ(base_.reanchors, 1u);

  // A counter that did not zero its clock at the start: its first stamp is an hour ahead.
  LapTimeBase other;
  base_ = other;
  startLapTimeBase(base_, true);
  EXPECT_EQ(take(1, 3600000, 400), "1@400");
  EXPECT_EQ(take(1, 3604000, 800), "1@800");
  EXPECT_EQ(base_.reanchors, 1u);
}

TEST_F(TimeBase, MappingSendsLanesToOtherPositions) {
  settings_.positionOfId[0] = 2;
  settings_.positionOfId[2] = 0;
  settings_.positionOfId[7] = 1;
  startLapTimeBase(base_, true);
  EXPECT_EQ(take(0, 1000, 100), "2@100");
  EXPECT_EQ(take(2, 1100, 110), "ohne");
  EXPECT_EQ(take(7, 1200, 120), "1@120");
  EXPECT_EQ(take(300, 1300, 130), "ohne");  // a transponder beyond the table
}

TEST(LapSourceStatusText, SaysWhatIsWrongAndWhatWasIgnored) {
  plat::LapSourceStatus status;
  LapTimeBase base;
  status.state = plat::LinkState::Ready;
  EXPECT_EQ(lapSourceStatusText(status, base), "");
  status.garbage[static_cast<int>(plat::GarbageKind::Checksum)] = 2;
  base.counts[static_cast<int>(PassageVerdict::NoDriver)] = 1;
  EXPECT_EQ(lapSourceStatusText(status, base), "Zähler - ignoriert: 2 Müll, 1 ohne Fahrer"_cp);
  status.state = plat::LinkState::Lost;
  EXPECT_EQ(lapSourceStatusText(status, base),
            "Zähler getrennt - Runden mit den Tasten - ignoriert: 2 Müll, 1 ohne Fahrer"_cp);
  status.state = plat::LinkState::Refused;
  EXPECT_EQ(lapSourceStatusText(status, base).substr(0, 24), "Zähler antwortet nicht -"_cp);
}

}  // namespace
