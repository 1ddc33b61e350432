#include "standings.h"

#include <algorithm>
#include <memory>

#include "racefiles/protocolfile.h"
#include "racefiles/results.h"
#include "textui/helpers.h"

namespace {

// Heats of one heat group and heat number: a protocol holds at most 99 runs.
using HeatTable = std::array<std::array<HeatScore, kMaxRunNumber>, kMaxDrivers>;

Text identityFromSettings(const DriverFields& d) {
  return d[kFieldStartNumber] + "," + d[kFieldLastName] + "," + d[kFieldFirstName];
}

Text refusal(int run, std::string_view what) {
  return "Lauf " + std::to_string(run) + " " + Text(what);
}

// The heat records up to the first final, added to the slots; false with the message.
bool addHeats(ProtocolReader& reader, RaceStandings& s, std::array<int, kMaxGroups>& firstSlot,
              HeatTable& heats, Text& message) {
  auto record = std::make_unique<RunRecord>();
  const int g = s.groupCount;
  ProtocolStatus status = ProtocolStatus::Ok;
  while ((status = readRunRecord(reader, *record)) == ProtocolStatus::Ok) {
    int run = record->runNumber;
    if (run > g * s.heatsPerGroup) break;  // the finals change no standing
    if (run != s.heatsCounted + 1) {
      message = refusal(s.heatsCounted + 1, "fehlt");
      return false;
    }
    int group = (run - 1) % g + 1, heat = (run - 1) / g + 1;
    if (record->driverCount != s.groupSizes[group - 1]) {
      message = refusal(run, "hat nicht die Fahrer seiner Gruppe");
      return false;
    }
    for (int d = 0; d < record->driverCount; ++d) {
      const RunDriverResult& result = record->drivers[d];
      StandingRow& row = s.rows[firstSlot[group - 1] + d];
      if (heat > 1 && row.standing.identityLine != result.identityLine) {
        message = refusal(run, "hat andere Fahrer als Lauf " + std::to_string(group));
        return false;
      }
      row.standing.identityLine = result.identityLine;
      HeatScore& score = heats[firstSlot[group - 1] + d][row.heatsDriven++];
      score.net = result.laps - result.penaltyLaps;
      score.end = endTime(result);
      row.standing.lapsTotal += result.laps;
      row.standing.penaltyTotal += result.penaltyLaps;
      row.standing.timeTotal += score.end;
    }
    s.heatsCounted = run;
  }
  if (status == ProtocolStatus::Damaged) {
    message = protocolStatusMessage(reader, status);
    return false;
  }
  return true;
}

}  // namespace

bool loadStandings(const std::string& protocolPath, RaceStandings& s, Text& message) {
  s = RaceStandings{};
  ProtocolReader reader;
  ProtocolStatus status = openProtocol(reader, protocolPath);
  if (status == ProtocolStatus::Ok && reader.mode != RaceMode::Group) {
    closeProtocol(reader);
    message = "Gesamtstatistik nur für Gruppenrennen"_cp;
    return false;
  }
  auto header = std::make_unique<ProtocolHeader>();
  if (status == ProtocolStatus::Ok) status = readProtocolHeader(reader, *header);
  if (status != ProtocolStatus::Ok) {
    message = protocolStatusMessage(reader, status);
    closeProtocol(reader);
    return false;
  }
  s.groupCount = wholeNumberOf(header->settings.groupCount);
  s.heatsPerGroup = wholeNumberOf(header->settings.heatsPerGroup);
  s.heatsDropped = std::clamp(wholeNumberOf(header->settings.heatsDropped), 0, s.heatsPerGroup);
  s.driverCount = header->driverCount;
  s.groupSizes = header->groupSizes;
  if (s.groupCount < 1 || s.groupCount > kMaxGroups || s.groupCount != header->groupCount ||
      s.heatsPerGroup < 1 || s.groupCount * s.heatsPerGroup > kMaxRunNumber) {
    closeProtocol(reader);
    message = "Gruppen- oder Vorlaufzahl des Protokolls unbrauchbar";
    return false;
  }
  std::array<int, kMaxGroups> firstSlot{};
  int slot = 0;
  for (int group = 1; group <= s.groupCount; ++group) {
    firstSlot[group - 1] = slot;
    for (int p = 1; p <= s.groupSizes[group - 1] && slot < kMaxDrivers; ++p, ++slot) {
      s.rows[slot].group = group;
      s.rows[slot].standing.identityLine = identityFromSettings(header->drivers[slot]);
    }
  }
  s.driverCount = slot;
  auto heats = std::make_unique<HeatTable>();
  bool ok = addHeats(reader, s, firstSlot, *heats, message);
  if (!ok && message.empty()) message = protocolStatusMessage(reader, ProtocolStatus::OpenFailed);
  closeProtocol(reader);
  if (!ok) return false;

  const int counted = s.heatsPerGroup - s.heatsDropped;
  for (int k = 0; k < s.driverCount; ++k) {
    StandingRow& row = s.rows[k];
    row.heatsStruck = std::max(0, row.heatsDriven - counted);
    strikeWorstHeats((*heats)[k].data(), row.heatsDriven, row.heatsStruck, row.standing);
  }
  // Ranked worst first as finale ranks, then turned round: the table reads best first.
  rankStandingRows(s.rows.data(), s.driverCount,
                   [](const StandingRow& r) -> const FinalsStanding& { return r.standing; });
  std::reverse(s.rows.begin(), s.rows.begin() + s.driverCount);
  std::array<int, kMaxGroups> placed{};
  for (int k = 0; k < s.driverCount; ++k) s.rows[k].groupPlace = ++placed[s.rows[k].group - 1];
  return true;
}

char finalLetterOfPlace(const RaceStandings& s, int place) {
  // Worst first: final 1 takes the first size(1) of the worst, and so on.
  int fromWorst = s.driverCount - place + 1, end = 0;
  for (int f = 1; f <= s.groupCount; ++f) {
    end += s.groupSizes[f - 1];
    if (fromWorst <= end) return static_cast<char>(65 + s.groupCount - f);
  }
  return ' ';
}
