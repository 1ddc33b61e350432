// The charts of a loaded run on the graphics screen.
#pragma once

// What a stepping chart's panel answered: back to the menu, the run before, the run after.
enum ChartAnswer : int { kChartLeave = 0, kChartPrevious = 1, kChartNext = 2 };

// Lap curves: laps over run time, one curve per driver.
int drawLapCurves(int r);
// The lap curves of the loaded run drawn on the open, cleared screen (no panel).
void drawLapCurvesPicture(int r);
// Mean lap time per driver with the slowest and the fastest lap.
int drawMeanTimes(int r);

// The bar chart's place in a series of all runs: the screen stays open between its runs.
struct BarSeries {
  bool graphicsOpen = false;  // an earlier run of the series opened the screen
  bool lastRun = true;        // this run ends the series: wait for Enter, then close
};
// Laps per driver, of one run or (in allRunsMode) laid over the runs before.
void drawBarChart(int r, BarSeries& series);

// The standings of the race so far as a table with bars; ends with Enter.
void showStandings();
