// Corrections of a recorded run: laps deleted, added at a typed run time, moved to another
// driver of the run, penalty laps changed. The protocol is rewritten in place through the
// suite's atomic replace: only the bytes of that run's record change, every other byte and the
// order of the runs stay. Every saved correction is appended to the correction log beside the
// protocol, from which the run's original record can always be rebuilt.
//
// The correction log: the protocol's name with the extension ".kor" (rennen.pro gives
// rennen.kor, the extension replaced as for the journal). Text in code page 437, CR LF,
// appended only. One save of corrections to a run is one batch:
//   <date> <time> Lauf <n> Korrektur <id> Beginn <count> <before> <after>
//   <date> <time> Lauf <n> Korrektur <id> Fahrer <i> <change> : <identity line>   (count lines)
//   <date> <time> Lauf <n> Korrektur <id> gespeichert         (or: nicht gespeichert)
// date DD.MM.YYYY, time HH:MM:SS; id counts the batches of the log from 1; before and after
// are 8 hex digits, the CRC-32 of the record's bytes before and after the batch; a change is
//   Runde <k> gelöscht <entry>                       lap k (1-based) with this LapEntry removed
//   Runde <k> neu <entry>                            a lap added, now lap k
//   Runde <k> verschoben <entry> zu Fahrer <j> Runde <m>   lap k moved, now lap m of driver j
//   Abzug <old> auf <new>                            penalty laps changed
// The batch with its changes is written with one write() and synced before the protocol is
// replaced; the mark after it says whether the replace happened. A program killed in between
// leaves a batch without a mark: the record's fingerprint then tells which state the protocol
// holds (after: the replace happened), and the next save writes the missing mark first. So
// the log is consistent with the protocol after a kill at any moment.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocolfile.h"
#include "racemodel.h"

inline constexpr int kMaxCorrectionsPerSave = 1000;

enum class CorrectionKind : uint8_t { LapDeleted, LapAdded, LapMoved, PenaltyChanged };

// One change, with all it takes to undo it.
struct CorrectionChange {
  CorrectionKind kind = CorrectionKind::LapDeleted;
  uint8_t driver = 0;    // position 1..n in the record
  uint8_t lap = 0;       // deleted: its number before; added: its number after; moved: before
  uint8_t toDriver = 0;  // moved: the driver it went to
  uint8_t toLap = 0;     // moved: its number there
  LapEntry entry = 0;    // the lap's entry (deleted, added, moved)
  uint8_t oldPenalty = 0, newPenalty = 0;
};

// The run time of a lap entry (its magnitude).
TimeHundredths lapRunTime(LapEntry entry);
// The end of a run: its duration or its last counted lap, whichever is later. A lap added
// later than this lies outside the run.
TimeHundredths runEndOf(const RunRecord& record, TimeHundredths durationHundredths);
// The duration of recorded run in hundredths: group race from heatMinutes or finalMinutes
// (by the run number), free race the minutes after the "@" of the closing line; 0 when unknown.
TimeHundredths runDurationOf(const RunRecord& record, RaceMode mode, const RaceSettings& settings);

// ---- Operations on a record in memory ----------------------------------------------------
// Each returns "" and the change when it is done, or the German reason of the refusal (the
// record is then unchanged). Drivers and laps are 1-based.
std::string deleteLap(RunRecord& record, int driver, int lap, CorrectionChange& change);
// A lap at run time runTime (hundredths, a key time: stored positive) after lap afterLap of the
// driver (0: before the first). Refused outside 1..runEnd, before lap afterLap, after lap
// afterLap + 1, and for a driver with 100 laps.
std::string addLap(RunRecord& record, int driver, int afterLap, TimeHundredths runTime,
                   TimeHundredths runEnd, CorrectionChange& change);
// Lap k of driver to toDriver, where it takes its place by its run time (after laps of the
// same time). Refused for the same driver and for a driver with 100 laps.
std::string moveLap(RunRecord& record, int driver, int lap, int toDriver, CorrectionChange& change);
std::string changePenalty(RunRecord& record, int driver, int penaltyLaps, CorrectionChange& change);
// Undoes a change made to this record (the last one first), or makes it again after it was
// undone. False when it does not fit the record.
bool undoChange(RunRecord& record, const CorrectionChange& change);
bool redoChange(RunRecord& record, const CorrectionChange& change);
// Marks the laps of the driver whose lap time (difference of run times, the first from 0) is
// shorter than minimum; minimum 0 marks none. Returns how many are marked.
int markShortLaps(const RunRecord& record, int driver, TimeHundredths minimum,
                  std::array<bool, kMaxLapsPerRun>& marked);

