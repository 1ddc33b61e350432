#include "announcer.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/timeunits.h"

namespace {

constexpr TimeHundredths kOneMinute = plat::kHundredthsPerMinute;

// "8,24 Sekunden" as it is spoken.
Text secondsText(TimeHundredths t) {
  char text[32];
  std::snprintf(text, sizeof text, "%d,%02d Sekunden", t / 100, t % 100);
  return text;
}

// The fastest lap of the run: driver position, or -1 before the first lap.
int fastestOf(const RunPicture& p) {
  int best = -1;
  for (int i = 0; i < p.driverCount; ++i) {
    TimeHundredths t = p.drivers[i].bestLap;
    if (t > 0 && (best < 0 || t < p.drivers[best].bestLap)) best = i;
  }
  return best;
}

void add(Announcements& a, const Text& line) {
  if (a.count < kMaxAnnouncements) a.lines[a.count++] = line;
}

}  // namespace

void takeSlot(RunPicture& p, int position, const RunSlot& slot) {
  if (position < 1 || position > kMaxDrivers) return;
  AnnouncedDriver& d = p.drivers[position - 1];
  d.laps = slot.laps;
  d.penaltyLaps = slot.penaltyLaps;
  d.endTime = slot.totalTime;
  d.bestLap = slot.laps > 0 && slot.bestLap != RunSlot{}.bestLap ? slot.bestLap : 0;
}

int leaderOf(const RunPicture& p) {
  int leader = -1;
  for (int i = 0; i < p.driverCount; ++i) {
    const AnnouncedDriver& d = p.drivers[i];
    if (d.laps == 0) continue;
    if (leader < 0) {
      leader = i;
      continue;
    }
    const AnnouncedDriver& l = p.drivers[leader];
    int net = d.laps - d.penaltyLaps, leaderNet = l.laps - l.penaltyLaps;
    if (net > leaderNet || (net == leaderNet && d.endTime < l.endTime)) leader = i;
  }
  return leader;
}

Announcements decideAnnouncements(const RunPicture& before, const RunPicture& after) {
  Announcements a;
  int leader = leaderOf(after);
  if (after.ended) {
    if (!before.ended) {
      add(a, "Der Lauf ist beendet");
      if (leader >= 0) add(a, Text("Sieger: ") + after.drivers[leader].spokenName);
    }
    return a;
  }
  if (!after.started) return a;
  int previous = leaderOf(before);
  if (leader >= 0 &&
      (previous < 0 || after.drivers[leader].startNumber != before.drivers[previous].startNumber))
    add(a, Text("In Führung: "_cp) + after.drivers[leader].spokenName);
  int fastest = fastestOf(after), earlier = fastestOf(before);
  if (fastest >= 0 &&
      (earlier < 0 || after.drivers[fastest].bestLap < before.drivers[earlier].bestLap))
    add(a, Text("Schnellste Runde: ") + after.drivers[fastest].spokenName + ", " +
               secondsText(after.drivers[fastest].bestLap));
  if (lastMinuteBegins(after.runDuration, before.runTime, after.runTime))
    add(a, "noch eine Minute");
  return a;
}

bool lastMinuteBegins(TimeHundredths runDuration, TimeHundredths before, TimeHundredths after) {
  TimeHundredths leftBefore = runDuration - before, leftAfter = runDuration - after;
  return runDuration > kOneMinute && leftBefore > kOneMinute && leftAfter <= kOneMinute &&
         leftAfter > 0;
}
