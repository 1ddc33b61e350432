// The statistics menu and the running of the chosen statistic over one run or all runs.
#pragma once

// Start, protocol choice and the menu until "Zurueck"; ends the program.
[[noreturn]] void runStatisticsProgram();

// The statistic of a menu entry (2 to 6) for run r: 1..count one run, count + 1 all runs.
void runStatistic(int entry, int r, int count);
