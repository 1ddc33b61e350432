#include "flow.h"

#include <memory>

#include "bahnio/bahnio.h"
#include "driverchoice.h"
#include "livepage.h"
#include "platform/files/textfile.h"
#include "platform/runtime.h"
#include "program.h"
#include "racefiles/finalsfile.h"
#include "runjournal.h"
#include "setup.h"
#include "textui/boxes.h"
#include "textui/chooser.h"
#include "textui/filechecks.h"
#include "textui/screen.h"
#include "timingrun.h"

namespace {

// Reads the settings block and every record, so that no run is ever appended to a damaged
// file. lastRun is the marker of the last record (0 when there is none): in a file that reads
// whole this is the number the penultimate line carries, or the "# 0#" of the settings end.
bool readWholeProtocol(const std::string& name, ProtocolHeader& header, int& lastRun) {
  ProtocolReader reader;
  int records = 0;
  if (plat::isSpecialFile(name)) {
    errorBox(notAFileMessage(name));
    return false;
  }
  ProtocolStatus status = readProtocolFile(reader, name, header, records, lastRun);
  if (status == ProtocolStatus::OpenFailed) plat::runtimeError(reader.dosError);
  if (status == ProtocolStatus::Ok) return true;
  errorBox(protocolStatusMessage(reader, status));
  return false;
}

// Final p: its finalists from the finals file, in the order of the protocol's header, in
// positions 1..size. False (with the error box) when the file does not fit the protocol.
bool takeFinalists(RaceModel& race, const std::string& protocolName, const ProtocolHeader& header,
                   int p) {
  int size = header.groupSizes[p - 1];
  std::array<int, kMaxDrivers> finalists{};
  const std::string finals = finalsFileName(protocolName);
  if (plat::isSpecialFile(finals)) {
    errorBox(notAFileMessage(finals));
    return false;
  }
  bool complete = false;
  if (int code = readFinalistNumbers(finals, header.groupSizes, p, finalists, complete))
    plat::runtimeError(code);
  int k = 0;
  for (int i = 0; i < header.driverCount && complete; ++i) {
    int number = wholeNumberOf(header.drivers[i][kFieldStartNumber]);
    bool isFinalist = false;
    for (int f = 0; f < size; ++f)
      isFinalist = isFinalist || (number >= 1 && finalists[f] == number);
    if (!isFinalist) continue;
    if (++k > size) break;
    driverAt(race, k) = header.drivers[i];
  }
  if (!complete || k != size) {
    clearDriverTable(race);
    errorBox("Finaldatei passt nicht zum Protokoll");
    return false;
  }
  race.runDriverCount = static_cast<uint8_t>(size);
  return true;
}

// The name the chooser gave, without the current directory when the file lies in it.
Text shortName(const Text& name) {
  const Text dir = currentDirectoryPrefix();
  if (name.size() > dir.size() && name.compare(0, dir.size(), dir) == 0 &&
      name.find('/', dir.size()) == Text::npos)
    return name.substr(dir.size());
  return name;
}

// Why no run of this protocol could be recorded, checked before anything is timed: the
// protocol and buff.dat must be files that can be rewritten. Empty when they can.
Text recordingProblem(const std::string& name) {
  const Text note = storedName(kCurrentProtocolNoteName);
  for (const Text& file : {Text(name), note})
    if (plat::isSpecialFile(file)) return notAFileMessage(file);
  // A missing protocol is the loader's to report.
  if (plat::isRegularFile(name) && !canRewriteFile(name))
    return Text("Protokoll schreibgeschützt: kein Lauf könnte gespeichert werden"_cp);
  if (!canRewriteFile(note))
    return Text("buff.dat nicht beschreibbar: kein Lauf könnte gespeichert werden"_cp);
  return {};
}

// Appends the run just timed; while that fails the user may try again (after freeing room
// or mending the folder). Given up, the run goes to a rescue file, which is named on the
// screen; the run is only in memory, so it is never dropped without one. True when the run
// is in the protocol.
bool recordRun(const RaceModel& race, const std::string& name) {
  for (;;) {
    if (appendRunRecord(race, name)) return true;
    if (askYesNo(20, 10, "Lauf wurde nicht gespeichert", "Nochmals versuchen")) continue;
    std::string rescue;
    if (rescueRun(race, name, rescue)) {
      noteBox(2, 10, "Lauf nicht im Protokoll, aber gesichert",
              "Gesichert in " + tailOfName(shortName(rescue), 59));
      return false;
    }
    errorBox("Lauf konnte auch nicht gesichert werden");
  }
}

}  // namespace

