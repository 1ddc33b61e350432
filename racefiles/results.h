// Results of a race: one run read from the protocol and ranked, the final result of a group
// race formed from its finals, and the names of the runs. The results lists and the
// statistics both work on these records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocolfile.h"

// Rows of one sheet: every driver a run or a race can hold.
inline constexpr int kMaxResultRows = kMaxDrivers;
// Longest date text, event title and free-race run title the lists keep.
inline constexpr std::size_t kMaxResultText = 50;
// Longest name kept for the final result.
inline constexpr std::size_t kMaxFinalResultName = 60;

// One driver of a run (or of the final result).
struct ResultRow {
  int16_t startNumber = 0;
  Text displayName;  // " Surname Firstname": the identity line from its first "," on
  uint16_t laps = 0;
  uint16_t penaltyLaps = 0;
  TimeHundredths endTime = 0;  // run time of the last lap, 0 without laps
  // Run time at which each lap was counted (magnitudes); not kept for the final result.
  std::array<TimeHundredths, kMaxLapsPerRun> lapEntries{};
  // Set for a lap timed by a light-barrier contact (stored negated in the protocol).
  std::array<bool, kMaxLapsPerRun> confirmed{};
};

// One loaded run or the final result, rows in ranking order.
struct ResultSheet {
  int runNumber = 0;             // 0 for the final result
  Text dateText;                 // " DD.MM.YYYY": after the first ":" of "Startzeit" up to ","
  TimeHundredths startTime = 0;  // time of day of the start
  Text startTimeText;            // "HH:MM:SS"
  int rowCount = 0;
  std::array<ResultRow, kMaxResultRows> rows;
};

// What names the runs of a race: mode, groups and heats, event title, the last run and the
// free-race run titles.
struct RaceOverview {
  RaceMode mode = RaceMode::Unknown;
  int groupCount = 0;     // G (group race)
  int heatsPerGroup = 0;  // H (group race)
  Text eventTitle;        // at most 50 characters
  int lastRun = 0;        // number of the last recorded run, 0 before the first
  // Free race: run title r (the closing line before "@", at most 50 characters) at index r.
  std::array<Text, kMaxRunNumber + 1> freeRunTitles;
};

enum class ResultStatus : uint8_t {
  Ok,
  OpenFailed,        // dosError of the load tells why
  NotAProtocol,      // first line none of the three headers
  Damaged,           // the protocol reader refused the file
  RunMissing,        // no record follows the marker of the run before
  NotGroupRace,      // final result asked of another kind of race
  FinalsIncomplete,  // final result asked before every final is recorded
};

// The outcome of a load: the status, the DOS error when the file cannot be opened, and a
// German message for every status but Ok.
struct ResultLoad {
  ResultStatus status = ResultStatus::Ok;
  int dosError = 0;
  Text message;
};

// Laps minus penalty laps; negative when the penalty exceeds the laps.
int netLaps(const ResultRow& row);
// Run time of a lap entry whatever its sign (negative: light-barrier lap).
TimeHundredths lapEntryMagnitude(LapEntry entry);
// Magnitude of the last lap entry, 0 without laps.
TimeHundredths endTime(const RunDriverResult& driver);
// The identity line "7,Meier,Hans": start number 7 (parseInteger of the text before the
// first ","), display name " Meier Hans" (from the first "," on, every "," a blank; empty
// when there is no ",").
int16_t startNumberOf(std::string_view identityLine);
Text displayName(std::string_view identityLine);
// Time of lap l (1-based): its entry minus the one before, the first measured from 0.
TimeHundredths lapTime(const ResultRow& row, int lap);

// Orders rows 1..rowCount: most net laps first, then the earlier end time; rows equal in
// both keep the order the exchange passes leave them in.
void rankRows(ResultSheet& sheet);

// The rows of one run record as loadRun gives them: date, start time, one row per driver
// with lap entries and marks; runNumber from the record; ranked.
void sheetFromRecord(const RunRecord& record, ResultSheet& sheet);

// Run r of the protocol: the record that follows the marker of run r - 1 ("# 0#" for run
// 1), ranked. A missing marker or a damaged record before it is refused with a message.
ResultLoad loadRun(const std::string& path, int runNumber, ResultSheet& sheet);
// The final result of a group race: every driver of every final, ranked together by the
// net laps and end time of the final he drove. Refused unless every final is recorded.
ResultLoad loadFinalResult(const std::string& path, ResultSheet& sheet);
// Mode, settings, last run and free-race titles of the protocol, read through every record
// (a damaged record is refused).
ResultLoad loadRaceOverview(const std::string& path, RaceOverview& race);

// The title of run r: "1 Vorlauf, Gruppe A" for a heat (the heat number without a leading
// blank), "B - FINALE" for a final, the run's own title in a free race.
Text runTitle(const RaceOverview& race, int runNumber);
