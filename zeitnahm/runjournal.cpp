#include "runjournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/cp437.h"
#include "program.h"
#include "textui/boxes.h"
#include "textui/filechecks.h"
#include "textui/helpers.h"
#include "textui/typedvalue.h"

namespace {

constexpr TimeHundredths kHundredthsPerMinute = 6000;

// Row 25 at its right end, beside where the live page tells of its own failure.
void reportJournalFailure(int error) {
  Text message = " Journal nicht geschrieben";
  if (error != 0) message += " (Fehler " + std::to_string(error) + ")";
  message += " ";
  writeColouredAt(static_cast<int>(79 - message.size()), 25, 12, message);
}

}  // namespace

RunJournal::~RunJournal() { closeJournal(writer_); }

void RunJournal::check(bool written, int error) {
  if (written || reported_) return;
  reported_ = true;
  reportJournalFailure(error != 0 ? error : writer_.error);
}

void journalHeaderOf(const TimingProgram& p, JournalHeader& h) {
  h = JournalHeader{};
  h.protocolName = p.flow.protocolName;
  h.runNumber = p.race.nextRun;
  h.mode = p.race.mode;
  if (p.race.mode == RaceMode::Free)
    h.kind = kJournalFreeRun;
  else
    h.kind = decodeRunNumber(p.race, p.race.nextRun).isFinal ? kJournalFinal : kJournalHeat;
  Text title, minutes;
  runTitleAndDuration(p, title, minutes);
  h.runTitle = title;
  h.runMinutes = p.race.mode == RaceMode::Free ? p.race.runMinutes : wholeNumberOf(minutes);
  takeConversionStatus();
  h.lightBarrier = p.timing.lightBarrierOn;
  h.driverCount = p.race.runDriverCount;
  for (int i = 1; i <= p.race.runDriverCount; ++i)
    h.identityLines[i - 1] = identityLineOf(driverAt(p.race, i));
}

bool RunJournal::open(const TimingProgram& p) {
  auto header = std::make_unique<JournalHeader>();
  journalHeaderOf(p, *header);
  reported_ = false;
  int error = openJournal(writer_, *header);
  check(error == 0, error);
  return error == 0;
}

bool RunJournal::reopen(const std::string& path, const JournalContents& contents) {
  reported_ = false;
  int error = reopenJournal(writer_, path, contents);
  check(error == 0, error);
  return error == 0;
}

void RunJournal::abort() {
  if (writer_.fd < 0) return;
  journalAbort(writer_);
  closeJournal(writer_);
  removeJournal(writer_.path);
}

void RunJournal::finish() {
  if (writer_.fd < 0) return;
  closeJournal(writer_);
  removeJournal(writer_.path);
}

void RunJournal::ended(TimeHundredths runTime) { check(journalEnd(writer_, runTime)); }

void RunJournal::runStarted(const TimingProgram& p) {
  check(journalStart(writer_, p.race.runDateText, p.race.startTime));
}

// Told before the lap is applied: the entry is worked out as applyLap will store it.
void RunJournal::lapCounted(const TimingProgram& p, int position, TimeHundredths runTime,
                            bool contactTimed) {
  const RunSlot& slot = p.race.slots[position - 1];
  TimeHundredths passage = contactTimed ? p.timing.contacts.times[0] : p.race.startTime + runTime;
  LapEntry entry = contactTimed ? -(passage - p.race.startTime) : runTime;
  check(journalLap(writer_, position, slot.laps + 1, contactTimed, entry, passage, runTime));
}

void RunJournal::deviceLapCounted(const TimingProgram& p, int position, TimeHundredths runTime) {
  const RunSlot& slot = p.race.slots[position - 1];
  check(journalDeviceLap(writer_, position, slot.laps + 1, -runTime, p.race.startTime + runTime,
                         runTime));
}

void RunJournal::contactQueued(const TimingProgram& p, TimeHundredths at) {
  // A barrier contact has the time of this pass; Space copies an earlier one.
  bool copied = at != p.race.startTime + p.timing.runTime;
  check(journalContact(writer_, at, copied));
}

