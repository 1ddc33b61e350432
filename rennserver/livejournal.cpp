#include "livejournal.h"

#include "racefiles/journal.h"

namespace rennserver {

namespace {

// The last component of a path, letters in one case.
std::string baseNameFolded(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return name;
}

}  // namespace

void loadLiveRun(const std::string& journalPath, const std::string& protocolPath, int recordedRuns,
                 LiveRun& live) {
  live = LiveRun{};
  auto contents = std::make_unique<JournalContents>();
  std::string reason;
  JournalStatus status = readJournalFile(journalPath, *contents, reason);
  if (status != JournalStatus::Ok && status != JournalStatus::Cut) return;
  const JournalHeader& h = contents->header;
  if (h.runNumber <= recordedRuns) return;
  if (baseNameFolded(h.protocolName) != baseNameFolded(protocolPath)) return;
  auto slots = std::make_unique<std::array<RunSlot, kMaxDrivers>>();
  JournalRunState run;
  replayJournal(*contents, *slots, run);
  if (run.aborted) return;
  live.present = true;
  live.runNumber = h.runNumber;
  live.title = h.runTitle;
  live.minutes = h.runMinutes;
  live.started = run.started;
  live.expired = run.expired;
  live.ended = run.ended;
  live.startTime = run.startTime;
  live.driverCount = h.driverCount;
  for (int i = 0; i < h.driverCount; ++i) {
    LiveDriver& d = live.drivers[i];
    const RunSlot& slot = (*slots)[i];
    d.startNumber = startNumberOf(h.identityLines[i]);
    d.name = displayName(h.identityLines[i]);
    d.laps = slot.laps;
    d.penaltyLaps = slot.penaltyLaps;
    for (int l = 0; l < slot.laps; ++l) d.lapEntries[l] = lapEntryMagnitude(slot.lapEntries[l]);
  }
  for (int i = 0; i < contents->eventCount; ++i) {
    const JournalEvent& e = contents->events[i];
    LiveEvent out;
    switch (e.kind) {
      case JournalEventKind::Start: out.kind = LiveEventKind::Start; break;
      case JournalEventKind::Lap:
        out = {LiveEventKind::Lap, e.position, e.lap, lapEntryMagnitude(e.value)};
        break;
      case JournalEventKind::Expiry:
        out = {LiveEventKind::Expiry, 0, 0, e.value};
        live.expiryRunTime = e.value;
        break;
      case JournalEventKind::End: out = {LiveEventKind::End, 0, 0, e.value}; break;
      case JournalEventKind::Penalty:
        out = {LiveEventKind::Penalty, e.position, static_cast<int>(e.value), 0};
        break;
      default: continue;  // contacts change no standing
    }
    live.events.push_back(out);
  }
}

}  // namespace rennserver
