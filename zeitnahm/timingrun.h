// The timed run: run screen, waiting for the start, countdown, traffic-light start, the
// polling loop with lap keys and light-barrier contacts, and the penalty laps.
#pragma once

#include <array>
#include <cstdint>

#include "bahnio/bahnio.h"
#include "racefiles/racemodel.h"

// Lap keys of start numbers 1..50 (loadKeyTable fills it at start-up).
extern KeyTable keyTable;

inline constexpr int kMaxQueuedContacts = 20;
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
  // Time of the most recent contact; the start time until the first one.
  TimeHundredths mostRecent = 0;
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
};

extern TimingRunState timing;

// hh:mm:ss:hh of a duration, as the run screen shows its times.
Text durationText(TimeHundredths t);

// Builds the run screen from settings, mode, run number and drivers; sets the run's
// light-barrier flag.
void drawRunScreen();
// Times the run: 1 when it ended normally and the penalties are entered, 0 when aborted.
int runTiming();
// Counts a lap of driver position i (1-based) at the current pass.
void countLap(int position);
// Places of the run's drivers after a counted lap (timing.places and the Rang column), in
// the suite's standings order.
void rankRunSlots();

// The pieces of the run screen (runscreen.cpp).
// The run's title and duration text as the screen shows them.
void runTitleAndDuration(Text& title, Text& minutes);
void drawTrafficLight(bool red, bool yellow, bool green);
void writeContactMark(int index, bool shown);  // index 1-based
