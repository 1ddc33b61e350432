// The protocol file of a race (*.pro): settings block, one run record per timed run, and
// buff.dat, the note of the race in progress. Every program of the suite reads and writes
// these files through this one unit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/textfile.h"
#include "platform/text/text.h"

// A time of day or a duration in hundredths of a second.
using TimeHundredths = int32_t;
// Run time in hundredths at which a lap was counted; negated when a light-barrier contact
// gave the passing time.
using LapEntry = int32_t;

inline constexpr int kMaxDrivers = 100;
inline constexpr int kMaxGroups = 20;
inline constexpr int kMaxLapsPerRun = 100;
inline constexpr int kMaxRunNumber = 99;
inline constexpr int kDriverFieldCount = 12;
inline constexpr int kSettingCount = 11;
inline constexpr int kMaxStartNumber = 50;

inline constexpr const char* kHeaderGroupRace = "PROTOKOLL2_94";
inline constexpr const char* kHeaderOefmav = "PROTOKOLL2OEFMAV";
inline constexpr const char* kHeaderFreeRace = "PROTOKOLL2FREI";
inline constexpr const char* kSettingsEndMarker = "# 0#";
inline constexpr const char* kSettingsEndLine = "ENDE DER EINSTELLUNGEN";
inline constexpr const char* kCurrentProtocolNoteName = "buff.dat";

enum class RaceMode : uint8_t {
  Unknown = 0,
  Group = 1,   // heats in groups, then one final per group
  Oefmav = 2,  // read only; loaded by the rules of the group race
  Free = 3,    // any number of runs, drivers chosen anew for each
};

// The mode a first line names; Unknown for any other line.
RaceMode raceModeOfHeader(std::string_view firstLine);

// The eleven settings of a race, each the text as typed (at most 79 characters).
// A free race holds only settings 6 to 11; 1 to 5 stay empty.
struct RaceSettings {
  Text groupCount;      // 1
  Text heatsPerGroup;   // 2
  Text heatMinutes;     // 3
  Text heatsDropped;    // 4
  Text finalMinutes;    // 5
  Text eventTitle;      // 6
  Text trackLength;     // 7
  Text lightBarrier;    // 8
  Text trafficLight;    // 9
  Text digitalDisplay;  // 10
  Text preRunMinutes;   // 11
};

// Setting number 1..11 (anything else gives a scratch text that is never stored).
Text& settingText(RaceSettings& settings, int number);
const Text& settingText(const RaceSettings& settings, int number);
// Yes when the first character is the capital J.
bool settingIsYes(std::string_view text);
// The whole number a setting or start-number text holds; 0 when it holds none.
int wholeNumberOf(std::string_view text);

// A driver as the protocol holds him: the twelve fields of the driver record in order
// (start number, first name, surname, postcode, address, club, crystal 1..3, car, motor,
// remark).
using DriverFields = std::array<Text, kDriverFieldCount>;
inline constexpr int kFieldStartNumber = 0;
inline constexpr int kFieldFirstName = 1;
inline constexpr int kFieldLastName = 2;

// The settings block of either kind of race.
struct ProtocolHeader {
  RaceMode mode = RaceMode::Unknown;
  RaceSettings settings;
  uint8_t driverCount = 0;  // N
  // Group race: the repeated text of groupCount and the sizes of groups 1..groupCount.
  Text groupCountLine;
  uint8_t groupCount = 0;
  std::array<uint8_t, kMaxGroups> groupSizes{};
  // In file order: group race group 1 position 1, 2, ..., then group 2 ...; free race 1..N.
  std::array<DriverFields, kMaxDrivers> drivers;
};

// One driver of a run record.
struct RunDriverResult {
  Text identityLine;  // start number "," surname "," first name
  uint8_t laps = 0;
  uint8_t penaltyLaps = 0;
  std::array<LapEntry, kMaxLapsPerRun> lapEntries{};
};

// The record appended after each run.
struct RunRecord {
  uint8_t driverCount = 0;
  Text dateText;                 // "DD.MM.YYYY"
  TimeHundredths startTime = 0;  // time of day of the start
  std::array<RunDriverResult, kMaxDrivers> drivers;
  uint8_t runNumber = 0;  // from the RunMarker
  // Mode 1 "ENDE DES n LAUFS", mode 3 run title "@" minutes; mode 2 has none (empty).
  Text closingLine;
};

// "Anzahl der Fahrer : " + n and the other fixed texts of a record.
Text driverCountLine(int driverCount);
Text startTimeLine(std::string_view dateText, TimeHundredths startTime);
Text driverEndLine(int position);                  // "Ende Fahrer i"
Text groupDriverEndLine(int position, int group);  // "Ende Fahrer k Gruppe g"
// "#", the run number right-aligned in two places, "#".
Text runMarker(int runNumber);
Text groupRaceClosingLine(int runNumber);                                 // "ENDE DES n LAUFS"
Text freeRaceClosingLine(std::string_view runTitle, int32_t runMinutes);  // title "@" minutes

// When characters 1 and 4 are "#", the number of characters 2 and 3 (a leading blank
// allowed); otherwise 99.
int parseRunMarker(std::string_view line);

