#include "standings.h"

#include <algorithm>

void strikeWorstHeats(HeatScore* heats, int count, int dropped, FinalsStanding& standing) {
  std::stable_sort(heats, heats + count, [](const HeatScore& a, const HeatScore& b) {
    return a.net != b.net ? a.net < b.net : a.end > b.end;
  });
  for (int j = 0; j < dropped && j < count; ++j) {
    standing.lapsTotal -= heats[j].net;
    standing.timeTotal -= heats[j].end;
  }
}

int netTotal(const FinalsStanding& standing) { return standing.lapsTotal - standing.penaltyTotal; }

void rankStandings(FinalsStanding* standings, int count) {
  rankStandingRows(standings, count,
                   [](const FinalsStanding& s) -> const FinalsStanding& { return s; });
}
