// Blank lines after the last record end a protocol for the statistics, as a trailing Ctrl+Z
// ends any text file: a protocol that an editor left a line longer still shows all its runs.
#pragma once

#include <string>

#include "racefiles/results.h"

struct ProtocolExtent {
  int contentLines = 0;  // lines up to the last one that is not blank
  int lastRun = 99;      // parseRunMarker of the line before that one; 99 when it is none
};
// Reads the file once. Returns 0, or the DOS error code when it cannot be read.
int scanProtocolExtent(const std::string& path, ProtocolExtent& extent);

// readRunRecord, where a record that would begin after the last line that is not blank is
// the end of the file.
ProtocolStatus readRunRecordWithin(ProtocolReader& reader, RunRecord& record,
                                   const ProtocolExtent& extent);

// What names the runs (mode, groups and heats, event title, last run, free-race titles),
// read through every record. False with the message for a protocol that cannot be read or
// whose records are damaged.
bool loadStatisticsOverview(const std::string& path, RaceOverview& race, Text& message);
