// The run lists: one menu entry per recorded run, page by page when the runs do not fit.
#pragma once

#include "textui/menu.h"

// Returns the chosen run 1..count, count + 1 for "ALLE" (only with withAll), 0 for
// "Zurueck" and Esc.
int chooseGroupRun(int count, bool withAll);
// Returns the chosen run 1..count, 0 for "ZURUECK" and Esc.
int chooseFreeRun(int count);

// Runs a list shows on one page when they do not all fit the screen.
inline constexpr int kRunsPerPage = 12;

// One page of a run list: the menu entries and the value each stands for.
struct RunListPage {
  MenuEntries entries;
  std::array<int, kMaxMenuEntries + 1> values{};
  int count = 0;
  int frameBottom = 0;
  int frameRight = 48;
};
// Values of the entries that turn the page.
inline constexpr int kNextPage = -1;
inline constexpr int kPreviousPage = -2;

// The page that begins with run firstRun (1 when the whole list fits).
void buildGroupRunPage(int count, bool withAll, int firstRun, RunListPage& page);
void buildFreeRunPage(int count, int firstRun, RunListPage& page);
