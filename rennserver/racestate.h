// What the server knows of the race: the recorded runs and the final result from the
// protocol, and the run in progress from its journal. Read anew whenever a file changes;
// the pages and the event stream are made from this one picture.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "racefiles/results.h"

namespace rennserver {

// One driver of the run in progress, in journal order.
struct LiveDriver {
  int startNumber = 0;
  Text name;  // " Surname Firstname" as the result lists show it
  int laps = 0;
  int penaltyLaps = 0;
  std::array<TimeHundredths, kMaxLapsPerRun> lapEntries{};  // magnitudes
};

enum class LiveEventKind : uint8_t { Start, Lap, Expiry, End, Penalty };

// A change of the run in progress, as it goes out on the event stream.
struct LiveEvent {
  LiveEventKind kind = LiveEventKind::Start;
  int position = 0;  // driver position 1..n (Lap, Penalty)
  int lap = 0;       // lap number (Lap); penalty laps (Penalty)
  TimeHundredths runTime = 0;
};

struct LiveRun {
  bool present = false;  // a journal of a run that is not yet in the protocol
  int runNumber = 0;
  Text title;
  int minutes = 0;
  TimeHundredths startTime = 0;  // time of day
  bool started = false, expired = false, ended = false;
  TimeHundredths expiryRunTime = 0;
  int driverCount = 0;
  std::array<LiveDriver, kMaxDrivers> drivers;
  std::vector<LiveEvent> events;  // everything the journal held, in order
};

struct RecordedRun {
  Text title;
  std::unique_ptr<ResultSheet> sheet;
};

// What the protocol holds; read again only when the protocol changes, shared by the pictures.
struct RecordedRace {
  std::string protocolPath;  // empty: no race in the folder
  Text problem;              // why the protocol could not be read (German), else empty
  RaceOverview overview;
  std::vector<RecordedRun> runs;             // runs 1..lastRun, ranked
  std::unique_ptr<ResultSheet> finalResult;  // once every final of a group race is recorded
};

struct RaceState {
  std::shared_ptr<const RecordedRace> recorded = std::make_shared<RecordedRace>();
  LiveRun live;
};

// Reads runs and final result of the protocol.
void loadRecordedRuns(const std::string& protocolPath, RecordedRace& race);

// A row of the run in progress ranked as the run screen ranks it: laps minus penalty laps,
// then the earlier end time.
struct LiveStanding {
  int position = 0;  // into live.drivers, 1-based
  int netLaps = 0;
  TimeHundredths endTime = 0;
  TimeHundredths lastLap = 0, bestLap = 0;  // 0: none
};
// Positions in place order; count = live.driverCount.
std::vector<LiveStanding> rankLive(const LiveRun& live);
// Lap time l (1-based) of a driver of the run in progress.
TimeHundredths liveLapTime(const LiveDriver& d, int lap);
// The fastest lap of the run: driver position and lap, 0 when no lap is done.
struct FastestLap {
  int position = 0, lap = 0;
  TimeHundredths time = 0;
};
FastestLap fastestLap(const LiveRun& live);

}  // namespace rennserver
