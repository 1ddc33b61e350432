// The device backend through a pseudo-terminal (and TCP) against the simulator bahnsim:
// greeting, passages, garbage, a silent device, unplugging and plugging back in, and the
// light bytes the device receives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "bahnio/lapcount.h"
#include "platform/cp437.h"
#include "platform/serial/lapsource.h"
#include "tests/serial/simulator.h"
#include "tests/support/zvtest.h"

using namespace zvtest;
using plat::operator""_cp;

namespace {

// Polls the device until done() holds or the seconds run out; passages are collected.
bool pollUntil(plat::TrackDevice& device, std::vector<plat::DevicePassage>& passages,
               const std::function<bool()>& done, int seconds = 10) {
  int64_t until = plat::deviceClockMicros() + int64_t{seconds} * 1000000;
  while (plat::deviceClockMicros() < until) {
    plat::DevicePassage got[plat::kMaxPassagesPerPoll];
    int n = device.poll(plat::deviceClockMicros(), got, plat::kMaxPassagesPerPoll);
    passages.insert(passages.end(), got, got + n);
    if (done()) return true;
    usleep(500);
  }
  return done();
}

std::vector<std::string> passagesText(const std::vector<plat::DevicePassage>& passages) {
  std::vector<std::string> out;
  for (const plat::DevicePassage& p : passages)
    out.push_back(std::to_string(p.id) + "@" + std::to_string(p.deviceMs));
  return out;
}

TEST(TrackDevice, ZRoundPassagesGarbageAndLampsThroughAPty) {
  TempDir dir;
  Simulator sim(dir, {"zround"},
                "waitfor %I&\n"
                "lap 1 4210\nlap 2 4350\n"
                "raw xx%L0z&\\r\\n\n"
                "clock 5000\n"
                "lap 2 8400\nlap 1 8420\n"
                "wait 10000\n");
  std::unique_ptr<plat::TrackDevice> device =
      plat::openTrackDevice(sim.source(), true, plat::deviceClockMicros());
  ASSERT_TRUE(device);
  ASSERT_EQ(plat::awaitHandshake(*device), plat::LinkState::Ready) << device->status().problem;

  // The start sequence as the run switches the lamps, then the start itself.
  device->showLamps(true, true, false);
  device->showLamps(false, false, true);
  device->startRun();
  std::vector<plat::DevicePassage> passages;
  ASSERT_TRUE(pollUntil(*device, passages, [&] { return passages.size() >= 4; }));
  EXPECT_EQ(passagesText(passages),
            (std::vector<std::string>{"1@4210", "2@4350", "2@8400", "1@8420"}));
  const plat::LapSourceStatus& s = device->status();
  EXPECT_EQ(s.garbage[static_cast<int>(plat::GarbageKind::Stray)], 1u);
  EXPECT_EQ(s.garbage[static_cast<int>(plat::GarbageKind::Malformed)], 1u);
  EXPECT_EQ(s.garbageTotal(), 2u);

  // Green off after 30 s, then the expiry: red on; the end: stop. Only changes go out.
  device->showLamps(false, false, false);
  device->showLamps(true, false, false);
  device->showLamps(true, false, false);
  device->showRemaining(9, 59);
  device->showRemaining(9, 59);
  device->stopRun();
  std::vector<std::string> expected = {"%C&",        "$LIGHT,1,1", "$LIGHT,2,1", "$LIGHT,3,0",
                                       "$LIGHT,1,0", "$LIGHT,2,0", "$LIGHT,3,1", "%I&",
                                       "$RESET#",    "$LIGHT,3,0", "$LIGHT,1,1", "$TIME;00:09:59#",
                                       "%F&"};
  ASSERT_TRUE(
      pollUntil(*device, passages, [&] { return sim.received().size() >= expected.size(); }));
  EXPECT_EQ(sim.received(), expected);
}

TEST(TrackDevice, SilentDeviceIsRefusedAtTheGreeting) {
  TempDir dir;
  Simulator sim(dir, {"zround", "--silent"}, "raw %Lnonsense\nwait 10000\n");
  std::unique_ptr<plat::TrackDevice> device =
      plat::openTrackDevice(sim.source(), true, plat::deviceClockMicros());
  int64_t before = plat::deviceClockMicros();
  EXPECT_EQ(plat::awaitHandshake(*device), plat::LinkState::Refused);
  EXPECT_GE(plat::deviceClockMicros() - before, 450000);
  EXPECT_FALSE(device->status().problem.empty());
  EXPECT_EQ(device->status().problem, "keine Antwort auf die Anmeldung");
  // Refused for good: later polls neither reopen (no further greeting) nor hang.
  std::size_t greetings = sim.received().size();
  EXPECT_GE(greetings, 1u);
  std::vector<plat::DevicePassage> passages;
  pollUntil(
      *device, passages, [] { return false; }, 1);
  EXPECT_EQ(device->status().state, plat::LinkState::Refused);
  EXPECT_EQ(sim.received().size(), greetings) << device->status().losses;
}

TEST(TrackDevice, UnpluggedDeviceIsTakenBackWithWhatItStampedMeanwhile) {
  TempDir dir;
  std::string link = dir.root() + "/ttyLAP";
  Simulator sim(dir, {"zround", "--link", link},
                "waitfor %I&\nlap 1 1000\nwait 200\nunplug 800\n"
                "waitfor %C&\nlap 1 2000\nlap 2 2100\nwait 10000\n");
  plat::LapSourceChoice chosen = sim.source();
  EXPECT_EQ(chosen.device, link);
  std::unique_ptr<plat::TrackDevice> device =
      plat::openTrackDevice(chosen, false, plat::deviceClockMicros());
  ASSERT_EQ(plat::awaitHandshake(*device), plat::LinkState::Ready);
  device->startRun();
  std::vector<plat::DevicePassage> passages;
  ASSERT_TRUE(pollUntil(*device, passages,
                        [&] { return device->status().state == plat::LinkState::Lost; }));
  EXPECT_EQ(device->status().losses, 1u);
  ASSERT_TRUE(pollUntil(*device, passages, [&] { return passages.size() >= 3; }));
  EXPECT_EQ(passagesText(passages), (std::vector<std::string>{"1@1000", "1@2000", "2@2100"}));
  EXPECT_EQ(device->status().state, plat::LinkState::Ready);
  EXPECT_EQ(device->status().returns, 1u);
  // Greeted again after the return, but not asked to zero its clock in the middle of the run.
  EXPECT_EQ(sim.received(), (std::vector<std::string>{"%C&", "%I&", "%C&"}));
}

TEST(TrackDevice, ControlUnitTimerRepliesStatusAndStartButton) {
  TempDir dir;
  Simulator sim(dir, {"cu"},
                "waitfor 0\nlap 2 226287\nraw ?2003037?>1<$\nlap 1 230000\n"
                "waitfor T2\nwaitfor T2\nwait 10000\n");
  std::unique_ptr<plat::TrackDevice> device =
      plat::openTrackDevice(sim.source(), true, plat::deviceClockMicros());
  ASSERT_EQ(plat::awaitHandshake(*device), plat::LinkState::Ready) << device->status().problem;
  std::vector<plat::DevicePassage> passages;
  ASSERT_TRUE(pollUntil(*device, passages, [&] { return passages.size() >= 2; }));
  EXPECT_EQ(passagesText(passages), (std::vector<std::string>{"2@226287", "1@230000"}));
  EXPECT_EQ(device->status().garbage[static_cast<int>(plat::GarbageKind::Checksum)], 1u);

  // Red and yellow: the unit's start mode; green: released. Its status shows the state.
  device->showLamps(true, true, false);
  ASSERT_TRUE(pollUntil(*device, passages, [&] {
    return device->status().startLightKnown && device->status().startLight == 1;
  }));
  device->showLamps(false, false, true);
  device->showLamps(true, false, false);  // expiry: the unit has no lamp command for it
  ASSERT_TRUE(pollUntil(*device, passages, [&] {
    sim.collect();
    return std::count(sim.lines.begin(), sim.lines.end(), "RX T2") >= 2;
  }));
  pollUntil(
      *device, passages, [] { return false; }, 1);
  // The version request may be repeated on a slow machine; the presses come once each.
  std::vector<std::string> presses;
  for (const std::string& r : sim.received())
    if (r != "0") presses.push_back(r);
  EXPECT_EQ(sim.received().front(), "0");
  EXPECT_EQ(presses, (std::vector<std::string>{"T2", "T2"}));
  EXPECT_EQ(device->status().startLight, 0);
  EXPECT_FALSE(device->deviceZeroedAtStart());
}

TEST(TrackDevice, ControlUnitThatFallsSilentIsLostAndComesBack) {
  TempDir dir;
  Simulator sim(dir, {"cu"},
                "waitfor 0\nwait 300\nsilent on\nwait 1500\nsilent off\nlap 3 5000\nwait 10000\n");
  std::unique_ptr<plat::TrackDevice> device =
      plat::openTrackDevice(sim.source(), false, plat::deviceClockMicros());
  ASSERT_EQ(plat::awaitHandshake(*device), plat::LinkState::Ready);
  std::vector<plat::DevicePassage> passages;
  ASSERT_TRUE(pollUntil(*device, passages,
                        [&] { return device->status().state == plat::LinkState::Lost; }));
  ASSERT_TRUE(pollUntil(*device, passages, [&] { return !passages.empty(); }));
  EXPECT_EQ(passagesText(passages), (std::vector<std::string>{"3@5000"}));
  EXPECT_EQ(device->status().state, plat::LinkState::Ready);
  EXPECT_EQ(device->status().returns, 1u);
}

TEST(TrackDevice, ZRoundOverTcpReconnects) {
  TempDir dir;
  Simulator sim(
      dir, {"zround", "--tcp", "0"},
      "waitfor %I&\nlap 4 700\nwait 200\nunplug 300\nwaitfor %C&\nlap 4 1500\nwait 10000\n");
  plat::LapSourceChoice chosen = sim.source();
  ASSERT_EQ(chosen.kind, plat::LapSourceKind::ZRoundTcp);
  std::unique_ptr<plat::TrackDevice> device =
      plat::openTrackDevice(chosen, false, plat::deviceClockMicros());
  ASSERT_EQ(plat::awaitHandshake(*device), plat::LinkState::Ready) << device->status().problem;
  device->startRun();
  std::vector<plat::DevicePassage> passages;
  ASSERT_TRUE(pollUntil(*device, passages, [&] { return passages.size() >= 2; }));
  EXPECT_EQ(passagesText(passages), (std::vector<std::string>{"4@700", "4@1500"}));
  EXPECT_EQ(device->status().losses, 1u);
  EXPECT_EQ(device->status().returns, 1u);
}

TEST(TrackDevice, MissingDeviceOrAFileIsLookedForAgainNotFatal) {
  TempDir dir;
  writeFile(dir.file("plain"), "%L011F4&");
  for (const std::string& path : {dir.file("nothing"), dir.file("plain")}) {
    std::unique_ptr<plat::TrackDevice> device =
        plat::openTrackDevice({plat::LapSourceKind::ZRound, path}, true, plat::deviceClockMicros());
    EXPECT_EQ(plat::awaitHandshake(*device), plat::LinkState::Lost) << path;
    EXPECT_FALSE(device->status().problem.empty());
    device->showLamps(true, false, false);  // nothing to write to: dropped, no fault
    plat::DevicePassage got[4];
    EXPECT_EQ(device->poll(plat::deviceClockMicros() + 1000000, got, 4), 0);
    EXPECT_EQ(device->status().state, plat::LinkState::Lost);
  }
}

}  // namespace

