// The results program: a protocol, one run, all runs or the final result, ranked, on the
// screen or the printer as the command line says; or as a spreadsheet file.
#include <cstdio>

#include "allruns.h"
#include "correctrun.h"
#include "csvexport.h"
#include "ergebnisstate.h"
#include "platform/clock.h"
#include "platform/printer/printer.h"
#include "platform/runtime.h"
#include "printerprofile.h"
#include "printlist.h"
#include "runmenus.h"
#include "screenlist.h"
#include "textui/boxes.h"
#include "textui/chooser.h"
#include "textui/filechecks.h"
#include "textui/textui.h"

namespace {

// The run or result on show, made at its first use: the chooser before it needs none of its
// 55 kB.
ResultSheet& currentSheet() {
  static ResultSheet sheet;
  return sheet;
}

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
    showSheet(currentSheet(), ergebnis.race.eventTitle, title);
  else
    printStream(runListBytes(currentSheet(), ergebnis.race.eventTitle, title));
}

void outputFinalResult() {
  if (ergebnis.target == OutputTarget::Screen)
    showSheet(currentSheet(), "", "Endergebniss");
  else
    printStream(finalResultBytes(currentSheet(), ergebnis.race.eventTitle));
}

// Every run in turn, read in one pass over the file.
void outputAllRuns() {
  RunWalk walk;
  requireLoaded(beginRunWalk(walk, ergebnis.protocolPath));
  ResultLoad load;
  while (nextRunSheet(walk, currentSheet(), load)) outputRunList(currentSheet().runNumber);
  endRunWalk(walk);
  requireLoaded(load);
}

// The file name a printout gets in a folder target: the protocol's name, the list and the
// date and time it was printed (rennen_lauf03_1994-05-01_090507).
std::string printoutName(const RunChoice& choice) {
  Text stem = withoutExtension(tableFileName(ergebnis.protocolPath, choice));
  stem.erase(0, stem.rfind('/') + 1);
  plat::CalendarDate d = plat::today();
  plat::TimeOfDay t = plat::timeOfDay();
  char when[32];
  std::snprintf(when, sizeof when, "_%04d-%02d-%02d_%02d%02d%02d", d.year, d.month, d.day, t.hour,
                t.minute, t.second);
  return stem + when;
}

RunChoice chooseRuns() {
  MenuPosition at;
  for (;;) {
    RunChoice choice;
    int last = ergebnis.race.lastRun;
    if (ergebnis.race.mode == RaceMode::Group) choice = offerGroupRuns(last, at);
    if (ergebnis.race.mode == RaceMode::Free) choice = offerFreeRuns(last, at);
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
  if (ergebnis.target == OutputTarget::Printer) plat::namePrintout(printoutName(choice));
  switch (choice.kind) {
    case ChoiceKind::Run:
      requireLoaded(loadRun(ergebnis.protocolPath, choice.runNumber, currentSheet()));
      outputRunList(choice.runNumber);
      break;
    case ChoiceKind::AllRuns: outputAllRuns(); break;
    case ChoiceKind::FinalResult:
      requireLoaded(loadFinalResult(ergebnis.protocolPath, currentSheet()));
      outputFinalResult();
      break;
    case ChoiceKind::None: break;
  }
  endResults();
}
