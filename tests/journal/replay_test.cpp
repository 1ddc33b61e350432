// The journal's replay against the timing run's own lap counting: long random runs through
// countLap, each event journaled as it happens, then read back and replayed; every slot and
// the contact queue must come out as the timing run left them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "bahnio/bahnio.h"
#include "platform/files/textfile.h"
#include "racefiles/correction.h"
#include "racefiles/journal.h"
#include "racefiles/racemodel.h"
#include "textui/screen.h"
#include "zeitnahm/program.h"
#include "zeitnahm/timingrun.h"

namespace {

constexpr int kStart = 3600000;

class ReplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static char keysPath[] = "/tmp/zv_replay_keysXXXXXX";
    int fd = mkstemp(keysPath);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("ZV_KEYS", keysPath, 1);
    setenv("ZV_CLOCK", "01.05.1994 10:00:00.00", 1);
    setenv("ZV_PORT", "sim", 1);
    unsetenv("ZV_SCREENS");
    char name[] = "journal_replay_test";
    char* argv[] = {name, nullptr};
    startTextProgram(1, argv);
    initTrackHardware();
    unlink(keysPath);
  }

  void SetUp() override {
    char dir[] = "/tmp/zv_replayXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    unlink((dir_ + "/rennen.jnl").c_str());
    rmdir(dir_.c_str());
  }

  // A run of three drivers with a seeded mix of lap keys, contacts, Space, Backspace and
  // pauses of any length (0 too, for laps of no length), journaled as the run makes them.
  void timeRandomRun(bool lightBarrier, unsigned seed, JournalWriter& w) {
    p = std::make_unique<TimingProgram>();
    RaceModel& race = p->race;
    TimingRunState& timing = p->timing;
    clearDriverTable(race);
    race.runDriverCount = 3;
    race.startTime = kStart;
    resetRunSlots(race, kStart);
    timing = TimingRunState{};
    timing.lightBarrierOn = lightBarrier;
    timing.trackLengthMetres = 179;
    timing.contacts.mostRecent = kStart;
    ASSERT_TRUE(journalStart(w, "01.05.1994", kStart));
    std::mt19937 random(seed);
    ContactQueue& q = timing.contacts;
    for (int step = 0; step < 3000; ++step) {
      int action = static_cast<int>(random() % 10);
      if (action <= 1) {
        timing.runTime += static_cast<TimeHundredths>(random() % 3 == 0 ? 0 : random() % 900);
      } else if (action == 2 && lightBarrier && q.length < kMaxQueuedContacts) {
        TimeHundredths at = race.startTime + timing.runTime;
        q.times[q.length++] = at;
        q.mostRecent = at;
        ASSERT_TRUE(journalContact(w, at, false));
      } else if (action == 3 && lightBarrier && q.length < kMaxQueuedContacts) {
        q.times[q.length++] = q.mostRecent;
        ASSERT_TRUE(journalContact(w, q.mostRecent, true));
      } else if (action == 4 && lightBarrier && q.length > 0) {
        ASSERT_TRUE(journalContactDropped(w, q.times[q.length - 1]));
        --q.length;
      } else if (action == 5) {
        // The device's stamp lies a little before the pass that receives it.
        int position = 1 + static_cast<int>(random() % 3);
        RunSlot& slot = race.slots[position - 1];
        TimeHundredths stamp = timing.runTime - static_cast<TimeHundredths>(random() % 3);
        if (slot.laps >= kMaxLapsPerRun || stamp <= 0) continue;
        countDeviceLap(*p, position, stamp);
        ASSERT_TRUE(journalDeviceLap(w, position, slot.laps, slot.lapEntries[slot.laps - 1],
                                     race.startTime + stamp, stamp));
      } else if (action >= 6) {
        int position = 1 + static_cast<int>(random() % 3);
        RunSlot& slot = race.slots[position - 1];
        if (slot.laps >= kMaxLapsPerRun) continue;  // countLap refuses it: nothing to journal
        bool contact = lightBarrier && q.length > 0;
        TimeHundredths passage = contact ? q.times[0] : race.startTime + timing.runTime;
        countLap(*p, position);
        ASSERT_TRUE(journalLap(w, position, slot.laps, contact, slot.lapEntries[slot.laps - 1],
                               passage, timing.runTime));
      }
    }
    ASSERT_TRUE(journalEnd(w, timing.runTime));
    for (int i = 1; i <= 3; ++i) {
      race.slots[i - 1].penaltyLaps = static_cast<uint8_t>(i * 2);
      ASSERT_TRUE(journalPenalty(w, i, i * 2));
    }
  }

  std::string dir_;
  std::unique_ptr<TimingProgram> p;
};

