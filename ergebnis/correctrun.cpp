#include "correctrun.h"

#include "korrektur/correctionscreen.h"
#include "korrektur/correctionsettings.h"
#include "platform/cp437.h"
#include "racefiles/finalsfile.h"
#include "textui/boxes.h"
#include "textui/filechecks.h"

namespace {

// The finals of a group race that a heat's correction can change: formed (the finals file
// is there) and perhaps already run.
struct FinalsAffected {
  bool heat = false;
  bool finalsFormed = false;
  bool finalRecorded = false;
};

FinalsAffected finalsAffectedBy(int runNumber) {
  const RaceOverview& race = ergebnis.race;
  FinalsAffected f;
  if (race.mode != RaceMode::Group) return f;
  f.heat = runNumber <= race.groupCount * race.heatsPerGroup;
  f.finalRecorded = race.lastRun > race.groupCount * race.heatsPerGroup;
  f.finalsFormed = fileExists(finalsFileName(ergebnis.protocolPath));
  return f;
}

// Saves until it succeeds or the official gives up (the changes then stay on the screen).
bool saveWithRetry(RecordedRun& run) {
  for (;;) {
    std::string reason = saveCorrections(run, correctionStampNow());
    if (reason.empty()) return true;
    errorBox(reason);
    if (!askYesNo(20, 11, " Korrektur ", "Nochmals versuchen")) return false;
  }
}

}  // namespace

void correctRecordedRun(int runNumber) {
  RecordedRun run;
  std::string reason = loadRecordedRun(ergebnis.protocolPath, runNumber, run);
  if (!reason.empty()) {
    errorBox(reason);
    return;
  }
  CorrectionScreenSetup setup;
  setup.eventTitle = ergebnis.race.eventTitle;
  setup.runTitle = runTitle(ergebnis.race, runNumber);
  setup.runEnd = runEndOf(run.current, runDurationOf(run.current, run.mode, run.settings));
  setup.minimumLapTime = loadMinimumLapTime();
  FinalsAffected finals = finalsAffectedBy(runNumber);
  for (;;) {
    if (runCorrectionScreen(run.current, run.changes, setup) == CorrectionExit::Discard ||
        run.changes.empty())
      return;
    if (finals.heat && finals.finalRecorded &&
        !askYesNoColoured(8, 10, 15, 4, " Finale schon gefahren ",
                          "Die Finalgruppen bleiben, wie sie sind. Trotzdem speichern"))
      continue;
    if (!saveWithRetry(run)) continue;
    break;
  }
  if (finals.heat && finals.finalsFormed && !finals.finalRecorded)
    noteBox(8, 10, " Finalgruppen ",
            "Die Finalgruppen werden vor dem ersten Finale neu gebildet."_cp);
}
