// A run over midnight, in process on the virtual clock: the time of day restarts at 0, but
// run times, lap times and speeds carry on from the start.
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
#include "tests/timing/virtualkeys.h"
#include "textui/screen.h"
#include "zeitnahm/program.h"

namespace {

constexpr int64_t kSecond = 1000000;
constexpr int64_t kDay = 86400 * kSecond;

TEST(TimingRunMidnight, LapTimesCarryOnPastMidnight) {
  char keysPath[] = "/tmp/zv_midnight_keysXXXXXX";
  int fd = mkstemp(keysPath);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("ZV_KEYS", keysPath, 1);
  setenv("ZV_CLOCK", "30.04.1994 23:59:50.00", 1);
  setenv("ZV_PORT", "sim", 1);
  unsetenv("ZV_SCREENS");
  char name[] = "midnight_test";
  char* argv[] = {name, nullptr};
  startTextProgram(1, argv);
  initTrackHardware();
  auto program = std::make_unique<TimingProgram>();
  TimingProgram& p = *program;
  RaceModel& race = p.race;
  defaultKeyTable(p.keyTable);

  static VirtualTimedKeys keys;
  const int64_t start = (23 * 3600 + 59 * 60 + 50) * kSecond;
  keys.keys = {{start, {13, 28}},
               {kDay + 5 * kSecond, {'1', 2}},            // 00:00:05.00, 15 s into the run
               {kDay + 12 * kSecond + 340000, {'1', 2}},  // 00:00:12.34
               {kDay + 20 * kSecond, {13, 28}},
               {kDay + 20 * kSecond, {'J', 36}},
               {kDay + 21 * kSecond, {'0', 11}},
               {kDay + 21 * kSecond, {13, 28}}};
  plat::setKeySource(&keys);

  clearDriverTable(race);
  race.mode = RaceMode::Free;
  race.settings.trackLength = "100";
  race.settings.lightBarrier = "N";
  race.settings.trafficLight = "N";
  race.settings.digitalDisplay = "N";
  race.runMinutes = 5;
  race.drivers[0][kFieldStartNumber] = "1";
  race.drivers[0][kFieldLastName] = "Nacht";
  race.driverCount = race.runDriverCount = 1;

  drawRunScreen(p);
  ASSERT_EQ(runTiming(p), 1);
  unlink(keysPath);

  EXPECT_EQ(race.startTime, composeHundredths(23, 59, 50, 0));
  EXPECT_EQ(race.runDateText, "30.04.1994");
  const RunSlot& s = race.slots[0];
  ASSERT_EQ(s.laps, 2);
  EXPECT_EQ(s.lapEntries[0], 1500);
  EXPECT_EQ(s.lapEntries[1], 2234);
  EXPECT_EQ(s.lastLap, 734);
  EXPECT_EQ(s.bestLap, 734);
  EXPECT_EQ(s.totalTime, 2234);

  // The record keeps the run times; its start is the time of day of the start.
  RunRecord record;
  race.nextRun = 1;
  recordFromModel(race, record);
  EXPECT_EQ(record.startTime, 8639000);
  EXPECT_EQ(record.drivers[0].lapEntries[1], 2234);
}

}  // namespace
