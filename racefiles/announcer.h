// What is said aloud during a run: from the run as it stood before a moment (a lap, the
// clock, the end) and as it stands after it, the German lines to announce. Pure: the caller
// keeps the two pictures and hands the lines to the speech backend.
#pragma once

#include <array>
#include <cstdint>

#include "protocolfile.h"
#include "racemodel.h"

// A driver as the announcer sees him.
struct AnnouncedDriver {
  int startNumber = 0;
  Text spokenName;  // "Hans Meier" (CP437)
  int laps = 0;
  int penaltyLaps = 0;
  TimeHundredths endTime = 0;  // run time of the last lap
  TimeHundredths bestLap = 0;  // 0 before the first lap
};

struct RunPicture {
  int driverCount = 0;
  std::array<AnnouncedDriver, kMaxDrivers> drivers;
  TimeHundredths runTime = 0;      // now, from the start
  TimeHundredths runDuration = 0;  // minutes of the run in hundredths
  bool started = false;
  bool ended = false;
};

inline constexpr int kMaxAnnouncements = 4;

struct Announcements {
  int count = 0;
  std::array<Text, kMaxAnnouncements> lines;  // CP437
};

// The lines for the step from before to after, in the order they are to be said: a new
// leader, a new fastest lap, "noch eine Minute" when the last minute begins; at the end only
// the end and its winner.
Announcements decideAnnouncements(const RunPicture& before, const RunPicture& after);
// Whether the last minute of a run of that duration begins between the two run times: the
// one thing the clock alone can change.
bool lastMinuteBegins(TimeHundredths runDuration, TimeHundredths before, TimeHundredths after);

// Takes driver position (1-based) from the run slot the timing run keeps: laps, penalty laps,
// end time (the slot's total time) and best lap. The hook of a run is then: names once at the
// start; for each lap, the clock and the end, copy after into before, update after,
// decideAnnouncements, and speak its lines.
void takeSlot(RunPicture& picture, int position, const RunSlot& slot);

// The driver in the lead (position into drivers, 0-based), -1 while nobody has a lap.
int leaderOf(const RunPicture& picture);
