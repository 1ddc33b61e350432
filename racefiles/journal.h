// The run journal: every event that decides the record of the run being timed, appended to a
// file beside the protocol the moment it happens. A program that dies (kill, crash, closed
// window) loses nothing that was counted; a power cut loses at most the last second. The next
// start reads the journal back, replays it into the run slots and goes on with the run.
//
// File: the protocol's name with the extension of its last component replaced by ".jnl",
// whatever the case of that extension (rennen.pro and RENNEN.PRO give rennen.jnl and
// RENNEN.jnl; the extension begins at the first "." after the component's first character,
// as everywhere in the suite). Text in code page 437, every line ended by CR LF, appended
// only, never rewritten.
//
// Every line is  <number> " " <keyword> [" " <fields>] " " <check>
//   number   the line's number, 1 for the first line;
//   check    8 capital hex digits: CRC-32 (the polynomial of zip files) of the bytes before
//            the blank in front of it, started from the check of the line before (0 before
//            line 1), so a line that is cut, changed, lost or taken from another journal
//            breaks the chain and the journal is read up to the line before it.
// Numbers are decimal with a minus sign when negative; a text is the rest of its line (CR
// and LF inside it are written as blanks, texts are cut to 400 bytes). Times are hundredths
// of a second: times of day as the timing run holds them (the start time plus the run
// time, past midnight beyond 8640000), run times from the start.
//
// Header, written with one write() when the journal is created (before the start):
//   1 ZVJOURNAL 1                      magic and format version
//   2 PROTOKOLL <name>                 the protocol's name as zeitnahm opened it
//   3 LAUF <run> <mode> <kind>         run number 1..99, RaceMode 1..3, V heat, F final,
//                                      L run of a free race
//   4 TITEL <title>                    the run's title as the run screen shows it
//   5 MINUTEN <minutes>                the run's duration
//   6 SCHRANKE J|N                     light barrier on or off
//   7 FAHRER <n>                       drivers of the run, 0..100
//   then n lines  SLOT <i> <identity>  driver position i = 1..n with the record's identity
//                                      line (start number "," surname "," first name)
// Events, one line each, written with one write() before the screen shows the event:
//   START <DD.MM.YYYY> <time>          the start: date and time of day
//   RUNDE <i> <k> <K|S|G> <entry> <passage> <total>
//                                      lap k (1..100) of position i: K by key time, S timed by
//                                      the oldest queued contact (which leaves the queue), G
//                                      stamped by a lap counter or control unit; entry the
//                                      LapEntry stored (positive key time, negative contact or
//                                      device time), passage its time of day, total the slot's
//                                      total time after it
//   KONTAKT <time> <S|L>               a contact queued: S the barrier, L Space (a copy)
//   VERWORFEN <time>                   the newest queued contact dropped (Backspace)
//   ABGELAUFEN <run time>              the run's time has run out
//   ENDE <run time>                    the run ended (Return confirmed)
//   ABZUG <i> <laps>                   penalty laps 0..255 of position i typed
//   ABBRUCH                            the run was aborted: there is nothing to recover
//
// A contact not queued because 20 are waiting is not written: it decides nothing. Laps may
// still follow ENDE until the first ABZUG (the key that ended the run can be a lap key).
// The reader accepts an event only where the timing run could have written it: START once and
// first, laps of positions 1..n numbered 1, 2, 3 ..., a contact lap only with a contact
// queued and at the oldest one's time, at most 20 queued contacts, penalties only after the
// end, nothing after ABBRUCH. So a replay of what it returns can never go wrong. A program
// killed while a line is written can leave that line half (the kernel may stop a write where
// it crosses a page of the file): the reader stops before it, reopenJournal cuts it off.
//
// Lifecycle in zeitnahm: before anything is timed, readJournalFile and
// checkJournalAgainstProtocol on the journal of the loaded protocol (a run taken back: replay,
// then reopenJournal); otherwise openJournal before the start; one journal* call per event;
// closeJournal when the run is recorded or aborted, then removeJournal. A journal the
// official does not want back is kept by keepJournalAsRescue.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocolfile.h"
#include "racemodel.h"

inline constexpr int kJournalVersion = 1;
inline constexpr int kJournalMaxQueuedContacts = 20;
// 100 drivers x 100 laps, 100 penalties, start, expiry, end and abort, and room for contacts
// queued and dropped; a journal with more events is read up to this many.
inline constexpr int kJournalMaxEvents = 32768;
// Longest line the reader takes, and the most of a file it reads.
inline constexpr std::size_t kJournalMaxLine = 512;
inline constexpr std::size_t kJournalMaxText = 400;
inline constexpr std::size_t kJournalMaxBytes = std::size_t{4} << 20;

