// The one order of standings in the suite: the run screen, the final groups and the result
// lists all rank drivers by it.
#pragma once

#include <cstdint>

// A driver's standing: net laps (laps minus penalty laps, may be negative), the time that
// breaks a tie (end time of a run, or time total over the kept heats) and the start number
// as the last, stable tie-breaker.
struct Standing {
  int netLaps = 0;
  int32_t timeHundredths = 0;
  int startNumber = 0;
};

// True when a ranks above b: more net laps first; with equal net laps the smaller time
// first; with both equal the lower start number first.
inline bool ranksAbove(const Standing& a, const Standing& b) {
  if (a.netLaps != b.netLaps) return a.netLaps > b.netLaps;
  if (a.timeHundredths != b.timeHundredths) return a.timeHundredths < b.timeHundredths;
  return a.startNumber < b.startNumber;
}
