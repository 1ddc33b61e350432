// The standings of a group race's heats as the final groups are formed from them: each
// driver's worst heats struck, the drivers ranked. finale ranks all heats with them, statistk
// the heats recorded so far.
#pragma once

#include <algorithm>
#include <cstdint>

#include "finalsfile.h"
#include "ranking.h"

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

// A standing as the order of standings compares it.
Standing standingOf(const FinalsStanding& standing);

// Orders rows[0..count) worst first by the suite's order of standings: fewer net laps lower;
// with equal net laps the larger time total lower. standingOfRow gives a row's standing.
template <class Row, class StandingOfRow>
void rankStandingRows(Row* rows, int count, StandingOfRow standingOfRow) {
  std::stable_sort(rows, rows + count, [&](const Row& a, const Row& b) {
    return ranksAbove(standingOf(standingOfRow(b)), standingOf(standingOfRow(a)));
  });
}

void rankStandings(FinalsStanding* standings, int count);
