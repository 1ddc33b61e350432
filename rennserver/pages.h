// Everything the server sends, made from the race picture: the live page, the big-screen
// board, the two JSON documents, the lines of the event stream and the page script.
#pragma once

#include "platform/cp437.h"

#include <string>
#include <string_view>

#include "query.h"
#include "racestate.h"

namespace rennserver {

// "nowTimeOfDay" gives the time left of the run in progress.
std::string livePage(const RaceState& state, const RequestTarget& target, TimeHundredths now);
std::string tvPage(const RaceState& state, const RequestTarget& target, TimeHundredths now);
std::string runJson(const RaceState& state, TimeHundredths now);
std::string resultsJson(const RaceState& state, const RequestTarget& target);
// The page for a path the server does not have.
std::string notFoundPage();

// One message of the event stream ("event: runde\ndata: {...}\n\n") for an event of the run.
std::string eventMessage(const LiveRun& live, const LiveEvent& event, unsigned long id);
// The stream's message when something else changed (a run recorded, a new race).
std::string changeMessage(unsigned long id);

// The page script: reloads the page's body on every event, counts the time left down.
extern const std::string_view kPageScript;

// A text of the suite (CP437) as a JSON string in UTF-8; HTML text is plat::htmlText.
using plat::htmlText;
std::string jsonString(std::string_view cp437);
// A lap or run time as "12,34" or "1:02,50"; a time of day "09:05:07".
std::string lapTimeText(TimeHundredths t);
std::string clockText(TimeHundredths timeOfDay);

// Run time now of a run started at startTime (time of day), across midnight.
TimeHundredths runTimeAt(TimeHundredths startTime, TimeHundredths now);
// Time left of the run in progress, 0 once it is up.
TimeHundredths timeLeft(const LiveRun& live, TimeHundredths now);

}  // namespace rennserver
