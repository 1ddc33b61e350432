#include "help.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "boxes.h"
#include "filechecks.h"
#include "platform/files/textfile.h"
#include "platform/runtime.h"
#include "screen.h"
#include "screenstack.h"

namespace {

// Kept open for the program's run and read again from its start for every topic.
plat::TextInput g_helpFile;
bool g_helpOpen = false;
WindowState g_savedWindow;

void closeHelpFile() {
  if (g_helpOpen) plat::closeTextInput(g_helpFile);
  g_helpOpen = false;
}

// The first four blank-separated whole numbers of the line, when they give a framed window
// on the 80 x 25 screen with room inside its frame: x1 < x2 - 1, y1 < y2 - 1.
bool readWindowNumbers(const Text& line, int (&v)[4]) {
  const char* p = line.c_str();
  long n[4] = {};
  for (long& value : n) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || (*end != '\0' && *end != ' ' && *end != '\t')) return false;
    p = end;
  }
  if (n[0] < 1 || n[2] > plat::kScreenColumns || n[1] < 1 || n[3] > plat::kScreenRows ||
      n[2] - n[0] < 2 || n[3] - n[1] < 2)
    return false;
  for (int i = 0; i < 4; ++i) v[i] = static_cast<int>(n[i]);
  return true;
}

struct Topic {
  int window[4] = {};
  Text title, footer;
  std::vector<Text> lines;
};

bool findTopic(std::string_view topic, Topic& found) {
  Text wanted = "#";
  wanted += topic;
  Text line;
  while (plat::readTextLine(g_helpFile, line, kMaxText)) {
    if (line != wanted) continue;
    if (!plat::readTextLine(g_helpFile, line, kMaxText)) return false;
    if (!readWindowNumbers(line, found.window)) {
      errorBox("Falsche Fensterparameter!");
      continue;  // searching goes on after the number line
    }
    found.title.clear();
    found.footer.clear();
    plat::readTextLine(g_helpFile, found.title, kMaxText);
    plat::readTextLine(g_helpFile, found.footer, kMaxText);
    // Each occurrence is read afresh, so a later correct one can still be taken.
    found.lines.clear();
    while (static_cast<int>(found.lines.size()) <= kMaxHelpLines &&
           plat::readTextLine(g_helpFile, line, kMaxText)) {
      if (line == "#end") return true;
      found.lines.push_back(line);
    }
  }
  return false;
}

}  // namespace

void useHelpFile(std::string_view path) {
  closeHelpFile();
  Text name(path);
  if (fileExists(name) && plat::openTextInput(g_helpFile, name) == 0) g_helpOpen = true;
}

void initHelp() {
  static bool registered = false;
  if (!registered) {
    plat::atProgramEnd(closeHelpFile);
    registered = true;
  }
  // SYSHELP.HLP copied from the PC counts as the help file of the current directory.
  useHelpFile(plat::findDataFile(storedName("SysHelp.Hlp")));
  beginHelp();
}

void beginHelp() { g_savedWindow = beginOverlay(); }

bool showHelpTopic(std::string_view topic) {
  if (!g_helpOpen || !plat::rewindTextInput(g_helpFile)) {
    errorBox("Hilfesystem nicht initialisiert!");
    return false;
  }
  Topic t;
  if (!findTopic(topic, t)) {
    errorBox("Hilfetext nicht gefunden!");
    return false;
  }
  const int* w = t.window;
  openWindow(25, w[0], w[1], w[2], w[3], 2, 15, 1, t.title, t.footer);
  // Lines are cut to the inside of the window, so none can wrap or scroll it (the bottom
  // right cell defers its scroll to a next character, which never comes).
  WindowState inside = getWindow();
  auto width = static_cast<std::size_t>(inside.x2 - inside.x1 + 1);
  int height = inside.y2 - inside.y1 + 1;
  for (int k = 1; k <= static_cast<int>(t.lines.size()) && k <= height; ++k)
    writeAt(1, k, std::string_view(t.lines[k - 1]).substr(0, width));
  return true;
}

void endHelp() { endOverlay(g_savedWindow); }
