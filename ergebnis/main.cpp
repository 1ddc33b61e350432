// The results program: a protocol, one run, all runs or the final result, ranked, on the
// screen or the printer as the command line says; or as a spreadsheet file.
#include "allruns.h"
#include "correctrun.h"
#include "csvexport.h"
#include "ergebnisstate.h"
#include "platform/runtime.h"
#include "printerprofile.h"
#include "printlist.h"
#include "runmenus.h"
#include "screenlist.h"
#include "textui/boxes.h"
#include "textui/chooser.h"
#include "textui/textui.h"

namespace {

ResultSheet sheet;

[[noreturn]] void endResults() {
  if (ergebnis.target == OutputTarget::Printer) finishPrinting();
  plat::endProgram(0);
}

// A refused load: run-time error for a file that cannot be opened, else the box and the end.
void requireLoaded(const ResultLoad& load) {
  if (load.status == ResultStatus::Ok) return;
  if (load.status == ResultStatus::OpenFailed) plat::runtimeError(load.dosError);
  errorBox(load.message);
  endResults();
}

void outputRunList(int runNumber) {
  Text title = runTitle(ergebnis.race, runNumber);
  if (ergebnis.target == OutputTarget::Screen)
    showSheet(sheet, ergebnis.race.eventTitle, title);
  else
    printStream(runListBytes(sheet, ergebnis.race.eventTitle, title));
}

void outputFinalResult() {
  if (ergebnis.target == OutputTarget::Screen)
    showSheet(sheet, "", "Endergebniss");
  else
    printStream(finalResultBytes(sheet, ergebnis.race.eventTitle));
}

// Every run in turn, read in one pass over the file.
void outputAllRuns() {
  RunWalk walk;
  requireLoaded(beginRunWalk(walk, ergebnis.protocolPath));
  ResultLoad load;
  while (nextRunSheet(walk, sheet, load)) outputRunList(sheet.runNumber);
  endRunWalk(walk);
  requireLoaded(load);
}

RunChoice chooseRuns() {
  for (;;) {
    RunChoice choice;
    int last = ergebnis.race.lastRun;
    if (ergebnis.race.mode == RaceMode::Group) choice = offerGroupRuns(last);
    if (ergebnis.race.mode == RaceMode::Free) choice = offerFreeRuns(last);
    if (choice.correct) {
      correctRecordedRun(choice.runNumber);
      findLastRun(ergebnis.protocolPath);
      continue;
    }
    if (!choice.asTable) return choice;
    exportTable(choice);
  }
}

}  // namespace

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  loadPrinterProfile(printerProfile);
  setColours(15, 1, true);
  ergebnis.target = outputTargetOf(plat::argumentCount(), plat::argument(1));
  ergebnis.protocolPath = chooseFile("*.pro");
  if (ergebnis.protocolPath.empty()) plat::endProgram(0);
  findLastRun(ergebnis.protocolPath);

  RunChoice choice = chooseRuns();
  switch (choice.kind) {
    case ChoiceKind::Run:
      requireLoaded(loadRun(ergebnis.protocolPath, choice.runNumber, sheet));
      outputRunList(choice.runNumber);
      break;
    case ChoiceKind::AllRuns:
      outputAllRuns();
      break;
    case ChoiceKind::FinalResult:
      requireLoaded(loadFinalResult(ergebnis.protocolPath, sheet));
      outputFinalResult();
      break;
    case ChoiceKind::None:
      break;
  }
  endResults();
}