// The kind of run in line 3.
inline constexpr char kJournalHeat = 'V';
inline constexpr char kJournalFinal = 'F';
inline constexpr char kJournalFreeRun = 'L';

struct JournalHeader {
  std::string protocolName;  // as opened
  uint8_t runNumber = 0;
  RaceMode mode = RaceMode::Unknown;
  char kind = kJournalHeat;
  std::string runTitle;
  int32_t runMinutes = 0;
  bool lightBarrier = false;
  uint8_t driverCount = 0;
  std::array<std::string, kMaxDrivers> identityLines;  // positions 1..driverCount
};

enum class JournalEventKind : uint8_t {
  Start,
  Lap,
  Contact,
  ContactDropped,
  Expiry,
  End,
  Penalty,
  Abort,
};

struct JournalEvent {
  JournalEventKind kind = JournalEventKind::Start;
  uint8_t position = 0;       // Lap, Penalty: driver position 1..n
  uint8_t lap = 0;            // Lap: its number 1..100
  bool contactTimed = false;  // Lap: S; Contact: L (a copy made with Space)
  int32_t value = 0;          // Start: start time; Lap: LapEntry; Contact, ContactDropped: time of
                              // day; Expiry, End: run time; Penalty: penalty laps
  int32_t passage = 0;        // Lap: time of day of the passage
  int32_t total = 0;          // Lap: total time after it
  bool deviceTimed = false;   // Lap: G, stamped by the track device
};

// What a journal holds. About 600 KB: keep it on the heap.
struct JournalContents {
  JournalHeader header;
  std::string dateText;  // of the START event ("" before it)
  int eventCount = 0;
  std::array<JournalEvent, kJournalMaxEvents> events;
  int wholeLines = 0;          // header lines included
  std::size_t wholeBytes = 0;  // length of the whole lines read
  uint32_t lastCheck = 0;      // check of the last whole line
};

enum class JournalStatus : uint8_t {
  Ok,           // read to its end, every line whole
  Cut,          // read up to its last whole event (reason tells the line where it stops)
  NotAJournal,  // line 1 is no journal line, or an unknown version
  Unreadable,   // the header is not whole, or the file cannot be read (reason tells why)
};

// The check of a line body, continued from the check of the line before (0 before line 1).
uint32_t journalCheck(std::string_view body, uint32_t before);

// A file beside the protocol: its name with the extension of the last component (from the
// first "." after the component's first character) replaced, as the folder stores that name
// (see plat::nameAsStored). journalPathOf is besideProtocol(name, ".jnl").
std::string besideProtocol(const std::string& protocolName, std::string_view extension);
std::string journalPathOf(const std::string& protocolName);

// ---- Reading (pure, bounded memory) ------------------------------------------------------
// Bytes in, header and events out. reason is a German text for a box (empty when Ok).
JournalStatus parseJournal(std::string_view bytes, JournalContents& contents, std::string& reason);
// Reads at most kJournalMaxBytes of the file (without following a symbolic link, refusing
// anything but a regular file) and parses it. Unreadable with the reason when it cannot be
// opened or read.
JournalStatus readJournalFile(const std::string& path, JournalContents& contents,
                              std::string& reason);

// ---- Writing -----------------------------------------------------------------------------
struct JournalSyncThread;  // the background sync, private to journal.cpp

// Every line goes to the file with one write() (the file opened O_APPEND), so a program
// killed at any moment leaves whole lines and at most a half last line. A background thread
// syncs the file to disk at most once a second when something was written; the timing loop
// itself never waits for the disk. After a failed write (full disk) the half line is cut
// off again and nothing more is written: failed and error say so, the run goes on.
// One writer per run, never copied (it owns the file and the sync thread).
struct JournalWriter {
  int fd = -1;
  std::string path;
  uint32_t chain = 0;  // check of the last line written
  int lineNumber = 0;
  int64_t wholeLength = 0;
  bool failed = false;
  int error = 0;  // DOS error code of the failure
  JournalSyncThread* sync = nullptr;
};

// Creates the journal beside header.protocolName (O_CREAT | O_EXCL | O_NOFOLLOW: an existing
// file or link of that name is never touched) and writes the header. Returns 0, or the DOS
// error code (5 when a file of that name exists already or it cannot be created).
int openJournal(JournalWriter& writer, const JournalHeader& header);
// Goes on with a journal read back (a resumed run): the file is cut to its whole lines
// (contents.wholeBytes; a damaged or half line after them goes) and opened for appending
// after them. Returns 0 or the DOS error code (5 when it is no regular file or was changed
// since it was read).
int reopenJournal(JournalWriter& writer, const std::string& journalPath,
                  const JournalContents& contents);
