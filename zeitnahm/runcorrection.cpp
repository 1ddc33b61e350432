#include "runcorrection.h"

#include "korrektur/correctionscreen.h"
#include "korrektur/correctionsettings.h"
#include "program.h"
#include "textui/boxes.h"
#include "timingrun.h"

void correctTimedRun(TimingProgram& p) {
  RunCorrections& c = p.corrections;
  if (!c.begun) {
    c.corrected = std::make_unique<RunRecord>();
    recordFromModel(p.race, *c.corrected);
    c.changes.clear();
    c.begun = true;
  }
  CorrectionScreenSetup setup;
  setup.eventTitle = p.race.settings.eventTitle;
  Text minutes;
  runTitleAndDuration(p, setup.runTitle, minutes);
  setup.runEnd = runEndOf(*c.corrected, p.timing.durationHundredths);
  setup.minimumLapTime = loadMinimumLapTime();
  runCorrectionScreen(*c.corrected, c.changes, setup);
}

void notePenaltyTyped(TimingProgram& p, int position, uint8_t penaltyLaps) {
  RunCorrections& c = p.corrections;
  if (c.begun && position >= 1 && position <= c.corrected->driverCount)
    c.corrected->drivers[position - 1].penaltyLaps = penaltyLaps;
}

void saveTimedRunCorrections(TimingProgram& p, const std::string& protocolName) {
  RunCorrections& c = p.corrections;
  if (!c.begun || c.changes.empty()) return;
  for (;;) {
    RecordedRun run;
    std::string reason = loadRecordedRun(protocolName, p.race.nextRun, run);
    if (reason.empty()) {
      // The record was written from the run as timed; the corrections apply to it as they
      // were made on the screen.
      for (int i = 0; i < run.current.driverCount && i < c.corrected->driverCount; ++i) {
        RunDriverResult& d = run.current.drivers[i];
        const RunDriverResult& corrected = c.corrected->drivers[i];
        d.laps = corrected.laps;
        d.penaltyLaps = corrected.penaltyLaps;
        d.lapEntries = corrected.lapEntries;
      }
      // Penalties typed after a change on the screen count as typed: the log records each
      // driver's penalty from the protocol's to the corrected, after the laps' changes.
      run.changes.clear();
      for (const CorrectionChange& change : c.changes)
        if (change.kind != CorrectionKind::PenaltyChanged) run.changes.push_back(change);
      for (int i = 0; i < run.current.driverCount; ++i) {
        uint8_t stored = run.stored.drivers[i].penaltyLaps;
        uint8_t corrected = run.current.drivers[i].penaltyLaps;
        if (stored == corrected) continue;
        CorrectionChange change;
        change.kind = CorrectionKind::PenaltyChanged;
        change.driver = static_cast<uint8_t>(i + 1);
        change.oldPenalty = stored;
        change.newPenalty = corrected;
        run.changes.push_back(change);
      }
      if (run.changes.empty()) break;
      reason = saveCorrections(run, correctionStampNow());
    }
    if (reason.empty()) break;
    errorBox(reason);
    if (!askYesNo(20, 10, "Korrektur nicht gespeichert", "Nochmals versuchen")) {
      errorBox("Der Lauf ist ohne Korrektur gespeichert: Korrektur im Ergebnis mit F3");
      break;
    }
  }
  c = RunCorrections{};
}