namespace {

// The timing run's calls over a simulated counter: ZV_LAPSOURCE chooses it, passages of two
// cars become laps at run times equal to the device's stamps in hundredths; a lane without a
// driver, a bounce and a passage after the end are ignored and counted.
TEST(LapCountingRun, LapsOfTwoCarsAtTheDevicesStamps) {
  TempDir dir;
  Simulator sim(dir, {"zround"},
                "waitfor %I&\nat 1213\nlap 1 1213\nat 1350\nlap 2 1350\nlap 3 1400\nlap 2 1355\n"
                "at 2420\nlap 1 2420\nwaitfor %F&\nlap 2 2800\nwait 10000\n");
  plat::LapSourceChoice chosen = sim.source();
  char old[4096];
  ASSERT_EQ(getcwd(old, sizeof old), old);
  ASSERT_EQ(chdir(dir.work().c_str()), 0);
  setenv("ZV_LAPSOURCE", plat::formatLapSourceChoice(chosen).c_str(), 1);
  LapCounting counting;
  bool opened = openLapCounting(counting);
  unsetenv("ZV_LAPSOURCE");
  ASSERT_EQ(chdir(old), 0);
  ASSERT_TRUE(opened);
  EXPECT_EQ(counting.fileState, LapSourceFileState::Missing);
  ASSERT_EQ(counting.device->status().state, plat::LinkState::Ready);
  ASSERT_NE(lapCountingLights(counting), nullptr);

  lapCountingLights(counting)->showLamps(true, true, false);
  lapCountingLights(counting)->showLamps(false, false, true);
  startLapCounting(counting);
  int64_t start = plat::deviceClockMicros();
  std::vector<std::string> laps;
  CountedPassage got[8];
  auto runTimeNow = [&] {
    return static_cast<int32_t>((plat::deviceClockMicros() - start) / 10000);
  };
  for (int pass = 0; pass < 20000 && laps.size() < 3; ++pass) {
    int n = pollLapCounting(counting, 2, runTimeNow(), got, 8);
    for (int i = 0; i < n; ++i)
      laps.push_back(std::to_string(got[i].position) + "@" + std::to_string(got[i].runTime));
    usleep(500);
  }
  int n = endLapCounting(counting, 2, 250, got, 8);
  for (int i = 0; i < n; ++i)
    laps.push_back(std::to_string(got[i].position) + "@" + std::to_string(got[i].runTime));
  EXPECT_EQ(laps, (std::vector<std::string>{"1@121", "2@135", "1@242"}));
  // The last passage (2.80 s) came after the end at 2.50 s.
  CountedPassage late[8];
  for (int pass = 0;
       pass < 2000 && counting.base.counts[static_cast<int>(PassageVerdict::AfterEnd)] == 0;
       ++pass) {
    pollLapCounting(counting, 2, 900, late, 8);
    usleep(500);
  }
  EXPECT_EQ(counting.base.counts[static_cast<int>(PassageVerdict::NoDriver)], 1u);
  EXPECT_EQ(counting.base.counts[static_cast<int>(PassageVerdict::SameHundredth)], 1u);
  EXPECT_EQ(counting.base.counts[static_cast<int>(PassageVerdict::AfterEnd)], 1u);
  std::string text;
  EXPECT_TRUE(lapCountingStatusChanged(counting, text));
  EXPECT_EQ(text, "Zähler - ignoriert: 1 nach Ende, 1 ohne Fahrer, 1 doppelt"_cp);
  EXPECT_FALSE(lapCountingStatusChanged(counting, text));
  std::vector<std::string> rx = sim.received();
  EXPECT_EQ(rx,
            (std::vector<std::string>{"%C&", "$LIGHT,1,1", "$LIGHT,2,1", "$LIGHT,3,0", "$LIGHT,1,0",
                                      "$LIGHT,2,0", "$LIGHT,3,1", "%I&", "$RESET#", "%F&"}));
}

}  // namespace

