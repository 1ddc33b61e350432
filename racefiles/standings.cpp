#include "standings.h"

#include <algorithm>
#include <climits>

namespace {

int startNumberOfLine(const Text& identityLine) {
  return wholeNumberOf(std::string_view(identityLine).substr(0, identityLine.find(',')));
}

}  // namespace

Standing standingOf(const FinalsStanding& s) {
  return Standing{netTotal(s), static_cast<int32_t>(std::min<int64_t>(s.timeTotal, INT32_MAX)),
                  startNumberOfLine(s.identityLine)};
}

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
