#include "statmenu.h"

#include "charts.h"
#include "graphicsmode.h"
#include "platform/runtime.h"
#include "protocolchoice.h"
#include "rundata.h"
#include "runlists.h"
#include "runreplay.h"
#include "textui/textui.h"

namespace {

enum StatisticsEntry : int {
  kEntryChooseFile = 1,
  kEntryCurves = 2,
  kEntryBars = 3,
  kEntryMeanTimes = 4,
  kEntrySimulation = 5,
  kEntrySingleStatistics = 6,
  kEntryOverallStatistics = 7,
  kEntryBack = 8,
};

constexpr std::string_view kOefmavRefused = "Für OeFMAV-Protokolle gibt es keine Statistik"_cp;
constexpr std::string_view kNoProtocolChosen = "Bitte zuerst eine Protokolldatei auswählen"_cp;

void drawStatisticsMenu(MenuEntries& entries) {
  drawFrame(28, 6, 52, 19, kFrameDouble, true, "", "");
  writeCentred(1, 79, 22, "Protokolldatei : " + protocolNameForDisplay(62), false, false);
  struct Item {
    std::string_view title;
    uint8_t row;
    std::string_view description;
  };
  static constexpr Item kItems[] = {
      {"Dateiauswahl", 8, "Protokolldatei auswaehlen"},
      {"Kurven", 10, "Kurvendiagramm"},
      {"Balken", 11, "Balkendiagramm"},
      {"Mittlere Zeiten", 12, "Mittlere Zeiten, beste - schlechteste Zeit"},
      {"Simulation", 13, "Simulation eines Laufes"},
      {"Einzelstatistik", 14, "Ausfiltern verschiedener Daten"},
      {"Gesamtstatistik", 15, "Ausfiltern verschiedener Daten"},
      {"Zurueck", 17, "Zurueck zum Hauptmenue"},
  };
  int n = 0;
  for (const Item& item : kItems)
    entries[++n] = {Text(item.title), 30, item.row, Text(item.description)};
}

// Lap curves and mean times: the panel steps through the runs until it is left.
void stepThroughRuns(int entry, int r, int count) {
  int answer = kChartNext;
  do {
    stats.allRunsMode = false;
    if (!loadRunData(r)) return;
    answer = entry == kEntryCurves ? drawLapCurves(r) : drawMeanTimes(r);
    if (answer == kChartPrevious) r = std::max(1, r - 1);
    if (answer == kChartNext) r = std::min(count, r + 1);
  } while (answer != kChartLeave);
}

void barsOfAllRuns(int count) {
  stats.allRunsMode = true;
  runData.lapScaleMax = 0;
  BarSeries series;
  for (int r = 1; r <= count; ++r) {
    if (!loadRunData(r)) break;
    series.lastRun = r == count;
    drawBarChart(r, series);
  }
  closeGraphicsIfOpen();
  stats.allRunsMode = false;
}

// False when the run could not be loaded.
bool showOneRun(int entry, int r) {
  stats.allRunsMode = false;
  if (!loadRunData(r)) return false;
  if (entry == kEntryBars) {
    BarSeries series;
    drawBarChart(r, series);
  } else if (entry == kEntrySimulation) {
    simulateRun(r);
  } else {
    showRunStatistics(r);
  }
  return true;
}

// Entries 2 to 6: the run list, then the statistic.
void chooseAndRun(int entry) {
  if (stats.protocolName.empty()) {
    errorBox(Text(kNoProtocolChosen));
    return;
  }
  int count = countRuns();
  if (count == kRunsRefused) return;
  if (stats.mode == RaceMode::Oefmav) {
    errorBox(Text(kOefmavRefused));
    return;
  }
  bool withAll =
      entry == kEntryBars || entry == kEntrySimulation || entry == kEntrySingleStatistics;
  int r = stats.mode == RaceMode::Group ? chooseGroupRun(count, withAll) : chooseFreeRun(count);
  bool all = stats.mode == RaceMode::Group && withAll && r == count + 1;
  if ((r >= 1 && r <= count) || all) runStatistic(entry, r, count);
}

// Entry 7: the standings of the race so far.
void showOverall() {
  if (stats.protocolName.empty()) {
    errorBox(Text(kNoProtocolChosen));
    return;
  }
  if (countRuns() == kRunsRefused) return;
  showStandings();
}

}  // namespace

void runStatistic(int entry, int r, int count) {
  if (r == count + 1) {
    if (entry == kEntryBars) {
      barsOfAllRuns(count);
      return;
    }
    for (int run = 1; run <= count; ++run)
      if (!showOneRun(entry, run)) break;
  } else if (entry == kEntryCurves || entry == kEntryMeanTimes) {
    stepThroughRuns(entry, r, count);
  } else {
    showOneRun(entry, r);
  }
  stats.allRunsMode = false;
}

void runStatisticsProgram() {
  setColours(15, 1, true);
  while (!chooseProtocol())
    if (stats.protocolName.empty()) plat::endProgram(0);
  MenuEntries entries;
  for (;;) {
    drawStatisticsMenu(entries);
    int entry = runMenu(entries, kEntryBack, kEntryCurves, false);
    if (entry == kEntryBack) plat::endProgram(0);
    if (entry == kEntryChooseFile)
      chooseProtocol();
    else if (entry >= kEntryCurves && entry <= kEntrySingleStatistics)
      chooseAndRun(entry);
    else if (entry == kEntryOverallStatistics)
      showOverall();
  }
}
