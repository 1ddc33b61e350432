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
#include <csignal>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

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

namespace {

// The protocol's records, read by the suite's own reader.
std::vector<RunRecord> recordsOf(const std::string& path) {
  std::vector<RunRecord> out;
  ProtocolReader reader;
  auto header = std::make_unique<ProtocolHeader>();
  if (openProtocol(reader, path) != ProtocolStatus::Ok) return out;
  if (readProtocolHeader(reader, *header) == ProtocolStatus::Ok) {
    auto record = std::make_unique<RunRecord>();
    while (readRunRecord(reader, *record) == ProtocolStatus::Ok) out.push_back(*record);
  }
  closeProtocol(reader);
  return out;
}

// zeitnahm started on the virtual clock without screen dumps; killed with SIGKILL after
// killAfterMicros (never when negative). Returns the wall time it ran.
int64_t startAndKill(const TempDir& dir, const std::vector<std::string>& keys,
                     int64_t killAfterMicros, int& status) {
  std::string keysPath = dir.root() + "/killkeys";
  {
    std::string text;
    for (const std::string& k : keys) text += k + "\n";
    writeFile(keysPath, text);
  }
  std::string path = programPath("zeitnahm");
  auto start = std::chrono::steady_clock::now();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.work().c_str()) != 0) _exit(126);
    setenv("ZV_KEYS", keysPath.c_str(), 1);
    unsetenv("ZV_SCREENS");
    setenv("ZV_CLOCK", "01.05.1994 09:00:00.00", 1);
    setenv("ZV_PORT", "sim", 1);
    setenv("ZV_BARRIER", (dir.root() + "/barrier").c_str(), 1);
    if (std::freopen("/dev/null", "w", stdout) == nullptr ||
        std::freopen("/dev/null", "w", stderr) == nullptr)
      _exit(126);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (killAfterMicros >= 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicros));
    kill(pid, SIGKILL);
  }
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

}  // namespace

