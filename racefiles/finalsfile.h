// The finals file (protocol name with the extension FIN): the ranking of a group race's
// heats, worst driver first, four lines per driver. finale writes it, zeitnahm takes the
// drivers of each final from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocolfile.h"

// One driver of the ranking: the four lines of the file.
struct FinalsStanding {
  Text identityLine;      // start number "," surname "," first name, as the heats hold it
  int lapsTotal = 0;      // laps of all heats less the net laps of the struck ones
  int penaltyTotal = 0;   // penalty laps of all heats
  int64_t timeTotal = 0;  // end times of the kept heats, hundredths
};

// The protocol name without its last three characters, then "FIN" (RENNEN.pro: RENNEN.FIN).
std::string finalsFileName(const std::string& protocolName);

// Writes standings[0..count-1] in that order, through a temporary file renamed over the old
// one. Returns 0, or the run-time error number (the DOS code when it cannot be created,
// 101 when a write failed; the old file then stays as it was).
int writeFinalsFile(const std::string& path, const FinalsStanding* standings, int count);

// The start numbers of the finalists of final p (1-based): the entries after the
// finalists of finals 1..p-1, where final g has groupSizes[g-1] of them; the start number is
// the text before the first "," of an entry's first line (the whole line when it has none).
// Returns 0, or the DOS error code when the file cannot be opened; complete is false when
// the file ends before the last finalist of final p.
int readFinalistNumbers(const std::string& path, const std::array<uint8_t, kMaxGroups>& groupSizes,
                        int p, std::array<int, kMaxDrivers>& numbers, bool& complete);