namespace {

// The control unit's clock runs from power-on: its first stamp anchors the run, and the laps
// then keep the unit's own spacing to the hundredth.
TEST(LapCountingRun, ControlUnitClockAnchoredByItsFirstStamp) {
  TempDir dir;
  Simulator sim(dir, {"cu", "--clock", "5000000"},
                "waitfor 0\nwait 300\nlap 1\nwait 400\nlap 2\nwait 700\nlap 1\nwait 10000\n");
  LapCounting counting;
  defaultLapSourceSettings(counting.settings);
  counting.settings.source = sim.source();
  counting.device =
      plat::openTrackDevice(counting.settings.source, false, plat::deviceClockMicros());
  ASSERT_EQ(plat::awaitHandshake(*counting.device), plat::LinkState::Ready);
  startLapCounting(counting);
  EXPECT_FALSE(counting.device->deviceZeroedAtStart());
  int64_t start = plat::deviceClockMicros();
  std::vector<CountedPassage> laps;
  while (laps.size() < 3 && plat::deviceClockMicros() - start < 15000000) {
    CountedPassage got[8];
    int32_t now = static_cast<int32_t>((plat::deviceClockMicros() - start) / 10000);
    int n = pollLapCounting(counting, 2, now, got, 8);
    laps.insert(laps.end(), got, got + n);
    usleep(500);
  }
  ASSERT_EQ(laps.size(), 3u) << "ignored " << counting.base.ignored() << ", reanchored "
                             << counting.base.reanchors << ", lost "
                             << counting.device->status().losses << ", garbage "
                             << counting.device->status().garbageTotal();
  std::vector<uint32_t> stamps;
  sim.collect();
  for (const std::string& l : sim.lines)
    if (l.rfind("TX lap ", 0) == 0)
      stamps.push_back(static_cast<uint32_t>(std::stoul(l.substr(l.rfind(' ') + 1))));
  ASSERT_EQ(stamps.size(), 3u);
  EXPECT_GT(stamps[0], 5000000u);
  // The first lap: when it arrived (within a few hundredths); the others: the unit's spacing.
  EXPECT_NEAR(laps[0].runTime, 30, 15);
  EXPECT_EQ(laps[1].runTime - laps[0].runTime,
            static_cast<int32_t>(stamps[1] / 10) - static_cast<int32_t>(stamps[0] / 10));
  EXPECT_EQ(laps[2].runTime - laps[0].runTime,
            static_cast<int32_t>(stamps[2] / 10) - static_cast<int32_t>(stamps[0] / 10));
  EXPECT_EQ(laps[0].position, 1);
  EXPECT_EQ(laps[1].position, 2);
}

}  // namespace