TEST_F(ReplayTest, ReplayEqualsTheSlotsOfTheTimingRun) {
  for (bool barrier : {false, true}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(barrier ? "barrier" : "keys") + " seed " + std::to_string(seed));
      JournalHeader h;
      h.protocolName = dir_ + "/rennen.pro";
      h.runNumber = 1;
      h.mode = RaceMode::Group;
      h.lightBarrier = barrier;
      h.driverCount = 3;
      JournalWriter w;
      ASSERT_EQ(openJournal(w, h), 0);
      timeRandomRun(barrier, seed, w);
      closeJournal(w);

      auto contents = std::make_unique<JournalContents>();
      std::string reason;
      ASSERT_EQ(readJournalFile(w.path, *contents, reason), JournalStatus::Ok) << reason;
      auto slots = std::make_unique<std::array<RunSlot, kMaxDrivers>>();
      JournalRunState state;
      replayJournal(*contents, *slots, state);
      int laps = 0;
      for (int i = 0; i < kMaxDrivers; ++i) {
        const RunSlot& a = (*slots)[i];
        const RunSlot& b = p->race.slots[i];
        ASSERT_EQ(a.laps, b.laps) << "slot " << i;
        for (int k = 0; k < kMaxLapsPerRun; ++k) ASSERT_EQ(a.lapEntries[k], b.lapEntries[k]);
        EXPECT_EQ(a.bestLap, b.bestLap) << "slot " << i;
        EXPECT_EQ(a.lastLap, b.lastLap) << "slot " << i;
        EXPECT_EQ(a.totalTime, b.totalTime) << "slot " << i;
        EXPECT_EQ(a.previousPassage, b.previousPassage) << "slot " << i;
        EXPECT_EQ(a.penaltyLaps, b.penaltyLaps) << "slot " << i;
        laps += b.laps;
      }
      EXPECT_GT(laps, 250);  // the runs reach the lap limit of some drivers
      ASSERT_EQ(state.contactCount, p->timing.contacts.length);
      for (int k = 0; k < state.contactCount; ++k)
        EXPECT_EQ(state.contacts[k], p->timing.contacts.times[k]);
      if (barrier) {
        EXPECT_EQ(state.mostRecentContact, p->timing.contacts.mostRecent);
      }
      EXPECT_TRUE(state.ended);
      // Without the barrier every passage is the key's time: a slot rebuilt from the record
      // (as a correction screen does) is the timing run's slot.
      if (!barrier) {
        for (int i = 0; i < 3; ++i) {
          RunDriverResult d;
          d.laps = p->race.slots[i].laps;
          d.penaltyLaps = p->race.slots[i].penaltyLaps;
          d.lapEntries = p->race.slots[i].lapEntries;
          RunSlot rebuilt;
          slotFromRecord(d, kStart, rebuilt);
          const RunSlot& b = p->race.slots[i];
          EXPECT_EQ(rebuilt.bestLap, b.bestLap) << i;
          EXPECT_EQ(rebuilt.lastLap, b.lastLap) << i;
          EXPECT_EQ(rebuilt.totalTime, b.totalTime) << i;
          EXPECT_EQ(rebuilt.previousPassage, b.previousPassage) << i;
          EXPECT_EQ(rebuilt.lapEntries, b.lapEntries) << i;
        }
      }
      EXPECT_EQ(state.penaltiesTyped, 3);
      unlink(w.path.c_str());
    }
  }
}

}  // namespace
