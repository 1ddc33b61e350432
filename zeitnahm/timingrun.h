// The timed run: run screen, waiting for the start, countdown, traffic-light start, the
// polling loop with lap keys and light-barrier contacts, and the penalty laps.
#pragma once

#include <array>
#include <cstdint>

#include "bahnio/bahnio.h"
#include "bahnio/lapcount.h"
#include "platform/terminal/console.h"
#include "racefiles/racemodel.h"

struct TimingProgram;

inline constexpr int kMaxQueuedContacts = 20;
// Without the light barrier a pass waits for a key until the screen's next frame is due, this
// long at most: one pass per frame of the running clocks. A key ends the wait at once and is
// stamped then; the track outputs need no finer pass than the clocks.
inline constexpr int64_t kIdleWaitMicros = int64_t{plat::kPollPresentIntervalMs} * 1000;
// A slot's best lap until it has a lap of some length.
inline constexpr TimeHundredths kNoBestLap = INT32_MAX;
inline constexpr int kMaxRankedDrivers = 20;
// Driver position i stands in row i + 6 of the run screen, as far as row 19 (13 drivers);
// further drivers are timed without a row of their own.
inline constexpr int kLastDriverRow = 19;
constexpr int driverRow(int position) { return position + 6; }

// Light-barrier contacts not yet taken by a lap key, oldest first.
struct ContactQueue {
  std::array<TimeHundredths, kMaxQueuedContacts> times{};
  int length = 0;
  // Time of the most recent contact, once there was one.
  TimeHundredths mostRecent = 0;
  bool anySeen = false;
};

// Per-run state of the timing run.
struct TimingRunState {
  bool lightBarrierOn = false;  // set by drawRunScreen
  bool expired = false;
  bool greenPending = false;
  bool armed = false;
  // Read from the settings and the drivers once, when the run starts, not at every lap.
  bool digitalDisplayOn = false;
  double trackLengthMetres = 0;
  std::array<int, kMaxDrivers> startNumbers{};  // of driver positions 1..100
  ContactQueue contacts;
  // Run time of the current pass in hundredths.
  TimeHundredths runTime = 0;
  // The run's duration; a run time beyond it has expired.
  TimeHundredths durationHundredths = 0;
  // Start on the monotonic clock, so run times survive midnight and clock steps.
  int64_t startMicros = 0;
  // Digit values last sent to the display, positions 1, 5, 9, 13.
  std::array<int, 4> lastDigits{};
  // Monotonic time of the clock reading of the current pass (the stamp of its laps).
  int64_t passMicros = 0;
  // The next point of the light-barrier sampling grid (monotonic).
  int64_t nextSampleMicros = 0;
  // The signal pulse of the expiry is on until then (monotonic; -1 none).
  int64_t signalEndsMicros = -1;
  // Run time last shown on the screen.
  TimeHundredths shownRunTime = -1;
  // For measurements: barrier samples taken, contacts seen (queued or not), and the clock
  // reading that stamped the last key.
  int64_t barrierSamples = 0;
  int64_t contactsSeen = 0;
  int64_t lastKeyPassMicros = 0;
  // Per driver position 1..20: the average speed of the last lap counted and the place
  // (0 without a lap), for the screen and the live page.
  std::array<double, kMaxRankedDrivers> speedKmh{};
  std::array<int, kMaxRankedDrivers> places{};
  std::array<bool, kMaxRankedDrivers> finishMarked{};  // a lap counted after expiry
  // While a question box covers the screen, laps are counted but drawn after it closes.
  bool questionOpen = false;
  // The lamps the run screen's picture shows: red, yellow, green (red lit before the start).
  std::array<bool, 3> lamps{true, false, false};
  // The lap counter or control unit of zaehler.cfg (ZV_LAPSOURCE), opened for this run.
  LapCounting lapCounting;
  // Penalties of a run taken back from its journal, typed before: shown, not asked again.
  std::array<bool, kMaxDrivers> penaltyKept{};
};

// The events that decide a run's record, told the moment they happen and before the screen
// shows them (a run journal listens here). Each event's state change is made in one place
// (the apply functions below), so a run can be rebuilt by applying its events in order.
class RunEventSink {
 public:
  virtual ~RunEventSink() = default;
  // The start time and date are set, the slots reset.
  virtual void runStarted(const TimingProgram&) {}
  // Driver position i counted a lap at this pass's run time, timed by the oldest contact
  // when contactTimed.
  virtual void lapCounted(const TimingProgram&, int /*position*/, TimeHundredths /*runTime*/,
                          bool /*contactTimed*/) {}
  // The track device stamped a lap of driver position i at this run time.
  virtual void deviceLapCounted(const TimingProgram&, int /*position*/,
                                TimeHundredths /*runTime*/) {}
  // A contact was queued (a barrier passage, or Space) at this time of day.
  virtual void contactQueued(const TimingProgram&, TimeHundredths /*at*/) {}
  // Backspace dropped the newest contact.
  virtual void contactDropped(const TimingProgram&) {}
  virtual void runExpired(const TimingProgram&) {}
  // The end was confirmed; the penalties follow.
  virtual void runEnded(const TimingProgram&) {}
  virtual void penaltyEntered(const TimingProgram&, int /*position*/, int /*laps*/) {}
};

// hh:mm:ss:hh of a duration, as the run screen shows its times.
Text durationText(TimeHundredths t);

// Builds the run screen from settings, mode, run number and drivers; sets the run's
// light-barrier flag.
void drawRunScreen(TimingProgram& p);
// Times the run: 1 when it ended normally and the penalties are entered, 0 when aborted.
int runTiming(TimingProgram& p);
// The penalty laps of every driver of the run, typed after its end (those kept from a
// journal are shown, not asked).
void enterPenalties(TimingProgram& p);
// Counts a lap of driver position i (1-based) at the current pass.
void countLap(TimingProgram& p, int position);
// Counts a lap of driver position i stamped by the track device at this run time: stored as
// a contact-timed entry (negated), so the printout shows it confirmed. No contact, no beep.
void countDeviceLap(TimingProgram& p, int position, TimeHundredths runTime);
// Places of the run's drivers after a counted lap (timing.places and the Rang column), in
// the suite's standings order.
void rankRunSlots(TimingProgram& p);

// The state changes of the run's events, without screen or outputs: what countLap, the
// light barrier, Space, Backspace and the expiry do to the slots and the contact queue.
// A lap timed by a contact takes the oldest one out of the queue. False when the limit of
// the queue or of the slot left the event without effect.
bool applyLap(TimingProgram& p, int position, TimeHundredths runTime, bool contactTimed);
bool applyDeviceLap(TimingProgram& p, int position, TimeHundredths runTime);
bool applyContact(TimingProgram& p, TimeHundredths at);
void applyContactDropped(TimingProgram& p);
void applyExpiry(TimingProgram& p);

// The pieces of the run screen (runscreen.cpp).
// The run's title and duration text as the screen shows them.
void runTitleAndDuration(const TimingProgram& p, Text& title, Text& minutes);
void drawTrafficLight(const TimingProgram& p, bool red, bool yellow, bool green);
void writeContactMark(const TimingProgram& p, int index, bool shown);  // index 1-based
