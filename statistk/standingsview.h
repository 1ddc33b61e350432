// The texts of the standings: the table's cells and its spreadsheet lines.
#pragma once

#include <string>
#include <vector>

#include "standings.h"

// The driver's name as the lists show it: surname and first name.
Text standingName(const StandingRow& row);
// "B 2": his heat group's letter and his place in it.
Text groupText(const StandingRow& row);
// "3-1": heats driven and heats struck.
Text heatsText(const StandingRow& row);
// A time total as minutes, seconds and hundredths: 179513 gives "29:55.13".
Text totalTimeText(int64_t hundredths);
// "nach 3 von 6 Vorläufen", or that no heat has been driven yet.
Text standingsSubtitle(const RaceStandings& standings);
// The table for spreadsheets: UTF-8 (with its byte-order mark at the head of the first
// line), ";" between fields, quotes where a field needs them, times in seconds with a
// decimal comma; one line per driver, best first.
std::vector<std::string> standingsTableLines(const RaceStandings& standings);
