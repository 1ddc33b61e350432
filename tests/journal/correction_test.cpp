// Corrections of recorded runs: the operations and their refusals, the protocol rewritten
// with only that record changed, the correction log and the original rebuilt from it, and a
// save killed or failing at each of its steps.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/files/textfile.h"
#include "racefiles/correction.h"
#include "racefiles/journal.h"
#include "racewriter.h"
#include "tests/support/zvtest.h"

using namespace zvtest;

namespace {

const CorrectionStamp kStamp{"01.05.1994", "12:00:00"};
constexpr std::string_view kOutside = "Zeit außerhalb des Laufs"_cp;
constexpr std::string_view kSameDriver = "Runde gehört schon diesem Fahrer"_cp;
constexpr std::string_view kDeletedLine = "Fahrer 1 Runde 3 gelöscht 3000 : 1,Adam,Anna"_cp;
constexpr std::string_view kChangedMeanwhile = "Lauf wurde inzwischen im Protokoll geändert"_cp;

std::unique_ptr<RunRecord> recordOf(const std::vector<std::vector<LapEntry>>& laps) {
  auto r = std::make_unique<RunRecord>();
  r->driverCount = static_cast<uint8_t>(laps.size());
  for (std::size_t i = 0; i < laps.size(); ++i) {
    r->drivers[i].identityLine = std::to_string(i + 1) + ",Fahrer,Nummer";
    r->drivers[i].laps = static_cast<uint8_t>(laps[i].size());
    for (std::size_t k = 0; k < laps[i].size(); ++k) r->drivers[i].lapEntries[k] = laps[i][k];
  }
  return r;
}

std::vector<LapEntry> lapsOf(const RunRecord& r, int driver) {
  const RunDriverResult& d = r.drivers[driver - 1];
  return std::vector<LapEntry>(d.lapEntries.begin(), d.lapEntries.begin() + d.laps);
}

bool sameRecord(const RunRecord& a, const RunRecord& b) {
  if (a.driverCount != b.driverCount) return false;
  for (int i = 1; i <= a.driverCount; ++i)
    if (lapsOf(a, i) != lapsOf(b, i) ||
        a.drivers[i - 1].penaltyLaps != b.drivers[i - 1].penaltyLaps)
      return false;
  return true;
}

// A group race of two groups (3 and 2 drivers), three runs recorded; one driver's surname is
// longer than a reader keeps.
racewriter::RacePlan groupPlan() {
  racewriter::RacePlan plan;
  plan.groupSizes = {3, 2};
  plan.heats = 3;
  plan.startTimeStepHundredths = 100000;
  plan.drivers = {{1, "Anna", "Adam"},
                  {2, "Bert", std::string(90, 'B')},
                  {3, "Cleo", "Cordes"},
                  {4, "Dora", "Dahl"},
                  {5, "Emil", "Eck"}};
  plan.runs = {{{0, {1000, -2000, 3000}, 0}, {1, {1500, 2500}, 1}, {2, {}, 0}},
               {{3, {900, 1800, -2700}, 0}, {4, {1200}, 2}},
               {{0, {1100}, 0}, {1, {}, 0}, {2, {1300, 2600}, 0}}};
  return plan;
}

struct Fixture {
  TempDir dir;
  std::string path;
  std::string original;
  explicit Fixture(const racewriter::RacePlan& plan) : path(dir.file("rennen.pro")) {
    EXPECT_TRUE(racewriter::writeRace(path, plan));
    original = readFile(path);
  }
  std::string log() const { return readFile(dir.file("rennen.kor")); }
};

std::string hex8(uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

}  // namespace

TEST(CorrectionOperations, ChangesRefusalsAndUndo) {
  auto base = recordOf({{1000, -2000, 3000}, {1500, 2500}, {}});
  for (int k = 0; k < kMaxLapsPerRun; ++k) base->drivers[2].lapEntries[k] = (k + 1) * 10;
  base->drivers[2].laps = kMaxLapsPerRun;
  const TimeHundredths end = 60000;
  struct Case {
    const char* what;
    std::function<std::string(RunRecord&, CorrectionChange&)> op;
    std::string refusal;  // empty: done
    int driver;
    std::vector<LapEntry> laps;  // of that driver afterwards
  };
  using R = RunRecord;
  using C = CorrectionChange;
  const Case cases[] = {
      {"delete", [](R& r, C& c) { return deleteLap(r, 1, 2, c); }, "", 1, {1000, 3000}},
      {"delete a lap not there",
       [](R& r, C& c) { return deleteLap(r, 1, 4, c); },
       "Keine solche Runde",
       1,
       {1000, -2000, 3000}},
      {"delete of a driver not there",
       [](R& r, C& c) { return deleteLap(r, 4, 1, c); },
       "Kein solcher Fahrer in diesem Lauf",
       1,
       {1000, -2000, 3000}},
      {"add between",
       [&](R& r, C& c) { return addLap(r, 1, 1, 1500, end, c); },
       "",
       1,
       {1000, 1500, -2000, 3000}},
      {"add first",
       [&](R& r, C& c) { return addLap(r, 1, 0, 500, end, c); },
       "",
       1,
       {500, 1000, -2000, 3000}},
      {"add last, at the end of the run",
       [&](R& r, C& c) { return addLap(r, 1, 3, end, end, c); },
       "",
       1,
       {1000, -2000, 3000, end}},
      {"add at the time of the previous lap",
       [&](R& r, C& c) { return addLap(r, 1, 1, 1000, end, c); },
       "",
       1,
       {1000, 1000, -2000, 3000}},
      {"add before the previous lap",
       [&](R& r, C& c) { return addLap(r, 1, 1, 999, end, c); },
       "Zeit vor der vorigen Runde dieses Fahrers",
       1,
       {1000, -2000, 3000}},
      {"add after the next lap",
       [&](R& r, C& c) { return addLap(r, 1, 1, 2001, end, c); },
       "Zeit nach der folgenden Runde dieses Fahrers",
       1,
       {1000, -2000, 3000}},
      {"add at the start",
       [&](R& r, C& c) { return addLap(r, 2, 0, 0, end, c); },
       std::string(kOutside),
       2,
       {1500, 2500}},
      {"add after the run",
       [&](R& r, C& c) { return addLap(r, 2, 2, end + 1, end, c); },
       std::string(kOutside),
       2,
       {1500, 2500}},
      {"add to a driver with 100 laps",
       [&](R& r, C& c) { return addLap(r, 3, 100, 1010, end, c); },
       "Fahrer hat schon 100 Runden",
       1,
       {1000, -2000, 3000}},
      {"move by its time",
       [](R& r, C& c) { return moveLap(r, 1, 2, 2, c); },
       "",
       2,
       {1500, -2000, 2500}},
      {"move to the same driver",
       [](R& r, C& c) { return moveLap(r, 1, 2, 1, c); },
       std::string(kSameDriver),
       1,
       {1000, -2000, 3000}},
      {"move to a driver with 100 laps",
       [](R& r, C& c) { return moveLap(r, 1, 2, 3, c); },
       "Fahrer hat schon 100 Runden",
       1,
       {1000, -2000, 3000}},
      {"move away from the driver with 100 laps",
       [](R& r, C& c) { return moveLap(r, 3, 100, 2, c); },
       "",
       2,
       {1000, 1500, 2500}},
      {"penalty", [](R& r, C& c) { return changePenalty(r, 2, 7, c); }, "", 2, {1500, 2500}},
      {"penalty beyond 255",
       [](R& r, C& c) { return changePenalty(r, 2, 256, c); },
       "Abzugsrunden nur von 0 bis 255",
       2,
       {1500, 2500}},
  };
  for (const Case& c : cases) {
    auto r = std::make_unique<RunRecord>(*base);
    CorrectionChange change;
    EXPECT_EQ(c.op(*r, change), c.refusal) << c.what;
    EXPECT_EQ(lapsOf(*r, c.driver), c.laps) << c.what;
    if (!c.refusal.empty()) {
      EXPECT_TRUE(sameRecord(*r, *base)) << c.what;
      continue;
    }
    auto done = std::make_unique<RunRecord>(*r);
    EXPECT_TRUE(undoChange(*r, change)) << c.what;
    EXPECT_TRUE(sameRecord(*r, *base)) << c.what;
    EXPECT_TRUE(redoChange(*r, change)) << c.what;
    EXPECT_TRUE(sameRecord(*r, *done)) << c.what;
  }
  // A moved lap keeps its sign and says where it went; the lap from the full driver goes last.
  auto r = std::make_unique<RunRecord>(*base);
  CorrectionChange change;
  ASSERT_EQ(moveLap(*r, 3, 100, 2, change), "");
  EXPECT_EQ(lapsOf(*r, 2), (std::vector<LapEntry>{1000, 1500, 2500}));
  EXPECT_EQ(change.toLap, 1);
  EXPECT_EQ(r->drivers[2].laps, 99);
}

TEST(CorrectionOperations, ShortLapsAndTheRunsLength) {
  auto r = recordOf({{1000, 1050, -1100, 5000}, {40}});
  std::array<bool, kMaxLapsPerRun> marked{};
  EXPECT_EQ(markShortLaps(*r, 1, 100, marked), 2);
  EXPECT_TRUE(marked[1] && marked[2]);
  EXPECT_FALSE(marked[0] || marked[3]);
  EXPECT_EQ(markShortLaps(*r, 1, 0, marked), 0);    // off
  EXPECT_EQ(markShortLaps(*r, 2, 100, marked), 1);  // the first lap from the start

  RaceSettings s;
  s.groupCount = "2";
  s.heatsPerGroup = "3";
  s.heatMinutes = "10";
  s.finalMinutes = "15";
  r->runNumber = 6;
  EXPECT_EQ(runDurationOf(*r, RaceMode::Group, s), 60000);
  r->runNumber = 7;
  EXPECT_EQ(runDurationOf(*r, RaceMode::Group, s), 90000);
  r->closingLine = "Lauf @ 2@5";
  EXPECT_EQ(runDurationOf(*r, RaceMode::Free, s), 30000);
  EXPECT_EQ(runEndOf(*r, 3000), 5000);  // a lap after the run's time
  EXPECT_EQ(runEndOf(*r, 6000), 6000);
}

TEST(CorrectionFile, RewritesThatRecordOnlyAndLogsEachChange) {
  Fixture f(groupPlan());
  auto run = std::make_unique<RecordedRun>();
  ASSERT_EQ(loadRecordedRun(f.path, 1, *run), "");
  const std::string oldRecord = run->recordBytes;
  EXPECT_EQ(f.original.substr(0, run->before.size()), run->before);
  EXPECT_EQ(run->before + run->recordBytes + run->after, f.original);
  const std::string longName(90, 'B');
  EXPECT_EQ(run->stored.drivers[1].identityLine, "2," + longName + ",Bert");  // whole

  CorrectionChange c;
  ASSERT_EQ(deleteLap(run->current, 1, 3, c), "");
  run->changes.push_back(c);
  ASSERT_EQ(addLap(run->current, 2, 2, 2900, 60000, c), "");
  run->changes.push_back(c);
  ASSERT_EQ(moveLap(run->current, 1, 2, 2, c), "");
  run->changes.push_back(c);
  ASSERT_EQ(changePenalty(run->current, 2, 3, c), "");
  run->changes.push_back(c);
  ASSERT_EQ(saveCorrections(*run, kStamp), "");
  EXPECT_TRUE(run->changes.empty());

  // Driver 3 is unchanged; drivers 1 and 2 take their new laps.
  const std::string newRecord = crlfLines({"Anzahl der Fahrer : 3",
                                           "Startzeit         : 01.05.1994,3270700",
                                           "1,Adam,Anna",
                                           "1",
                                           "0",
                                           "1000",
                                           "Ende Fahrer 1",
                                           "2," + longName + ",Bert",
                                           "4",
                                           "3",
                                           "1500",
                                           "-2000",
                                           "2500",
                                           "2900",
                                           "Ende Fahrer 2",
                                           "3,Cordes,Cleo",
                                           "0",
                                           "0",
                                           "Ende Fahrer 3",
                                           "# 1#",
                                           "ENDE DES 1 LAUFS"});
  const std::string file = readFile(f.path);
  EXPECT_EQ(file, f.original.substr(0, run->before.size()) + newRecord +
                      f.original.substr(run->before.size() + oldRecord.size()));
  int records = 0;
  Text message;
  EXPECT_EQ(checkProtocolFile(f.path, records, message), ProtocolStatus::Ok) << message;
  EXPECT_EQ(records, 3);

  const std::string p = "01.05.1994 12:00:00 Lauf 1 Korrektur 1 ";
  EXPECT_EQ(f.log(),
            crlfLines({p + "Beginn 4 " + hex8(journalCheck(oldRecord, 0)) + " " +
                           hex8(journalCheck(newRecord, 0)),
                       p + std::string(kDeletedLine),
                       p + "Fahrer 2 Runde 3 neu 2900 : 2," + longName + ",Bert",
                       p + "Fahrer 1 Runde 2 verschoben -2000 zu Fahrer 2 Runde 2 : "
                           "1,Adam,Anna",
                       p + "Fahrer 2 Abzug 1 auf 3 : 2," + longName + ",Bert", p + "gespeichert"}));

  // Saved again, and another run too; each run's original comes back from the log.
  ASSERT_EQ(deleteLap(run->current, 2, 1, c), "");
  run->changes.push_back(c);
  ASSERT_EQ(saveCorrections(*run, kStamp), "");
  auto run2 = std::make_unique<RecordedRun>();
  ASSERT_EQ(loadRecordedRun(f.path, 2, *run2), "");
  const std::string oldRecord2 = run2->recordBytes;
  ASSERT_EQ(addLap(run2->current, 2, 1, 2000, 60000, c), "");
  run2->changes.push_back(c);
  ASSERT_EQ(saveCorrections(*run2, kStamp), "");

  for (int number : {1, 2, 3}) {
    auto now = std::make_unique<RecordedRun>();
    ASSERT_EQ(loadRecordedRun(f.path, number, *now), "");
    auto rebuilt = std::make_unique<RunRecord>();
    std::string bytes;
    ASSERT_EQ(rebuildOriginalRecord(*now, f.dir.file("rennen.kor"), *rebuilt, bytes), "") << number;
    const std::string expected = number == 1   ? oldRecord
                                 : number == 2 ? oldRecord2
                                               : now->recordBytes;
    EXPECT_EQ(bytes, expected) << number;
    EXPECT_EQ(f.original.find(bytes) != std::string::npos, true) << number;
  }
}

TEST(CorrectionFile, FreeRaceRecordKeepsItsClosingLine) {
  racewriter::RacePlan plan;
  plan.mode = RaceMode::Free;
  plan.drivers = {{1, "Anna", "Adam"}, {2, "Bert", "Berg"}};
  plan.runs = {{{0, {700, 1400}, 0}, {1, {800}, 0}}, {{1, {900}, 0}}};
  plan.runTitles = {"Training @ Abend", ""};
  Fixture f(plan);
  auto run = std::make_unique<RecordedRun>();
  ASSERT_EQ(loadRecordedRun(f.path, 1, *run), "");
  EXPECT_EQ(runDurationOf(run->stored, run->mode, run->settings), 30000);
  CorrectionChange c;
  ASSERT_EQ(moveLap(run->current, 1, 2, 2, c), "");
  run->changes.push_back(c);
  ASSERT_EQ(saveCorrections(*run, kStamp), "");
  EXPECT_NE(readFile(f.path).find("\r\nTraining @ Abend@5\r\nAnzahl der Fahrer : 1\r\n"),
            std::string::npos);
  auto rebuilt = std::make_unique<RunRecord>();
  std::string bytes;
  ASSERT_EQ(rebuildOriginalRecord(*run, f.dir.file("rennen.kor"), *rebuilt, bytes), "");
  EXPECT_NE(f.original.find(bytes), std::string::npos);
  EXPECT_EQ(lapsOf(*rebuilt, 1), (std::vector<LapEntry>{700, 1400}));
}

TEST(CorrectionFile, RefusesWhatCannotBeSavedAndKeepsTheChange) {
  Fixture f(groupPlan());
  auto run = std::make_unique<RecordedRun>();
  EXPECT_EQ(loadRecordedRun(f.path, 4, *run), "Lauf 4 steht nicht im Protokoll");
  writeFile(f.dir.file("kaputt.pro"), "PROTOKOLL2_94\r\n2\r\n");
  EXPECT_NE(loadRecordedRun(f.dir.file("kaputt.pro"), 1, *run), "");

  ASSERT_EQ(loadRecordedRun(f.path, 2, *run), "");
  CorrectionChange c;
  ASSERT_EQ(changePenalty(run->current, 1, 9, c), "");
  run->changes.push_back(c);

  // The protocol cannot be written: unchanged, the log says so, the change stays in memory.
  plat::setWriteFaultAt(1);
  EXPECT_EQ(saveCorrections(*run, kStamp), "Protokoll kann nicht geschrieben werden (Fehler 101)");
  plat::setWriteFaultAt(0);
  EXPECT_EQ(readFile(f.path), f.original);
  EXPECT_NE(f.log().find("Korrektur 1 nicht gespeichert\r\n"), std::string::npos);
  ASSERT_EQ(run->changes.size(), 1u);
  auto fromFile = std::make_unique<RunRecord>();
  std::string bytes;
  ASSERT_EQ(rebuildOriginalRecord(*run, f.dir.file("rennen.kor"), *fromFile, bytes), "");
  EXPECT_EQ(bytes, run->recordBytes);  // nothing of it reached the protocol

  // Once it can be written, the same change is saved.
  ASSERT_EQ(saveCorrections(*run, kStamp), "");
  EXPECT_NE(f.log().find("Korrektur 2 gespeichert\r\n"), std::string::npos);
  ASSERT_EQ(rebuildOriginalRecord(*run, f.dir.file("rennen.kor"), *fromFile, bytes), "");
  EXPECT_NE(f.original.find(bytes), std::string::npos);

  // The record changed behind the screen's back: refused, nothing written.
  auto stale = std::make_unique<RecordedRun>();
  ASSERT_EQ(loadRecordedRun(f.path, 3, *stale), "");
  auto other = std::make_unique<RecordedRun>(*stale);
  ASSERT_EQ(changePenalty(other->current, 1, 1, c), "");
  other->changes.push_back(c);
  ASSERT_EQ(saveCorrections(*other, kStamp), "");
  const std::string log = f.log(), protocol = readFile(f.path);
  ASSERT_EQ(changePenalty(stale->current, 1, 2, c), "");
  stale->changes.push_back(c);
  EXPECT_EQ(saveCorrections(*stale, kStamp), std::string(kChangedMeanwhile));
  EXPECT_EQ(f.log(), log);
  EXPECT_EQ(readFile(f.path), protocol);

  // A log that is a link is never written through.
  Fixture g(groupPlan());
  writeFile(g.dir.file("ziel"), "");
  ASSERT_EQ(symlink(g.dir.file("ziel").c_str(), g.dir.file("rennen.kor").c_str()), 0);
  ASSERT_EQ(loadRecordedRun(g.path, 1, *run), "");
  ASSERT_EQ(changePenalty(run->current, 1, 1, c), "");
  run->changes.push_back(c);
  EXPECT_EQ(saveCorrections(*run, kStamp), "Korrekturprotokoll kann nicht geschrieben werden");
  EXPECT_EQ(readFile(g.path), g.original);
  EXPECT_EQ(readFile(g.dir.file("ziel")), "");
}

TEST(CorrectionFile, RunCorrectedBeforeItIsFirstRecorded) {
  Fixture f(groupPlan());
  auto timed = std::make_unique<RunRecord>();
  timed->driverCount = 2;
  timed->dateText = "01.05.1994";
  timed->startTime = 3500000;
  timed->runNumber = 4;
  timed->closingLine = groupRaceClosingLine(4);
  timed->drivers[0].identityLine = "4,Dahl,Dora";
  timed->drivers[1].identityLine = "5,Eck,Emil";
  for (LapEntry e : {800, 805, -1600}) timed->drivers[0].lapEntries[timed->drivers[0].laps++] = e;
  timed->drivers[1].penaltyLaps = 1;
  // The double press goes to the driver whose key was not pressed.
  auto corrected = std::make_unique<RunRecord>(*timed);
  std::vector<CorrectionChange> changes(1);
  ASSERT_EQ(moveLap(*corrected, 1, 2, 2, changes[0]), "");

  int batch = 0;
  ASSERT_EQ(logNewRunCorrections(f.path, RaceMode::Group, *corrected, changes, kStamp, batch), "");
  EXPECT_EQ(batch, 1);
  ASSERT_EQ(writeRunRecord(f.path, *corrected, RaceMode::Group, f.dir.file("buff.dat")), 0);
  ASSERT_EQ(markNewRunCorrections(f.path, 4, batch, true, kStamp), "");
  const std::string file = readFile(f.path);
  const std::string appended = recordText(*corrected, RaceMode::Group);
  ASSERT_EQ(file, f.original + appended);  // the writer's own lines, byte for byte

  auto run = std::make_unique<RecordedRun>();
  ASSERT_EQ(loadRecordedRun(f.path, 4, *run), "");
  auto rebuilt = std::make_unique<RunRecord>();
  std::string bytes;
  ASSERT_EQ(rebuildOriginalRecord(*run, f.dir.file("rennen.kor"), *rebuilt, bytes), "");
  EXPECT_EQ(bytes, recordText(*timed, RaceMode::Group));

  // Logged, but the program died before the record: the next save says it never happened.
  Fixture g(groupPlan());
  ASSERT_EQ(logNewRunCorrections(g.path, RaceMode::Group, *corrected, changes, kStamp, batch), "");
  ASSERT_EQ(loadRecordedRun(g.path, 1, *run), "");
  CorrectionChange c;
  ASSERT_EQ(changePenalty(run->current, 1, 2, c), "");
  run->changes.push_back(c);
  ASSERT_EQ(saveCorrections(*run, kStamp), "");
  EXPECT_NE(g.log().find("Lauf 4 Korrektur 1 nicht gespeichert\r\n"), std::string::npos);
  EXPECT_NE(g.log().find("Lauf 1 Korrektur 2 gespeichert\r\n"), std::string::npos);
}

namespace {

int g_killAtStep = 0;
void killAtStep(int step) {
  if (step == g_killAtStep) kill(getpid(), SIGKILL);
}

// In a child: run 2 gets a lap deleted and a penalty, saved; with the hook set the child dies
// at that step of the save.
void correctRunInChild(const std::string& path, int killAt) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    g_killAtStep = killAt;
    setCorrectionStepHook(killAt > 0 ? killAtStep : nullptr);
    auto run = std::make_unique<RecordedRun>();
    CorrectionChange c;
    if (!loadRecordedRun(path, 2, *run).empty() || !deleteLap(run->current, 1, 2, c).empty())
      _exit(2);
    run->changes.push_back(c);
    if (!changePenalty(run->current, 2, 4, c).empty()) _exit(2);
    run->changes.push_back(c);
    _exit(saveCorrections(*run, kStamp).empty() ? 0 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (killAt > 0)
    EXPECT_TRUE(WIFSIGNALED(status)) << killAt;
  else
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

TEST(CorrectionFile, KilledAtEachStepLeavesOldOrNewAndALogThatFits) {
  Fixture reference(groupPlan());
  correctRunInChild(reference.path, 0);
  const std::string corrected = readFile(reference.path);
  ASSERT_NE(corrected, reference.original);

  for (int killAt = 1; killAt <= 5; ++killAt) {
    SCOPED_TRACE("killed before step " + std::to_string(killAt));
    Fixture f(groupPlan());
    correctRunInChild(f.path, killAt);
    const bool replaced = killAt >= 4;
    EXPECT_EQ(readFile(f.path), replaced ? corrected : f.original);

    // The log fits the protocol as it stands: the original comes back.
    auto run = std::make_unique<RecordedRun>();
    ASSERT_EQ(loadRecordedRun(f.path, 2, *run), "");
    auto original = std::make_unique<RecordedRun>();
    Fixture fresh(groupPlan());
    ASSERT_EQ(loadRecordedRun(fresh.path, 2, *original), "");
    auto rebuilt = std::make_unique<RunRecord>();
    std::string bytes;
    ASSERT_EQ(rebuildOriginalRecord(*run, f.dir.file("rennen.kor"), *rebuilt, bytes), "");
    EXPECT_EQ(bytes, original->recordBytes);
    std::array<bool, kMaxRunNumber + 1> reached = correctedRunsOf(f.path);
    EXPECT_EQ(reached[2], replaced);
    EXPECT_FALSE(reached[1] || reached[3]);

    // The next save marks the batch as it ended and goes on.
    CorrectionChange c;
    ASSERT_EQ(changePenalty(run->current, 1, 1, c), "");
    run->changes.push_back(c);
    ASSERT_EQ(saveCorrections(*run, kStamp), "");
    if (killAt > 1 && killAt < 5) {
      std::string mark =
          replaced ? " Korrektur 1 gespeichert\r\n" : " Korrektur 1 nicht gespeichert\r\n";
      EXPECT_NE(f.log().find(mark), std::string::npos) << f.log();
    }
    ASSERT_EQ(rebuildOriginalRecord(*run, f.dir.file("rennen.kor"), *rebuilt, bytes), "");
    EXPECT_EQ(bytes, original->recordBytes);
  }
}

// Children saving one correction after another, killed at random moments: the protocol always
// reads whole and the original of the run always comes back from the log.
TEST(CorrectionFile, KilledAtRandomMomentsNeverLosesTheOriginal) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 25; ++trial) {
    Fixture f(groupPlan());
    auto original = std::make_unique<RecordedRun>();
    ASSERT_EQ(loadRecordedRun(f.path, 2, *original), "");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int k = 0;; ++k) {
        auto run = std::make_unique<RecordedRun>();
        CorrectionChange c;
        if (!loadRecordedRun(f.path, 2, *run).empty()) _exit(2);
        if (!addLap(run->current, 2, run->current.drivers[1].laps, 1200 + k, 100000, c).empty())
          _exit(0);
        run->changes.push_back(c);
        if (!changePenalty(run->current, 1, k % 200, c).empty()) _exit(2);
        run->changes.push_back(c);
        if (!saveCorrections(*run, kStamp).empty()) _exit(3);
      }
    }
    usleep(static_cast<useconds_t>(random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) > 1) << WEXITSTATUS(status);
    int records = 0;
    Text message;
    ASSERT_EQ(checkProtocolFile(f.path, records, message), ProtocolStatus::Ok) << message;
    auto run = std::make_unique<RecordedRun>();
    ASSERT_EQ(loadRecordedRun(f.path, 2, *run), "");
    auto rebuilt = std::make_unique<RunRecord>();
    std::string bytes;
    ASSERT_EQ(rebuildOriginalRecord(*run, f.dir.file("rennen.kor"), *rebuilt, bytes), "")
        << "trial " << trial;
    EXPECT_EQ(bytes, original->recordBytes) << "trial " << trial;
  }
}