// Run number n of a group race with G groups and H heats each.
struct RunDecode {
  bool isFinal = false;
  int group = 0;  // heat: group p; final: the number of the final (1..G)
  int heat = 0;   // heat number q (1 for a final within a complete race)
  Text title;     // " 2 Vorlauf, Gruppe B" or "FINALE Gruppe A"
};
// G below 1 counts as 1, so a damaged setting can never divide by zero.
RunDecode decodeRunNumber(int runNumber, int groupCount, int heatsPerGroup);
// The letter of group p (1 is A).
char groupLetter(int group);

// Hundredths since midnight and back.
TimeHundredths composeHundredths(int hours, int minutes, int seconds, int hundredths);
void splitHundredths(TimeHundredths t, int& hours, int& minutes, int& seconds, int& hundredths);

// ---- Reading -------------------------------------------------------------------------
// A reader walks the file by its structure and refuses, with a German message and without
// touching anything, a file cut short, counts that do not match the lines that follow,
// start numbers outside 1..50, more than 20 groups, more than 100 drivers or more than 100
// laps of one driver in a run. A failure of the device itself ends the program with
// run-time error 100, as every file operation of the suite does.

enum class ProtocolStatus : uint8_t {
  Ok,
  EndOfFile,     // readRunRecord: no further record
  OpenFailed,    // dosError tells why
  NotAProtocol,  // first line none of the three headers
  Damaged,       // message tells where
};

struct ProtocolReader {
  plat::TextInput in;
  RaceMode mode = RaceMode::Unknown;
  int lineNumber = 0;  // of the last line read
  int dosError = 0;
  Text message;  // German, for the error box, when Damaged or NotAProtocol
  bool havePending = false;
  std::string pending;  // one line of look-ahead
};

// Opens the file and reads line 1 (sets mode).
ProtocolStatus openProtocol(ProtocolReader& reader, const std::string& path);
// Reads the settings block up to "ENDE DER EINSTELLUNGEN". Call right after openProtocol.
ProtocolStatus readProtocolHeader(ProtocolReader& reader, ProtocolHeader& header);
// Reads the next run record; EndOfFile when the file ends where a record could begin.
ProtocolStatus readRunRecord(ProtocolReader& reader, RunRecord& record);
void closeProtocol(ProtocolReader& reader);

// The message for a refused file (also for NotAProtocol and OpenFailed).
Text protocolStatusMessage(const ProtocolReader& reader, ProtocolStatus status);

// The number of the last recorded run as the penultimate line of the file tells it
// (parseRunMarker of that line; 99 when the file has fewer than two lines).
// Returns 0, or the DOS error code when the file cannot be opened.
int readLastRunNumber(const std::string& path, int& lastRun);

// Opens the file and reads the settings block and every record; the reader is closed after.
// Ok when the file reads without refusal; records counts the run records and lastRun is the
// run number of the last one (0 when there is none). The reader keeps dosError and the
// message of a refusal.
ProtocolStatus readProtocolFile(ProtocolReader& reader, const std::string& path,
                                ProtocolHeader& header, int& records, int& lastRun);

// Whole-file check: header and every record. Ok when the file reads without refusal;
// records counts the run records.
ProtocolStatus checkProtocolFile(const std::string& path, int& records, Text& message);

// ---- Writing -------------------------------------------------------------------------
// All writers go through a temporary file in the same directory, flushed to disk and
// renamed over the old file: an interruption at any moment leaves the old or the new file
// whole. They return 0, or a run-time error number (101 when a write failed; the DOS code
// when the file cannot be created); the caller ends the program with it where it must.

// Settings block of a group race: settings 1..11, N, groupCount again, the group sizes,
// the drivers group by group with their end lines, "# 0#", "ENDE DER EINSTELLUNGEN".
// header.drivers hold the drivers in group order (group 1 position 1 first).
int writeGroupHeader(const std::string& path, const ProtocolHeader& header);
// Settings block of a free race: settings 6..11, N, drivers 1..N with their end lines.
int writeFreeHeader(const std::string& path, const ProtocolHeader& header);

// Appends the record: the protocol as it is goes to buff.dat (notePath), then the protocol
// with the record appended replaces the old one. Returns 0; 2, 3 or 5 when the protocol cannot
// be read or buff.dat cannot be created (nothing recorded, no change); 100 for a read
// failure; 101 when a write failed (the old protocol stays whole).
int writeRunRecord(const std::string& path, const RunRecord& record, RaceMode mode,
                   const std::string& notePath = kCurrentProtocolNoteName);

// Keeps a run that could not be recorded in a file of its own at rescuePath, which must not
// exist yet: the protocol as it stands with the record appended (a protocol to go on with),
// or, when that cannot be written or the protocol not read, the record's lines alone.
// Returns 0, or the run-time error number of the last failure.
int writeRescueFile(const std::string& protocolPath, const RunRecord& record, RaceMode mode,
                    const std::string& rescuePath);

// ---- buff.dat ------------------------------------------------------------------------
// CurrentProtocolNote: one line, the protocol name exactly as zeitnahm opened it. A note
// stored as BUFF.DAT (or in any other letter case) is read and written as that file.
// Returns 0 or a run-time error number.
int writeCurrentProtocolNote(const std::string& protocolName,
                             const std::string& notePath = kCurrentProtocolNoteName);
// Line 1 of buff.dat (at most 79 characters), as the folder stores that name (a protocol
// named in other letter case stands in, see storedName). Returns 0, the DOS error code when
// it cannot be opened, or 100 when it is empty.
int readCurrentProtocolNote(Text& protocolName,
                            const std::string& notePath = kCurrentProtocolNoteName);
