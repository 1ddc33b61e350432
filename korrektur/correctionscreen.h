// The race official's correction screen: the laps of every driver of one run, with keys to
// delete a lap, add one at a typed run time, move one to another driver and change the
// penalty laps. The counts, end times and places follow each change at once. The screen
// edits a record in memory; the caller saves it (ergebnis into the protocol, zeitnahm with
// the run it is about to record).
#pragma once

#include <string>
#include <vector>

#include "racefiles/correction.h"
#include "racefiles/protocolfile.h"

struct CorrectionScreenSetup {
  Text eventTitle;
  Text runTitle;
  // A lap added later than this lies outside the run (see runEndOf).
  TimeHundredths runEnd = 0;
  // Laps shorter than this are marked as the double presses they usually are; 0: off. The
  // official can change it on the screen (M), which keeps it in korrektur.cfg.
  TimeHundredths minimumLapTime = 0;
};

enum class CorrectionExit : uint8_t {
  Keep,     // F10: the changes are to be kept (saved by the caller)
  Discard,  // Esc: every change of this visit undone, the record as it came
};

// Shows the screen over whatever is there and gives it back when it ends. changes receives
// every change made (in order); after Discard the record is restored and changes holds what
// it held before the visit.
CorrectionExit runCorrectionScreen(RunRecord& record, std::vector<CorrectionChange>& changes,
                                   CorrectionScreenSetup& setup);

// A run time typed by the official: "m:ss,hh", "m:ss.hh", "h:mm:ss:hh", "ss,hh" or whole
// seconds. -1 for anything else.
TimeHundredths parseTypedRunTime(std::string_view text);

// The place of each driver position 1..n (index 0 unused) by the order of a run's list.
std::array<int, kMaxDrivers + 1> placesOf(const RunRecord& record);
