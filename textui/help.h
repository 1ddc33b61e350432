// Help texts from SysHelp.Hlp, shown in a framed blue window over the screen.
//
// A topic: a line "#Name", a line "x1 y1 x2 y2" (the window with its frame), the title
// line, the footer line, at most 22 text lines, and a line "#end".
#pragma once

#include <string_view>

constexpr int kMaxHelpLines = 22;

// Opens SysHelp.Hlp (current directory, else the installed data folder) and pushes the
// start screen.
void initHelp();
// Opens another help file in place of SysHelp.Hlp; a missing file leaves help unavailable.
void useHelpFile(std::string_view path);
// Begins the overlay a help window is drawn in (see beginOverlay).
void beginHelp();
// Shows the topic's window; true when shown, false after an error box.
bool showHelpTopic(std::string_view topic);
// Ends it: screen, colours, window and cursor as before beginHelp.
void endHelp();
