// The run journal through the timing program: a run whose program ends before its record
// (key script exhausted, kill -9 at any moment, a full disk) is offered at the next start and,
// taken back with J and the penalties, recorded as the uninterrupted run of the same keys;
// N keeps it under a rescue name; a journal already recorded, cut or unreadable is dealt
// with before anything is timed. Heats, finals and free races, with and without barrier.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "racefiles/journal.h"
#include "racewriter.h"
#include "zflowsupport.h"

using namespace zvtest;
using namespace zflow;

namespace {

enum class Kind { Heat, Final, Free };

const char* kindName(Kind k) {
  return k == Kind::Heat ? "heat" : k == Kind::Final ? "final" : "free";
}

struct Race {
  Kind kind = Kind::Heat;
  bool barrier = false;
  std::vector<int> lapKeys;  // start numbers pressed, 1 s apart from 09:00:10
  std::vector<int> penalties;
};

// A race folder ready for its next run: group race G = 2, H = 1 of four drivers (for the final
// both heats recorded, the finals file and buff.dat written), or a free race of three drivers.
void prepare(const TempDir& dir, const Race& race) {
  prepareRaceFolder(dir, numberedDrivers(4));
  racewriter::RacePlan plan;
  for (int k = 1; k <= (race.kind == Kind::Free ? 3 : 4); ++k)
    plan.drivers.push_back({k, "Vorn" + std::to_string(k), "Nach" + std::to_string(k)});
  if (race.kind == Kind::Free) {
    plan.mode = RaceMode::Free;
  } else {
    plan.groupSizes = {2, 2};
    plan.heats = 1;
  }
  if (race.kind == Kind::Final) {
    plan.runs.push_back({{0, {1000, 2000}, 0}, {1, {1500}, 0}});
    plan.runs.push_back({{2, {900}, 0}, {3, {800, 1600, 2400}, 0}});
  }
  ASSERT_TRUE(racewriter::writeRace(dir.file("rennen.pro"), plan));
  std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
  // The light-barrier setting: line 9 of a group race, line 4 of a free race.
  lines.at(race.kind == Kind::Free ? 3 : 8) = race.barrier ? "J" : "N";
  writeFile(dir.file("rennen.pro"), crlfLines(lines));
  if (race.kind == Kind::Final) {
    // Final B first: drivers 2 and 3.
    writeFile(dir.file("rennen.FIN"),
              crlfLines({"2,Nach2,Vorn2", "1", "0", "6000", "3,Nach3,Vorn3", "1", "0", "5000",
                         "4,Nach4,Vorn4", "2", "0", "9000", "1,Nach1,Vorn1", "2", "0", "8000"}));
    writeFile(dir.file("buff.dat"), "rennen.pro\r\n");
  }
  std::remove(dir.file("rennen.pro.buff").c_str());
  // Contacts half a second before every second lap key, and one left queued at the end.
  std::vector<std::string> barrier{"09:00:00.00 1"};
  char at[40];
  for (std::size_t k = 0; k <= race.lapKeys.size(); k += 2) {
    int s = 10 + static_cast<int>(k);
    std::snprintf(at, sizeof at, "09:%02d:%02d.50 0", (s - 1) / 60, (s - 1) % 60);
    barrier.push_back(at);
    std::snprintf(at, sizeof at, "09:%02d:%02d.60 1", (s - 1) / 60, (s - 1) % 60);
    barrier.push_back(at);
  }
  writeFile(dir.root() + "/barrier", crlfLines(barrier));
}

std::string timedKey(int second, int hundredths, const std::string& key) {
  char at[32];
  std::snprintf(at, sizeof at, "@09:%02d:%02d.%02d ", second / 60, second % 60, hundredths);
  return at + key;
}

// Keys that get to the run's start screen: the chooser, or the final's argument alone; a
// free race ticks drivers 2 and 3 (so positions and table differ) for run "Lauf", 5 minutes.
std::vector<std::string> toTheRun(Kind kind) {
  if (kind == Kind::Final) return {};
  std::vector<std::string> k = loadKeys();
  if (kind == Kind::Free)
    k = k + std::vector<std::string>{"Down",  "Enter",    "Down",  "Enter", "End",
                                     "Enter", "\"Lauf\"", "Enter", "\"5\"", "Enter"};
  return k;
}

// The run's keys: start, the lap keys (a Space after the third lap key with the barrier),
// the confirmed end, the penalties typed once the entry is there.
std::vector<std::string> runScript(const Race& race) {
  std::vector<std::string> k{"Enter"};
  int second = 10;
  for (std::size_t i = 0; i < race.lapKeys.size(); ++i, ++second) {
    k.push_back(timedKey(second, 0, "\"" + std::to_string(race.lapKeys[i]) + "\""));
    if (race.barrier && i == 2) k.push_back(timedKey(second, 30, "Space"));
  }
  k.push_back(timedKey(second, 0, "Enter"));
  k.push_back("\"J\"");
  for (std::size_t i = 0; i < race.penalties.size(); ++i) {
    std::string typed = "\"" + std::to_string(race.penalties[i]) + "\"";
    k.push_back(i == 0 ? timedKey(second, 1, typed) : typed);
    k.push_back("Enter");
  }
  return k;
}

std::vector<std::string> argsOf(Kind kind) {
  return kind == Kind::Final ? std::vector<std::string>{"FINALE"} : std::vector<std::string>{};
}

std::map<std::string, std::string> envOf(const TempDir& dir) {
  return {{"ZV_BARRIER", dir.root() + "/barrier"}};
}

// The keys of the start that takes a run back: the question answered J, then the penalties
// not yet typed, a second into the program's clock.
std::vector<std::string> takeBackKeys(Kind kind, const std::vector<int>& penaltiesLeft) {
  std::vector<std::string> k = kind == Kind::Final ? std::vector<std::string>{} : loadKeys();
  k.push_back("\"J\"");
  for (std::size_t i = 0; i < penaltiesLeft.size(); ++i) {
    std::string typed = "\"" + std::to_string(penaltiesLeft[i]) + "\"";
    k.push_back(i == 0 ? "@09:00:01.00 " + typed : typed);
    k.push_back("Enter");
  }
  return k;
}

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The race as the uninterrupted run leaves it: protocol and scratch copy.
struct Reference {
  std::string protocol, note;
};

Reference referenceRun(const Race& race) {
  TempDir dir;
  prepare(dir, race);
  RunResult r =
      startZeitnahm(dir, toTheRun(race.kind) + runScript(race), argsOf(race.kind), envOf(dir));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(exists(dir.file("rennen.jnl")));
  return {readFile(dir.file("rennen.pro")), readFile(dir.file("buff.dat"))};
}

}  // namespace

