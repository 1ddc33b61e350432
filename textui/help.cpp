#include "help.h"

#include "boxes.h"
#include "screen.h"
#include "screenstack.h"

// Provisional: the help file reader follows; until then every topic reports the missing file.
namespace {
WindowState g_savedWindow;
}

void initHelp() { beginHelp(); }

void beginHelp() {
  g_savedWindow = getWindow();
  fullWindow();
  pushScreen();
}

bool showHelpTopic(std::string_view) {
  errorBox("Hilfesystem nicht initialisiert!");
  return false;
}

void endHelp() {
  popScreen();
  restoreWindow(g_savedWindow);
  applyNormalColours();
}
