// The standings of a group race's heats as the final groups are formed from them: each
// driver's worst heats struck, the drivers ranked. finale ranks all heats with them, statistk
// the heats recorded so far.
#pragma once

#include <cstdint>
#include <utility>

#include "finalsfile.h"

// One heat of one driver.
struct HeatScore {
  int net = 0;      // laps minus penalty laps
  int64_t end = 0;  // magnitude of the last lap entry, 0 without a lap
};

// Orders heats[0..count) worst first (the lower net; with equal nets the longer end time)
// and takes the first `dropped` of them off the standing's laps total and time total; the
// penalty total keeps every heat.
void strikeWorstHeats(HeatScore* heats, int count, int dropped, FinalsStanding& standing);

// The value a standing ranks by: laps total less penalty total (may be negative).
int netTotal(const FinalsStanding& standing);

// Orders rows[0..count) worst first by the two exchange passes of the suite: the net total
// ascending, then each run of equal net totals by time total descending. Rows equal in both
// stay where the exchanges leave them (in their order when nothing is exchanged).
// standingOfRow gives a row's standing.
template <class Row, class StandingOfRow>
void rankStandingRows(Row* rows, int count, StandingOfRow standingOfRow) {
  auto net = [&](int k) { return netTotal(standingOfRow(rows[k])); };
  auto time = [&](int k) { return standingOfRow(rows[k]).timeTotal; };
  for (int i = 0; i < count - 1; ++i)
    for (int j = i + 1; j < count; ++j)
      if (net(j) < net(i)) std::swap(rows[i], rows[j]);
  for (int i = 0; i < count - 1; ++i) {
    int last = i;
    while (last + 1 < count && net(last + 1) == net(i)) ++last;
    for (int p = i; p < last; ++p)
      for (int q = last; q > p; --q)
        if (time(q) > time(p)) std::swap(rows[p], rows[q]);
  }
}

// rankStandingRows over the standings themselves.
void rankStandings(FinalsStanding* standings, int count);