void RunJournal::contactDropped(const TimingProgram& p) {
  const ContactQueue& q = p.timing.contacts;
  if (q.length > 0) check(journalContactDropped(writer_, q.times[q.length - 1]));
}

void RunJournal::runExpired(const TimingProgram& p) {
  check(journalExpiry(writer_, p.timing.runTime));
}

void RunJournal::runEnded(const TimingProgram& p) { check(journalEnd(writer_, p.timing.runTime)); }

void RunJournal::penaltyEntered(const TimingProgram&, int position, int laps) {
  check(journalPenalty(writer_, position, laps));
}

// ---- taking a run back ----

namespace {

// The name as the screen shows it: without the folder of the protocol.
Text shownName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return tailOfName(slash == std::string::npos ? path : path.substr(slash + 1), 40);
}

// A box of this width, centred.
int boxColumn(std::size_t width) {
  int x = 40 - static_cast<int>(width + 6) / 2;
  return x < 1 ? 1 : x;
}

// Puts the journal aside under its rescue name and says so; never removes it.
void keepAside(const std::string& protocolName, int runNumber, std::string_view why) {
  std::string rescue;
  int error = keepJournalAsRescue(protocolName, runNumber, rescue);
  if (error != 0) {
    errorBox("Journal " + shownName(journalPathOf(protocolName)) +
             " nicht beiseitegelegt (Fehler " + std::to_string(error) + ")");
    return;
  }
  Text title(why.substr(0, 70));
  Text message = "Journal aufbewahrt als " + shownName(rescue);
  noteBox(boxColumn(std::max(title.size(), message.size())), 10, title, message);
}

// Whether what follows the journal's whole lines is only a line that a kill cut off (no
// line end after it), not a damaged line with more behind it.
bool onlyAHalfLastLine(const std::string& path, std::size_t wholeBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char rest[kJournalMaxLine + 2];
  ssize_t n = pread(fd, rest, sizeof rest, static_cast<off_t>(wholeBytes));
  close(fd);
  if (n < 0 || static_cast<std::size_t>(n) > kJournalMaxLine) return false;
  return std::find(rest, rest + n, '\n') == rest + n;
}

// The journal's drivers into positions 1..n: a heat or final must have loaded the same
// drivers; a free race takes them from its table, the other drivers behind them.
bool takeJournalDrivers(TimingProgram& p, const JournalHeader& h) {
  RaceModel& race = p.race;
  if (race.mode != RaceMode::Free) {
    if (race.runDriverCount != h.driverCount) return false;
    for (int i = 1; i <= h.driverCount; ++i)
      if (identityLineOf(driverAt(race, i)) != h.identityLines[i - 1]) return false;
    return true;
  }
  std::array<uint8_t, kMaxDrivers> index{};
  if (!matchJournalDrivers(h, race.drivers, race.driverCount, index)) return false;
  auto before = std::make_unique<std::array<DriverFields, kMaxDrivers>>(race.drivers);
  std::array<bool, kMaxDrivers> taken{};
  int k = 0;
  for (int i = 0; i < h.driverCount; ++i) {
    race.drivers[k++] = (*before)[index[i]];
    taken[index[i]] = true;
  }
  for (int t = 0; t < race.driverCount; ++t)
    if (!taken[t]) race.drivers[k++] = (*before)[t];
  race.runDriverCount = h.driverCount;
  race.runTitle = h.runTitle;
  race.runMinutes = h.runMinutes;
  return true;
}