// kill -9 at random moments of a heat, from before the journal exists to after the record:
// the next start takes back whatever the journal holds (asked), removes one already recorded
// (not asked), or times the run anew; every lap the journal had is in the protocol, each
// driver's laps the first ones of the uninterrupted run, and a journal that reached the end
// gives that run byte for byte.
TEST(JournalFlow, KillAtRandomMomentsLosesNothingTheJournalHeld) {
  constexpr int kTrials = 30;
  std::mt19937 random(20270103);
  for (bool barrier : {false, true}) {
    Race race{Kind::Heat, barrier, {1, 2, 1, 1, 2, 2, 1, 2, 1, 1, 2, 1}, {4, 7}};
    Reference ref = referenceRun(race);
    TempDir refDir;
    writeFile(refDir.file("r.pro"), ref.protocol);
    std::vector<RunRecord> refRecords = recordsOf(refDir.file("r.pro"));
    ASSERT_EQ(refRecords.size(), 1u);
    const RunRecord full = refRecords[0];
    const std::vector<std::string> keys = toTheRun(race.kind) + runScript(race);
    // How long one whole start takes here, to spread the kills over it.
    int64_t whole = 0;
    {
      TempDir dir;
      prepare(dir, race);
      int status = 0;
      whole = startAndKill(dir, keys, -1, status);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int takenBack = 0, recorded = 0, anew = 0;
    for (int trial = 0; trial < kTrials / 2; ++trial) {
      int64_t at = static_cast<int64_t>(random() % static_cast<uint64_t>(whole * 11 / 10 + 1));
      SCOPED_TRACE(std::string(barrier ? "barrier, " : "") + "killed after " + std::to_string(at) +
                   " us of " + std::to_string(whole));
      TempDir dir;
      prepare(dir, race);
      int status = 0;
      startAndKill(dir, keys, at, status);
      std::vector<RunRecord> before = recordsOf(dir.file("rennen.pro"));

      auto journal = std::make_unique<JournalContents>();
      std::string reason;
      JournalRecovery what = JournalRecovery::NothingToRecover;
      // An empty journal (killed between its creation and its header) holds nothing.
      bool there = exists(dir.file("rennen.jnl")) && !readFile(dir.file("rennen.jnl")).empty();
      if (there) {
        JournalStatus s = readJournalFile(dir.file("rennen.jnl"), *journal, reason);
        ASSERT_TRUE(s == JournalStatus::Ok || s == JournalStatus::Cut) << reason;
        what = checkJournalAgainstProtocol(*journal, dir.file("rennen.pro"), reason);
        ASSERT_NE(what, JournalRecovery::Foreign) << reason;
      }
      std::vector<std::string> next;
      auto state = std::make_unique<JournalRunState>();
      auto slots = std::make_unique<std::array<RunSlot, kMaxDrivers>>();
      if (what == JournalRecovery::Resume) {
        replayJournal(*journal, *slots, *state);
        std::vector<int> left;
        for (int i = 0; i < 2; ++i)
          if (!state->penaltyTyped[i]) left.push_back(race.penalties[i]);
        next = takeBackKeys(race.kind, left);
        ++takenBack;
      } else if (!before.empty()) {
        next = loadKeys() + std::vector<std::string>{"Esc"};  // the next heat, not started
        ++recorded;
      } else {
        next = keys;
        ++anew;
      }
      RunResult r = startZeitnahm(dir, next, {}, envOf(dir));
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(anyScreenShows(r, "Unterbrochenen Lauf 1"), what == JournalRecovery::Resume);
      EXPECT_FALSE(exists(dir.file("rennen.jnl")));
      std::vector<RunRecord> after = recordsOf(dir.file("rennen.pro"));
      ASSERT_EQ(after.size(), 1u);
      const RunRecord& got = after[0];
      EXPECT_EQ(got.startTime, full.startTime);
      ASSERT_EQ(got.driverCount, 2);
      int laps = 0;
      for (int i = 0; i < 2; ++i) {
        const RunDriverResult& d = got.drivers[i];
        EXPECT_EQ(d.identityLine, full.drivers[i].identityLine);
        EXPECT_EQ(d.penaltyLaps, full.drivers[i].penaltyLaps);
        ASSERT_LE(d.laps, full.drivers[i].laps);
        for (int k = 0; k < d.laps; ++k) EXPECT_EQ(d.lapEntries[k], full.drivers[i].lapEntries[k]);
        laps += d.laps;
      }
      if (what == JournalRecovery::Resume) {
        EXPECT_EQ(laps, state->lapsCounted);
        if (state->ended) {
          EXPECT_EQ(readFile(dir.file("rennen.pro")), ref.protocol);
        }
      } else {
        EXPECT_EQ(readFile(dir.file("rennen.pro")), ref.protocol);
      }
    }
    // The kills met the run itself, not only its edges.
    EXPECT_GT(takenBack, 0) << recorded << " recorded, " << anew << " timed anew";
  }
}

namespace {

const Race kHeat{Kind::Heat, false, {1, 2, 1, 1, 2}, {2, 1}};

// The race folder of kHeat with the journal of its run stopped after the last lap key.
void interruptedHeat(const TempDir& dir) {
  prepare(dir, kHeat);
  std::vector<std::string> script = runScript(kHeat);
  script.resize(script.size() - 6);
  RunResult r = startZeitnahm(dir, toTheRun(kHeat.kind) + script, {}, envOf(dir));
  ASSERT_EQ(r.exitCode, 124) << r.err;
  ASSERT_TRUE(exists(dir.file("rennen.jnl")));
}

// The laps of each driver of the protocol's only record, and whether they are the first
// ones of the reference's.
std::vector<int> lapsOfTheRun(const std::string& protocol, const RunRecord& full) {
  std::vector<RunRecord> records = recordsOf(protocol);
  EXPECT_EQ(records.size(), 1u);
  std::vector<int> laps;
  if (records.size() != 1) return laps;
  for (int i = 0; i < records[0].driverCount; ++i) {
    const RunDriverResult& d = records[0].drivers[i];
    laps.push_back(d.laps);
    for (int k = 0; k < d.laps; ++k) EXPECT_EQ(d.lapEntries[k], full.drivers[i].lapEntries[k]);
  }
  return laps;
}

}  // namespace

// N keeps the journal under its rescue name, named on the screen, and the run is timed anew;
// a journal whose last line is half (a kill in the middle of a write) or damaged inside is
// taken back up to its last whole event, the damage said in the question.
TEST(JournalFlow, AnsweredNOrCutOrDamaged) {
  TempDir refDir;
  prepare(refDir, kHeat);
  ASSERT_EQ(
      startZeitnahm(refDir, toTheRun(kHeat.kind) + runScript(kHeat), {}, envOf(refDir)).exitCode,
      0);
  const std::string reference = readFile(refDir.file("rennen.pro"));
  const RunRecord full = recordsOf(refDir.file("rennen.pro")).at(0);

  {
    SCOPED_TRACE("N");
    TempDir dir;
    interruptedHeat(dir);
    const std::string journal = readFile(dir.file("rennen.jnl"));
    RunResult r =
        startZeitnahm(dir, loadKeys() + std::vector<std::string>{"\"N\"", "Esc"} + runScript(kHeat),
                      {}, envOf(dir));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(anyScreenShows(r, "Journal aufbewahrt als rennen.j01"));
    EXPECT_EQ(readFile(dir.file("rennen.j01")), journal);
    EXPECT_FALSE(exists(dir.file("rennen.jnl")));
    EXPECT_EQ(readFile(dir.file("rennen.pro")), reference);
  }
  // The journal ends with the five laps and the expiry (the script ran out, the run went on).
  struct Case {
    const char* name;
    bool cut;          // cut in the middle of the last lap's line, else a byte of the one before
    int lapsExpected;  // of the five
  };
  for (const Case& c : {Case{"half last line", true, 4}, Case{"damaged inside", false, 3}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    interruptedHeat(dir);
    std::string journal = readFile(dir.file("rennen.jnl"));
    std::size_t last = journal.rfind(" RUNDE ");
    std::size_t before = journal.rfind(" RUNDE ", last - 1);
    ASSERT_NE(before, std::string::npos);
    if (c.cut)
      journal.resize(last + 10);
    else
      journal[before + 12] ^= 1;
    writeFile(dir.file("rennen.jnl"), journal);
    RunResult r = startZeitnahm(dir, takeBackKeys(kHeat.kind, kHeat.penalties), {}, envOf(dir));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(anyScreenShows(r, std::to_string(c.lapsExpected) + " Runden gezählt"));
    EXPECT_EQ(anyScreenShows(r, "Journal beschädigt"), !c.cut);
    std::vector<int> laps = lapsOfTheRun(dir.file("rennen.pro"), full);
    EXPECT_EQ(laps.size() == 2 ? laps[0] + laps[1] : -1, c.lapsExpected);
    EXPECT_FALSE(exists(dir.file("rennen.jnl")));
  }
}

// Not asked: a journal whose run the protocol holds already is removed; one of another
// protocol or one that cannot be read is kept under the rescue name, said in a box, and the
// run is timed as usual.
TEST(JournalFlow, JournalOfARecordedRunIsRemovedOthersAreKeptAside) {
  TempDir dir;
  interruptedHeat(dir);
  const std::string journal = readFile(dir.file("rennen.jnl"));
  ASSERT_EQ(startZeitnahm(dir, takeBackKeys(kHeat.kind, kHeat.penalties), {}, envOf(dir)).exitCode,
            0);
  const std::string recorded = readFile(dir.file("rennen.pro"));

  // As if the program had died between the record and the journal's removal: the next
  // start (heat 1 of group B, left with Esc) asks nothing and removes it.
  writeFile(dir.file("rennen.jnl"), journal);
  RunResult r = startZeitnahm(dir, loadKeys() + std::vector<std::string>{"Esc"}, {}, envOf(dir));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(anyScreenShows(r, "Unterbrochenen Lauf"));
  EXPECT_TRUE(anyScreenShows(r, " 1 Vorlauf, Gruppe B"));
  EXPECT_FALSE(exists(dir.file("rennen.jnl")));
  EXPECT_FALSE(exists(dir.file("rennen.j01")));
  EXPECT_EQ(readFile(dir.file("rennen.pro")), recorded);

  struct Case {
    const char* name;
    std::string bytes;
    bool protocolHoldsAnotherRun1;
    const char* said;
  };
  std::string unreadable = journal;
  unreadable[3] = 'X';  // line 1 is no journal line
  for (const Case& c :
       {Case{"unreadable", unreadable, false, "Keine Journaldatei"},
        Case{"another run", journal, true, "Journal von Lauf 1, das Protokoll erwartet Lauf 2"}}) {
    SCOPED_TRACE(c.name);
    TempDir other;
    prepare(other, kHeat);
    if (c.protocolHoldsAnotherRun1) {  // heat 1 timed at another time: heat 2 comes next
      racewriter::RacePlan plan;
      for (int k = 1; k <= 4; ++k)
        plan.drivers.push_back({k, "Vorn" + std::to_string(k), "Nach" + std::to_string(k)});
      plan.groupSizes = {2, 2};
      plan.heats = 1;
      plan.runs.push_back({{0, {1000}, 0}, {1, {1500}, 0}});
      plan.notePath = other.root() + "/note";
      ASSERT_TRUE(racewriter::writeRace(other.file("rennen.pro"), plan));
    }
    const std::string protocol = readFile(other.file("rennen.pro"));
    writeFile(other.file("rennen.jnl"), c.bytes);
    std::vector<std::string> keys = loadKeys() + std::vector<std::string>{"Esc", "Esc"};
    r = startZeitnahm(other, keys, {}, envOf(other));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(anyScreenShows(r, c.said));
    EXPECT_TRUE(anyScreenShows(r, "Journal aufbewahrt als rennen.j0"));
    EXPECT_EQ(readFile(other.file("rennen.j01")), c.bytes);
    EXPECT_FALSE(exists(other.file("rennen.jnl")));
    EXPECT_EQ(readFile(other.file("rennen.pro")), protocol);
  }
}

namespace {

// Files may grow to the limit only while the command runs (SIGXFSZ ignored: a write beyond
// it fails as on a full disk).
template <typename Run>
void withFileSizeLimit(std::size_t bytes, Run run) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  limited.rlim_cur = bytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  run();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
}

}  // namespace

// A full disk: the journal that no longer fits is said once on row 25 and the run goes on to
// its record; a protocol that no longer fits, with the program ending at "Nochmals
// versuchen", leaves a whole journal that the next start takes back as the whole run.
TEST(JournalFlow, FullDisk) {
  {
    SCOPED_TRACE("the journal's writes fail");
    Race race{Kind::Heat, false, {}, {1, 2}};
    for (int k = 0; k < 190; ++k) race.lapKeys.push_back(1 + k % 2);  // a journal above 8 KB
    Reference ref = referenceRun(race);
    TempDir dir;
    prepare(dir, race);
    RunResult r;
    withFileSizeLimit(8000, [&] {
      r = startZeitnahm(dir, toTheRun(race.kind) + runScript(race), {}, envOf(dir));
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    int said = 0;
    for (int n = 1; n <= r.screenCount(); ++n)
      said += row(r.screenText(n), 25).find("Journal nicht geschrieben") != std::string::npos;
    EXPECT_GT(said, 0);
    EXPECT_EQ(readFile(dir.file("rennen.pro")), ref.protocol);
    EXPECT_FALSE(exists(dir.file("rennen.jnl")));
  }
  {
    SCOPED_TRACE("the protocol does not fit");
    // Heat 1 of group A recorded with 200 laps: the protocol is larger than the journal of
    // heat 1 of group B, which comes next.
    Race race{Kind::Heat, false, {3, 4, 3}, {0, 6}};
    auto prepareB = [&race](const TempDir& d) {
      prepare(d, race);
      racewriter::RacePlan plan;
      for (int k = 1; k <= 4; ++k)
        plan.drivers.push_back({k, "Vorn" + std::to_string(k), "Nach" + std::to_string(k)});
      plan.groupSizes = {2, 2};
      plan.heats = 1;
      std::vector<int> laps;
      for (int k = 1; k <= 100; ++k) laps.push_back(k * 1000);
      plan.runs.push_back({{0, laps, 0}, {1, laps, 0}});
      plan.notePath = d.root() + "/note";
      ASSERT_TRUE(racewriter::writeRace(d.file("rennen.pro"), plan));
    };
    TempDir refDir;
    prepareB(refDir);
    ASSERT_EQ(
        startZeitnahm(refDir, toTheRun(race.kind) + runScript(race), {}, envOf(refDir)).exitCode,
        0);
    TempDir dir;
    prepareB(dir);
    const std::string before = readFile(dir.file("rennen.pro"));
    RunResult r;
    withFileSizeLimit(before.size() + 16, [&] {
      r = startZeitnahm(dir, toTheRun(race.kind) + runScript(race), {}, envOf(dir));
    });
    ASSERT_EQ(r.exitCode, 124) << r.err;  // at "Nochmals versuchen"
    ASSERT_EQ(readFile(dir.file("rennen.pro")), before);
    ASSERT_LT(readFile(dir.file("rennen.jnl")).size(), before.size());
    r = startZeitnahm(dir, takeBackKeys(race.kind, {}), {}, envOf(dir));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(anyScreenShows(r, "Unterbrochenen Lauf 2 wiederherstellen"));
    EXPECT_EQ(readFile(dir.file("rennen.pro")), readFile(refDir.file("rennen.pro")));
    EXPECT_FALSE(exists(dir.file("rennen.jnl")));
  }
}