// A run slot as a corrected driver leaves it, for a run screen that follows the corrections:
// laps, entries and penalty from the record; previous passage start + the run time of the last
// lap; total time that run time (the magnitude of the last entry, the end time the result lists
// rank by); last and best lap from the differences of the run times, a lap of no length no
// best lap, as the timing run counts them.
void slotFromRecord(const RunDriverResult& driver, TimeHundredths startTime, RunSlot& slot);

// ---- A recorded run and its file -----------------------------------------------------------
// The run as the protocol holds it, with the bytes around it, and the corrections made since
// it was loaded or last saved.
struct RecordedRun {
  std::string protocolPath;
  RaceMode mode = RaceMode::Unknown;
  RaceSettings settings;
  std::string before, recordBytes, after;  // the file: bytes before, of and after the record
  RunRecord stored;                        // as the file holds it (texts whole)
  RunRecord current;                       // with the corrections
  std::vector<CorrectionChange> changes;   // made to stored, in order
  // Within recordBytes: the end of the two opening lines, where each driver's lines begin and
  // end, and the beginning of the closing lines.
  std::size_t headEnd = 0, tailBegin = 0;
  std::array<std::size_t, kMaxDrivers> driverBegin{}, driverEnd{};
};

// Reads the protocol whole (refused, with the reader's German message, when it does not read
// whole) and takes the record of that run number. Returns "" or the reason.
std::string loadRecordedRun(const std::string& protocolPath, int runNumber, RecordedRun& run);

// The record's bytes as the file would hold them with the corrections: a driver whose laps
// and penalty did not change keeps his lines byte for byte.
std::string renderRecord(const RecordedRun& run, const RunRecord& record);

// Date and time of a log line.
struct CorrectionStamp {
  std::string date;  // DD.MM.YYYY
  std::string time;  // HH:MM:SS
};
CorrectionStamp correctionStampNow();

std::string correctionLogPathOf(const std::string& protocolName);

// Saves the changes of run.current: the log's open batch (of a program killed) marked first,
// the batch logged and synced, the protocol replaced, the mark written. On success stored
// becomes current and changes empties. Refused, with nothing changed, when the record on disk
// is no longer the one loaded or the log cannot be written; when the replace fails the log says
// "nicht gespeichert" and the changes stay in memory for another try. Returns "" or the reason.
std::string saveCorrections(RecordedRun& run, const CorrectionStamp& stamp);

// The run's record as it was before any logged correction: the current protocol's record with
// the log's batches of that run undone, last first. The log must fit the protocol (the
// fingerprints chain up to the record as it stands). Returns "" and the record and its bytes,
// or the reason.
std::string rebuildOriginalRecord(const RecordedRun& run, const std::string& logPath,
                                  RunRecord& original, std::string& originalBytes);

// The record's lines exactly as the protocol writer appends them.
std::string recordText(const RunRecord& record, RaceMode mode);

// A run corrected before it is first recorded (zeitnahm's correction screen, before the
// penalty entry): the batch is logged against the record as timed (corrected with the
// changes undone) before the corrected record is appended; after appending, mark it with
// whether the record was appended. batchId is 0 when there was nothing to log. Return "" or
// the reason.
std::string logNewRunCorrections(const std::string& protocolPath, RaceMode mode,
                                 const RunRecord& corrected,
                                 const std::vector<CorrectionChange>& changes,
                                 const CorrectionStamp& stamp, int& batchId);
std::string markNewRunCorrections(const std::string& protocolPath, int runNumber, int batchId,
                                  bool recorded, const CorrectionStamp& stamp);

// The runs of the protocol whose record a logged correction reached (saved, or left without
// its mark by a killed program while the record shows it): index 1..99. A log that cannot be
// read marks none.
std::array<bool, kMaxRunNumber + 1> correctedRunsOf(const std::string& protocolPath);

// For tests: called with 1..5 before each step of a save (1 log batch written, 2 log synced,
// 3 protocol replaced, 4 mark written, 5 mark synced); nullptr for none.
void setCorrectionStepHook(void (*hook)(int step));