LoadOutcome loadNextRun(TimingProgram& p, const std::string& name) {
  clearDriverTable(p.race);
  p.race.runDriverCount = 0;
  auto header = std::make_unique<ProtocolHeader>();
  int lastRun = 0;
  if (!readWholeProtocol(name, *header, lastRun)) return LoadOutcome::Failed;
  p.race.mode = header->mode;
  p.race.settings = header->settings;
  int next = lastRun + 1;

  if (p.race.mode == RaceMode::Free) {
    if (next > kMaxRunNumber) {
      errorBox("Mehr als 99 Läufe fasst ein Protokoll nicht"_cp);
      return LoadOutcome::Failed;
    }
    p.race.nextRun = static_cast<uint8_t>(next);
    p.race.driverCount = header->driverCount;
    for (int i = 1; i <= header->driverCount; ++i) driverAt(p.race, i) = header->drivers[i - 1];
    return LoadOutcome::Loaded;
  }

  // Group race, and a mode-2 race by the same rules.
  int g = wholeNumberOf(p.race.settings.groupCount);
  int h = wholeNumberOf(p.race.settings.heatsPerGroup);
  if (g < 1 || g > kMaxGroups || g != header->groupCount || h < 1 || g * (h + 1) > kMaxRunNumber) {
    errorBox("Gruppen- oder Vorlaufzahl des Protokolls unbrauchbar");
    return LoadOutcome::Failed;
  }
  if (next > g * h + g) {
    errorBox("Rennen schon beendet");
    return LoadOutcome::Failed;
  }
  p.race.nextRun = static_cast<uint8_t>(next);
  p.race.driverCount = header->driverCount;
  p.race.groupSizes = header->groupSizes;
  RunDecode run = decodeRunNumber(next, g, h);
  int group = run.group;

  if (!run.isFinal) {
    int size = header->groupSizes[group - 1];
    int offset = 0;
    for (int k = 1; k < group; ++k) offset += header->groupSizes[k - 1];
    for (int i = 1; i <= size; ++i) driverAt(p.race, i) = header->drivers[offset + i - 1];
    p.race.runDriverCount = static_cast<uint8_t>(size);
    return LoadOutcome::Loaded;
  }
  if (group == 1 && run.heat == 1 && !p.flow.startedWithArgument)
    return LoadOutcome::HandOverToFinals;
  return takeFinalists(p.race, name, *header, group) ? LoadOutcome::Loaded : LoadOutcome::Failed;
}

bool loadProtocol(TimingProgram& p, const std::string& name) {
  LoadOutcome outcome = loadNextRun(p, name);
  if (outcome == LoadOutcome::HandOverToFinals) {
    clearDriverTable(p.race);
    if (int code = writeCurrentProtocolNote(name)) plat::runtimeError(code);
    plat::endProgram(kExitToFinals);
  }
  return outcome == LoadOutcome::Loaded;
}

void loadLapKeys(KeyTable& table) {
  clearWindow();
  if (KeyTableLoad load = loadKeyTable(table); !load.problem.empty()) errorBox(load.problem);
}

int runZeitnahm(TimingProgram& p) {
  initTrackHardware();
  soundEnabled = false;
  clearDriverTable(p.race);
  loadLapKeys(p.keyTable);
  setColours(15, 1, true);

  p.flow.startedWithArgument = plat::argumentCount() >= 1;
  Text name;
  if (p.flow.startedWithArgument) {
    const Text note = storedName(kCurrentProtocolNoteName);
    if (plat::isSpecialFile(note)) {
      errorBox(notAFileMessage(note));
      return 0;
    }
    if (int code = readCurrentProtocolNote(name)) plat::runtimeError(code);
    // After a recorded run buff.dat holds the scratch copy of the protocol, not its name.
    if (raceModeOfHeader(name) != RaceMode::Unknown) {
      errorBox("In buff.dat steht kein Protokollname");
      return 0;
    }
  } else {
    if (!askYesNo(20, 10, "", "Bestehendes Protokoll laden")) {
      setUpNewRace(p);
      return 0;
    }
    name = chooseFile("*.pro");
    if (name.empty()) return 0;
    name = shortName(withProtocolExtension(name));
    // buff.dat carries the name to the finals and back: it must fit a line of 79.
    if (name.size() > kMaxText) {
      errorBox("Protokollname länger als 79 Zeichen"_cp);
      return 0;
    }
  }
  p.flow.protocolName = name;
  openLivePage(p.livePage, name);

  if (Text problem = recordingProblem(name); !problem.empty()) {
    errorBox(problem);
    errorBox("Konnte Protokoll nicht laden");
    return 0;
  }
  if (!loadProtocol(p, name)) {
    errorBox("Konnte Protokoll nicht laden");
    clearDriverTable(p.race);
    return 0;
  }
  // Every event of the run goes to its journal the moment it happens; a run whose program
  // died is taken back from it here, before anything is timed.
  RunJournal journal;
  p.events = &journal;
  int timed = 0;
  if (takeBackInterruptedRun(p, name, journal) == JournalFound::Resumed) {
    soundEnabled = true;
    enterPenalties(p);
    timed = 1;
  } else {
    if (p.race.mode == RaceMode::Free) chooseRunDrivers(p.race);
    drawRunScreen(p);
    journal.open(p);
    timed = runTiming(p);
  }
  if (timed == 1) {
    clearWindow();
    writeColouredAt(30, 15, 3, "Bitte warten ...");
    if (recordRun(p.race, name)) saveTimedRunCorrections(p, name);
    journal.finish();  // the run is in the protocol, or in the rescue file named on the screen
  } else {
    journal.abort();
  }
  p.events = nullptr;
  p.corrections = RunCorrections{};
  writeResultsPage(p.livePage);  // also after an abort: the page no longer shows that run
  clearDriverTable(p.race);
  return 0;
}
