// The lamps a lap counter's starting light receives through a whole heat, in process on a
// virtual clock that runs ahead (no passages are needed, so the device's real time does not
// matter): the start sequence, green out 30 s into the run, red at the expiry, the stop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bahnio/bahnio.h"
#include "platform/clock.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"
#include "racefiles/racemodel.h"
#include "tests/serial/simulator.h"
#include "tests/timing/virtualkeys.h"
#include "textui/screen.h"
#include "zeitnahm/program.h"

namespace {

constexpr int64_t kSecond = 1000000;

TEST(DeviceLamps, StartGreenOutExpiryAndStopReachTheCounter) {
  zvtest::TempDir dir;
  zvtest::Simulator sim(dir, {"zround"}, "waitfor %F&\nwait 2000\n");
  setenv("ZV_LAPSOURCE", sim.sourceText().c_str(), 1);
  char keysPath[] = "/tmp/zv_lamps_keysXXXXXX";
  int fd = mkstemp(keysPath);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("ZV_KEYS", keysPath, 1);
  setenv("ZV_CLOCK", "01.05.1994 09:00:00.00", 1);
  setenv("ZV_PORT", "sim", 1);
  unsetenv("ZV_SCREENS");
  ASSERT_EQ(chdir(dir.work().c_str()), 0);
  char name[] = "devicelamps_test";
  char* argv[] = {name, nullptr};
  startTextProgram(1, argv);
  initTrackHardware();
  auto program = std::make_unique<TimingProgram>();
  TimingProgram& p = *program;
  RaceModel& race = p.race;
  defaultKeyTable(p.keyTable);

  // The start, and after the expiry (6.2 s of start sequence and a minute of run) Return,
  // which then ends the run without a question, and the penalty.
  static VirtualTimedKeys keys;
  const int64_t start = 9 * 3600 * kSecond;
  keys.keys = {{start, {13, 28}},
               {start + 70 * kSecond, {13, 28}},
               {start + 71 * kSecond, {'0', 11}},
               {start + 71 * kSecond, {13, 28}}};
  plat::setKeySource(&keys);

  clearDriverTable(race);
  race.mode = RaceMode::Free;
  race.settings.trackLength = "100";
  race.settings.lightBarrier = "N";
  race.settings.trafficLight = "J";
  race.settings.digitalDisplay = "N";
  race.runMinutes = 1;
  race.drivers[0][kFieldStartNumber] = "1";
  race.drivers[0][kFieldLastName] = "Ampel";
  race.driverCount = race.runDriverCount = 1;

  drawRunScreen(p);
  ASSERT_EQ(runTiming(p), 1);
  unlink(keysPath);
  EXPECT_TRUE(p.timing.expired);

  std::vector<std::string> frames;
  for (int i = 0; i < 2000 && (frames.empty() || frames.back() != "%F&"); ++i) {
    frames.clear();
    for (const std::string& f : sim.received())
      if (f[0] == '%' || f.rfind("$LIGHT", 0) == 0) frames.push_back(f);
    usleep(1000);
  }
  EXPECT_EQ(frames, (std::vector<std::string>{"%C&", "$LIGHT,1,1", "$LIGHT,2,1", "$LIGHT,3,0",
                                              "$LIGHT,1,0", "$LIGHT,2,0", "$LIGHT,3,1", "%I&",
                                              "$LIGHT,3,0", "$LIGHT,1,1", "%F&"}));
}

}  // namespace
