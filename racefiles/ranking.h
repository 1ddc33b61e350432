// The one order of standings in the suite: more net laps rank higher; with equal net laps
// the smaller time ranks higher. The run screen and the result lists order a run's rows by
// rankByExchange; the final groups rank worst first by the same two passes (finale).
#pragma once

#include <utility>

// Orders rows[0..count) best first by the two exchange passes of a run list: by net laps,
// then each stretch of equal net laps by time. Rows equal in both stay where the exchanges
// leave them, so the run screen and the printed list place them alike.
template <class Row, class NetOf, class TimeOf>
void rankByExchange(Row* rows, int count, NetOf netOf, TimeOf timeOf) {
  for (int i = 0; i < count - 1; ++i)
    for (int j = count - 1; j > i; --j)
      if (netOf(rows[j]) > netOf(rows[i])) std::swap(rows[i], rows[j]);
  for (int i = 0; i < count - 1; ++i) {
    int last = i;
    while (last + 1 < count && netOf(rows[last + 1]) == netOf(rows[i])) ++last;
    for (int p = i; p < last; ++p)
      for (int q = last; q > p; --q)
        if (timeOf(rows[q]) < timeOf(rows[p])) std::swap(rows[p], rows[q]);
  }
}