// The events. False when the journal is not open or failed; nothing is allocated.
bool journalStart(JournalWriter& writer, std::string_view dateText, TimeHundredths startTime);
bool journalLap(JournalWriter& writer, int position, int lap, bool contactTimed, LapEntry entry,
                TimeHundredths passage, TimeHundredths totalTime);
// A lap stamped by the track device (G): entry is the negated run time of its stamp.
bool journalDeviceLap(JournalWriter& writer, int position, int lap, LapEntry entry,
                      TimeHundredths passage, TimeHundredths totalTime);
bool journalContact(JournalWriter& writer, TimeHundredths at, bool copiedWithSpace);
bool journalContactDropped(JournalWriter& writer, TimeHundredths at);
bool journalExpiry(JournalWriter& writer, TimeHundredths runTime);
bool journalEnd(JournalWriter& writer, TimeHundredths runTime);
bool journalPenalty(JournalWriter& writer, int position, int penaltyLaps);
bool journalAbort(JournalWriter& writer);
// Stops the sync thread, syncs and closes. The file stays.
void closeJournal(JournalWriter& writer);
// Removes the journal (after its run is recorded). Returns 0 or the DOS error code; a journal
// that is not there is no error.
int removeJournal(const std::string& journalPath);
// Renames the journal of protocolName to its rescue name: the protocol's name with ".jNN" for
// run NN (rennen.pro, run 3: rennen.j03; rennen-2.j03 up to rennen-9.j03 when that exists).
// Returns 0 and the new path, or the DOS error code.
int keepJournalAsRescue(const std::string& protocolName, int runNumber, std::string& rescuePath);

// ---- Replay ------------------------------------------------------------------------------
// The run as the journal leaves it, beside the slots.
struct JournalRunState {
  bool started = false;
  bool expired = false;
  bool ended = false;
  bool aborted = false;
  std::string dateText;
  TimeHundredths startTime = 0;
  TimeHundredths lastRunTime = 0;  // the latest run time the journal shows
  int lapsCounted = 0;
  // The contact queue, oldest first, and the most recent contact (the start time before one).
  std::array<TimeHundredths, kJournalMaxQueuedContacts> contacts{};
  int contactCount = 0;
  TimeHundredths mostRecentContact = 0;
  std::array<bool, kMaxDrivers> penaltyTyped{};
  int penaltiesTyped = 0;
};

// Rebuilds all 100 slots (reset as at the start of a run) and the run state from the events,
// exactly as the timing run holds them after the same events: laps, lap entries, best and last
// lap, total time, previous passage, penalty laps.
void replayJournal(const JournalContents& contents, std::array<RunSlot, kMaxDrivers>& slots,
                   JournalRunState& state);

// ---- Recovery ----------------------------------------------------------------------------
enum class JournalRecovery : uint8_t {
  Resume,              // a run not yet recorded: ask the official
  AlreadyRecorded,     // the protocol holds this run: remove the journal without asking
  NothingToRecover,    // never started or aborted: remove without asking
  Foreign,             // of another protocol or another run: keep it (rescue name), report
  ProtocolUnreadable,  // the protocol cannot be read: leave the journal alone
};

// True when the record is the journal's run: same run number, date, start time, driver
// count and identity lines (compared as a protocol reader keeps them, 79 characters).
bool journalMatchesRecord(const JournalContents& contents, const RunRecord& record);
// What to do with a journal found beside protocolPath: reads the protocol whole; reason is a
// German text for Foreign and ProtocolUnreadable. Resume only when the protocol's last
// recorded run is the one before the journal's and the journal names this protocol (last
// component of the name, letter case aside).
JournalRecovery checkJournalAgainstProtocol(const JournalContents& contents,
                                            const std::string& protocolPath, std::string& reason);

// For each journal slot 1..n the driver of the table (0-based index into table, first
// tableCount entries) whose identity line is the slot's; false when one has none. Lets a free
// race take its run's drivers back, and a heat or final check that the loaded drivers fit.
bool matchJournalDrivers(const JournalHeader& header,
                         const std::array<DriverFields, kMaxDrivers>& table, int tableCount,
                         std::array<uint8_t, kMaxDrivers>& tableIndexOfSlot);
// The identity line of a driver as the run record writes it.
std::string identityLineOf(const DriverFields& driver);
