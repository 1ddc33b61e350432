// The graphics screen as the charts use it, and the keys that end a chart.
#pragma once

#include <string_view>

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
// Writes the picture as a PNG file in the current directory and says so on the screen
// (the file never shows that message).
void saveChartPicture(const ChartName& name, ChartWait& wait);
// The file name saveChartPicture writes, e.g. "rennen_lauf03_kurven.png".
Text chartPictureName(const ChartName& name);

// Enter, or closing the window, which reaches the keys as Esc: a real Esc is no Enter.
bool isEnterOrClose(KeyCode key);
// Waits on the open graphics screen for Enter (or the window's close); Esc and other keys
// are ignored, F2 saves the picture meanwhile.
void waitForChartEnter(const ChartName& name);