// A key script that runs out in the middle of the run, or in the middle of the penalties:
// the next start asks, J and the penalties still due give the protocol and buff.dat of the
// run typed through without a stop, byte for byte.
TEST(JournalFlow, RunEndedByAnExhaustedScriptIsTakenBackAsTheUninterruptedRun) {
  for (Kind kind : {Kind::Heat, Kind::Final, Kind::Free}) {
    for (bool barrier : {false, true}) {
      Race race{kind, barrier, {}, {}};
      race.lapKeys = kind == Kind::Heat    ? std::vector<int>{1, 2, 1, 1, 2, 2, 1}
                     : kind == Kind::Final ? std::vector<int>{2, 3, 3, 2, 3}
                                           : std::vector<int>{2, 3, 2, 3, 3, 2};
      race.penalties = {3, 250};
      Reference ref = referenceRun(race);
      const int runNumber = kind == Kind::Final ? 3 : 1;
      for (bool inPenalties : {false, true}) {
        SCOPED_TRACE(std::string(kindName(kind)) + (barrier ? ", barrier" : "") +
                     (inPenalties ? ", cut in the penalties" : ", cut after the last lap"));
        TempDir dir;
        prepare(dir, race);
        std::vector<std::string> script = runScript(race);
        // After the last lap key (before Return), or after the first penalty's Enter.
        script.resize(inPenalties ? script.size() - 2 : script.size() - 6);
        RunResult r = startZeitnahm(dir, toTheRun(kind) + script, argsOf(kind), envOf(dir));
        ASSERT_EQ(r.exitCode, 124) << r.err;
        ASSERT_TRUE(exists(dir.file("rennen.jnl")));
        const std::string before = readFile(dir.file("rennen.pro"));

        std::vector<int> left = inPenalties ? std::vector<int>{250} : race.penalties;
        r = startZeitnahm(dir, takeBackKeys(kind, left), argsOf(kind), envOf(dir));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string question =
            "Unterbrochenen Lauf " + std::to_string(runNumber) + " wiederherstellen (J/N)?";
        EXPECT_TRUE(anyScreenShows(r, question));
        EXPECT_TRUE(anyScreenShows(r, std::to_string(race.lapKeys.size()) + " Runden gezählt"));
        // The entry as it first appears: a penalty typed before the stop is shown, not asked.
        std::string entry;
        for (int n = 1; n <= r.screenCount() && entry.empty(); ++n)
          if (r.screenText(n).find("Abzugsrunden eingeben") != std::string::npos)
            entry = r.screenText(n);
        EXPECT_EQ(entry.find(" : 3") != std::string::npos, inPenalties) << entry;
        EXPECT_EQ(readFile(dir.file("rennen.pro")), ref.protocol);
        EXPECT_EQ(readFile(dir.file("buff.dat")), ref.note);
        EXPECT_NE(before, ref.protocol);
        EXPECT_FALSE(exists(dir.file("rennen.jnl")));
      }
    }
  }
}