// The run as the journal leaves it: slots, start, contacts, expiry, penalties typed. A run
// whose journal ends before its end counts as ended at its last event.
void rebuildRun(TimingProgram& p, const JournalContents& c, RunJournal& journal) {
  auto state = std::make_unique<JournalRunState>();
  replayJournal(c, p.race.slots, *state);
  p.race.startTime = state->startTime;
  p.race.runDateText = state->dateText;
  TimingRunState& t = p.timing;
  t = TimingRunState{};
  t.lightBarrierOn = c.header.lightBarrier;
  t.expired = state->expired;
  t.runTime = state->lastRunTime;
  t.durationHundredths = c.header.runMinutes * kHundredthsPerMinute;
  t.digitalDisplayOn = p.race.settings.digitalDisplay == "J";
  t.trackLengthMetres = parseReal(p.race.settings.trackLength);
  takeConversionStatus();
  for (int k = 0; k < state->contactCount; ++k) t.contacts.times[k] = state->contacts[k];
  t.contacts.length = state->contactCount;
  t.contacts.mostRecent = state->mostRecentContact;
  t.contacts.anySeen = state->contactCount > 0;
  for (int i = 1; i <= kMaxDrivers; ++i) {
    t.startNumbers[i - 1] = wholeNumberOf(driverAt(p.race, i)[kFieldStartNumber]);
    t.penaltyKept[i - 1] = state->penaltyTyped[i - 1];
  }
  takeConversionStatus();
  if (!state->ended) journal.ended(state->lastRunTime);
}

}  // namespace

JournalFound takeBackInterruptedRun(TimingProgram& p, const std::string& protocolName,
                                    RunJournal& journal) {
  const std::string path = journalPathOf(protocolName);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return JournalFound::None;
  // Created, and the program died before the header was written: it holds nothing.
  if (S_ISREG(st.st_mode) && st.st_size == 0) {
    removeJournal(path);
    return JournalFound::None;
  }

  auto contents = std::make_unique<JournalContents>();
  std::string reason;
  JournalStatus status = readJournalFile(path, *contents, reason);
  if (status == JournalStatus::NotAJournal || status == JournalStatus::Unreadable) {
    keepAside(protocolName, p.race.nextRun, reason);
    return JournalFound::None;
  }
  bool damaged = status == JournalStatus::Cut && !onlyAHalfLastLine(path, contents->wholeBytes);
  std::string why;
  JournalRecovery recovery = checkJournalAgainstProtocol(*contents, protocolName, why);
  const JournalHeader& h = contents->header;
  switch (recovery) {
    case JournalRecovery::AlreadyRecorded: removeJournal(path); return JournalFound::None;
    case JournalRecovery::NothingToRecover:
      // Never started or aborted; a damaged one may hide more: kept.
      if (damaged)
        keepAside(protocolName, h.runNumber, reason);
      else
        removeJournal(path);
      return JournalFound::None;
    case JournalRecovery::Foreign:
    case JournalRecovery::ProtocolUnreadable:
      keepAside(protocolName, h.runNumber, why);
      return JournalFound::None;
    case JournalRecovery::Resume: break;
  }
  if (h.mode != p.race.mode || h.runNumber != p.race.nextRun) {
    keepAside(protocolName, h.runNumber,
              "Journal passt nicht zum Lauf " + std::to_string(p.race.nextRun));
    return JournalFound::None;
  }

  auto state = std::make_unique<JournalRunState>();
  auto slots = std::make_unique<std::array<RunSlot, kMaxDrivers>>();
  replayJournal(*contents, *slots, *state);
  std::string_view runTitle = h.runTitle;
  while (!runTitle.empty() && runTitle.front() == ' ') runTitle.remove_prefix(1);
  while (!runTitle.empty() && runTitle.back() == ' ') runTitle.remove_suffix(1);
  Text title = Text(runTitle.substr(0, 40)) + ", " + std::to_string(state->lapsCounted) +
               Text(state->lapsCounted == 1 ? " Runde gezählt"_cp : " Runden gezählt"_cp);
  if (damaged) title += ", Journal beschädigt"_cp;
  Text question = "Unterbrochenen Lauf " + std::to_string(h.runNumber) + " wiederherstellen";
  if (!askYesNo(boxColumn(std::max(title.size(), question.size() + 7)), 10, title, question)) {
    keepAside(protocolName, h.runNumber,
              "Lauf " + std::to_string(h.runNumber) + " nicht wiederhergestellt");
    return JournalFound::None;
  }
  if (!takeJournalDrivers(p, h)) {
    keepAside(protocolName, h.runNumber, "Fahrer des Journals passen nicht zum Lauf");
    return JournalFound::None;
  }
  journal.reopen(path, *contents);
  rebuildRun(p, *contents, journal);
  return JournalFound::Resumed;
}
