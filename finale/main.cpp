// The final groups: scores the heats of the race named in buff.dat, strikes each driver's
// worst heats, ranks the drivers, writes the finals file and shows the finals.
// Ends with 77 when the finals are written, 0 after a refusal.
#include "finals.h"
#include "platform/files/textfile.h"
#include "platform/runtime.h"
#include "textui/textui.h"

namespace {
constexpr std::string_view kNameEndsInFin =
    "Protokollname endet auf FIN: keine Finaldatei möglich"_cp;
constexpr std::string_view kNoteHoldsNoName = "In buff.dat steht kein Protokollname"_cp;
constexpr std::string_view kNotReached =
    "Entweder Finale noch nicht erreicht oder schon ueberschritten";
}  // namespace

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  Text name;
  // A pipe or device in place of a race file is refused, never waited on or read.
  const Text note = storedName(kCurrentProtocolNoteName);
  if (plat::isSpecialFile(note)) {
    errorBox(notAFileMessage(note));
    plat::endProgram(0);
  }
  if (int code = readCurrentProtocolNote(name)) plat::runtimeError(code);
  if (plat::isSpecialFile(storedName(name))) {
    errorBox(notAFileMessage(name));
    plat::endProgram(0);
  }
  // Once a run has been recorded since the hand-over, buff.dat holds zeitnahm's scratch copy
  // of the protocol instead of its name: the finals are not due from here.
  if (raceModeOfHeader(name) != RaceMode::Unknown) {
    errorBox(kNoteHoldsNoName);
    errorBox(kNotReached);
    plat::endProgram(0);
  }
  // A name ending in FIN would have the finals written over the protocol itself.
  if (finalsFileName(name) == name) {
    errorBox(kNameEndsInFin);
    plat::endProgram(0);
  }
  if (!checkFinalsReached(name)) {
    errorBox(kNotReached);
    plat::endProgram(0);
  }
  if (!readHeatResults(name)) plat::endProgram(0);
  dropWorstHeats();
  rankForFinals();
  writeFinalsFile(name);
  showFinalGroups();
  plat::endProgram(kExitFinalsWritten);
}
