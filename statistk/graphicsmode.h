// The graphics screen as the charts use it, and the keys that end a chart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "textui/screen.h"

inline constexpr KeyCode kKeyF2 = 249;

// Switches to the graphics screen and clears it; false when that cannot be done.
bool openGraphics();
// Back to the text screen (the menu redraws it).
void closeGraphics();
void closeGraphicsIfOpen();
// openGraphics, or the error box "Kann den Grafikmodus nicht einschalten" and false.
bool openGraphicsOrSay();

// What the picture shows, for the name of its file: the protocol's name, the run and this.
struct ChartName {
  std::string_view kind;  // "kurven", "balken", "mittel", "simulation"
  int runNumber = 0;      // 0 for all runs
};
// One wait of a chart for its ending key: the picture as it was before any message.
struct ChartWait {
  bool messageShown = false;
};
// What a chart shows as a table for spreadsheets: its lines, written beside the picture.
struct ChartTable {
  std::vector<std::string> lines;
};
// Writes the picture as a PNG file in the current directory (with a table, the table as a
// CSV file of the same name beside it) and says so on the screen (the picture never shows
// that message).
void saveChartPicture(const ChartName& name, ChartWait& wait, const ChartTable* table = nullptr);
// The file name saveChartPicture writes, e.g. "rennen_lauf03_kurven.png".
Text chartPictureName(const ChartName& name);

// Enter, or closing the window, which reaches the keys as Esc: a real Esc is no Enter.
bool isEnterOrClose(KeyCode key);
// Waits on the open graphics screen for Enter (or the window's close); Esc and other keys
// are ignored, F2 saves the picture meanwhile.
void waitForChartEnter(const ChartName& name, const ChartTable* table = nullptr);
