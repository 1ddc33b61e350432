// The state of one run of the results program: where the lists go, the protocol chosen and
// what names its runs.
#pragma once

#include <string>

#include "racefiles/results.h"

enum class OutputTarget : uint8_t { Screen, Printer };

struct ErgebnisState {
  OutputTarget target = OutputTarget::Screen;
  std::string protocolPath;
  RaceOverview race;
};

extern ErgebnisState ergebnis;

// What the user picked in a run menu.
enum class ChoiceKind : uint8_t { None, Run, AllRuns, FinalResult };
struct RunChoice {
  ChoiceKind kind = ChoiceKind::None;
  int runNumber = 0;     // ChoiceKind::Run
  bool asTable = false;  // export as a spreadsheet file instead of a list
  bool correct = false;  // the run on the correction screen instead of a list
};

// Exactly one argument "SCREEN" or "PRINTER" names the target; anything else is the screen.
OutputTarget outputTargetOf(int argumentCount, const std::string& firstArgument);
