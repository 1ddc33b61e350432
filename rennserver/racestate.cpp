#include "racestate.h"

#include "racefiles/ranking.h"

namespace rennserver {

void loadRecordedRuns(const std::string& protocolPath, RecordedRace& state) {
  state.protocolPath = protocolPath;
  state.problem.clear();
  state.runs.clear();
  state.finalResult.reset();
  state.overview = RaceOverview{};
  ResultLoad load = loadRaceOverview(protocolPath, state.overview);
  if (load.status != ResultStatus::Ok) {
    state.problem = load.message;
    return;
  }
  auto reader = std::make_unique<ProtocolReader>();
  auto header = std::make_unique<ProtocolHeader>();
  auto record = std::make_unique<RunRecord>();
  if (openProtocol(*reader, protocolPath) != ProtocolStatus::Ok ||
      readProtocolHeader(*reader, *header) != ProtocolStatus::Ok) {
    state.problem = reader->message;
    closeProtocol(*reader);
    return;
  }
  while (static_cast<int>(state.runs.size()) < kMaxRunNumber) {
    ProtocolStatus s = readRunRecord(*reader, *record);
    if (s != ProtocolStatus::Ok) {
      if (s != ProtocolStatus::EndOfFile) state.problem = reader->message;
      break;
    }
    RecordedRun run;
    run.sheet = std::make_unique<ResultSheet>();
    sheetFromRecord(*record, *run.sheet);
    run.sheet->runNumber = static_cast<int>(state.runs.size()) + 1;
    run.title = runTitle(state.overview, run.sheet->runNumber);
    state.runs.push_back(std::move(run));
  }
  closeProtocol(*reader);
  if (state.overview.mode == RaceMode::Group) {
    auto sheet = std::make_unique<ResultSheet>();
    if (loadFinalResult(protocolPath, *sheet).status == ResultStatus::Ok)
      state.finalResult = std::move(sheet);
  }
}

TimeHundredths liveLapTime(const LiveDriver& d, int lap) {
  if (lap < 1 || lap > d.laps) return 0;
  return d.lapEntries[lap - 1] - (lap > 1 ? d.lapEntries[lap - 2] : 0);
}

std::vector<LiveStanding> rankLive(const LiveRun& live) {
  std::vector<LiveStanding> rows(live.driverCount);
  for (int i = 0; i < live.driverCount; ++i) {
    const LiveDriver& d = live.drivers[i];
    LiveStanding& s = rows[i];
    s.position = i + 1;
    s.netLaps = d.laps - d.penaltyLaps;
    s.endTime = d.laps > 0 ? d.lapEntries[d.laps - 1] : 0;
    s.lastLap = liveLapTime(d, d.laps);
    for (int l = 1; l <= d.laps; ++l) {
      TimeHundredths t = liveLapTime(d, l);
      if (t > 0 && (s.bestLap == 0 || t < s.bestLap)) s.bestLap = t;
    }
  }
  rankByExchange(
      rows.data(), live.driverCount, [](const LiveStanding& s) { return s.netLaps; },
      [](const LiveStanding& s) { return s.endTime; });
  return rows;
}

FastestLap fastestLap(const LiveRun& live) {
  FastestLap best;
  for (int i = 0; i < live.driverCount; ++i)
    for (int l = 1; l <= live.drivers[i].laps; ++l) {
      TimeHundredths t = liveLapTime(live.drivers[i], l);
      if (t > 0 && (best.position == 0 || t < best.time)) best = {i + 1, l, t};
    }
  return best;
}

}  // namespace rennserver
