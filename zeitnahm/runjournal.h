// The run journal in zeitnahm: the sink that writes every event of the run the moment it
// happens, and the recovery of a run whose program died before it was recorded.
#pragma once

#include <memory>
#include <string>

#include "racefiles/journal.h"
#include "timingrun.h"

// Writes the run's events through the journal writer, before the screen shows them. A write
// that fails (a full disk) is said once on row 25; the run goes on without the journal.
class RunJournal : public RunEventSink {
 public:
  ~RunJournal() override;
  // Creates the journal of the run on the screen (header before the start). False when it
  // could not be created; that is said on row 25.
  bool open(const TimingProgram& p);
  // Goes on with the journal of a run taken back (after its last whole line).
  bool reopen(const std::string& path, const JournalContents& contents);
  // The run was aborted: ABBRUCH, closed and removed.
  void abort();
  // The run is in the protocol (or in a rescue file): closed and removed.
  void finish();
  // The end of a run taken back that the journal did not hold yet.
  void ended(TimeHundredths runTime);
  bool isOpen() const { return writer_.fd >= 0; }
  bool failed() const { return writer_.failed; }

  void runStarted(const TimingProgram& p) override;
  void lapCounted(const TimingProgram& p, int position, TimeHundredths runTime,
                  bool contactTimed) override;
  void deviceLapCounted(const TimingProgram& p, int position, TimeHundredths runTime) override;
  void contactQueued(const TimingProgram& p, TimeHundredths at) override;
  void contactDropped(const TimingProgram& p) override;
  void runExpired(const TimingProgram& p) override;
  void runEnded(const TimingProgram& p) override;
  void penaltyEntered(const TimingProgram& p, int position, int laps) override;

 private:
  void check(bool written, int error = 0);
  JournalWriter writer_;
  bool reported_ = false;
};

// The header of the run on the screen, as its journal begins.
void journalHeaderOf(const TimingProgram& p, JournalHeader& header);

enum class JournalFound {
  None,     // no journal, or one that was removed or put aside: time the run as usual
  Resumed,  // the run was taken back: its penalties follow, then the record
};

// Looks for the journal of the loaded protocol before anything is timed: asks whether a run
// not recorded is to be taken back, removes one already recorded, puts aside (named on the
// screen) one that does not fit or cannot be read. Resumed: the run's drivers, slots and
// state are rebuilt, and journal goes on with its file.
JournalFound takeBackInterruptedRun(TimingProgram& p, const std::string& protocolName,
                                    RunJournal& journal);
