// The overview of a protocol for the statistics: what names its runs.
#pragma once

#include <string>

#include "racefiles/results.h"

// What names the runs (mode, groups and heats, event title, last run, free-race titles),
// read through every record. False with the message for a protocol that cannot be read or
// whose records are damaged.
bool loadStatisticsOverview(const std::string& path, RaceOverview& race, Text& message);
