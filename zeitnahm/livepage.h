// The live results page beside the protocol (RENNEN.pro -> RENNEN.html): a self-contained
// HTML page that a browser on a second screen reloads by itself. During a run it shows the
// run as the run screen does; between runs the last run's standings and, once the finals
// are run, the final result. It is a derived file: one that cannot be written is reported
// once on row 25 and never stops a run.
#pragma once

#include <cstdint>
#include <string>

#include "racefiles/protocolfile.h"

struct LivePageState {
  std::string protocolPath;
  std::string path;              // empty: no page
  bool failureReported = false;  // row 25 told of a failed write
  int64_t lastWriteMicros = -1;  // monotonic time of the last page of the running run
  bool lapPending = false;       // a lap came since that page
};

struct TimingProgram;

// The page's name: the protocol's name with its extension replaced by ".html".
std::string livePageName(const std::string& protocolName);
// Sets the page up for this protocol; ZV_LIVEPAGE=0 turns it off (on by default).
void openLivePage(LivePageState& page, const std::string& protocolName);

// The page of the running run, written at once (at the start).
void writeRunningPage(TimingProgram& p);
// During the countdown: the coming run, its drivers and the time to its start.
void writeCountdownPage(TimingProgram& p, TimeHundredths untilStart);
// A lap was counted: the page is written now, or within a second of the last one.
void noteLapForLivePage(TimingProgram& p);
// Written when the last page is 2 s old, or 1 s with a lap since.
void refreshRunningPage(TimingProgram& p, int64_t nowMicros);
// Between runs: the standings of the last recorded run and, once every final is recorded,
// the final result, both read from the protocol.
void writeResultsPage(LivePageState& page);
