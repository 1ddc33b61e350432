// Finding the last run of a protocol and offering its runs in a menu.
#pragma once

#include "ergebnisstate.h"
#include "textui/screen.h"

// Key that marks the highlighted entry for export as a spreadsheet file.
inline constexpr KeyCode kKeyExportTable = kKeyF1 - 1;  // F2

// Reads the protocol's mode, settings and last run into ergebnis.race. A file that is no
// protocol gets the plain line "Leider keine Protokolldatei" and Enter, a damaged one the
// error box; both end the program with exit code 0.
void findLastRun(const std::string& path);

// Where a run menu opens: its page and the highlighted entry, as the last menu left them.
struct MenuPosition {
  int page = 0;
  int entry = 1;
};

// The menus of a group race and of a free race. Larger races than a screen holds are
// offered page by page (PgUp/PgDn). They open at, and leave in, at: a menu offered again
// after F2 keeps its highlight.
RunChoice offerGroupRuns(int lastRun, MenuPosition& at);
RunChoice offerFreeRuns(int lastRun, MenuPosition& at);

// Group-race menu page: the run entries of page (0-based) and the fixed entries after them.
struct GroupMenuPage {
  int firstRun = 1;
  int runCount = 0;
  int pageCount = 1;
};
GroupMenuPage groupMenuPage(int lastRun, bool finalResultOffered, int page);
