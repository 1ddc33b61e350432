#include "protocolchoice.h"

#include <memory>

#include "platform/runtime.h"
#include "protocolscan.h"
#include "textui/textui.h"

namespace {

constexpr std::string_view kNoValidProtocol = "Leider keine gueltige Protokolldatei";
constexpr std::string_view kNoProtocol = "Leider keine Protokolldatei";

// Settings as the statistics keep them: at most 50 characters each.
void takeSettings(const RaceSettings& from) {
  for (int n = 1; n <= kSettingCount; ++n) {
    const Text& s = settingText(from, n);
    settingText(stats.settings, n) = s.substr(0, kMaxSettingText);
  }
}

// More runs than the race plan of a group race holds cannot be told apart by their titles.
bool beyondRacePlan(int count) {
  if (stats.mode != RaceMode::Group) return false;
  int groups = stats.overview.groupCount;
  int heats = stats.overview.heatsPerGroup;
  return count > 0 && (groups < 1 || heats < 0 || count > groups * heats + groups);
}

}  // namespace

bool chooseProtocol() {
  stats.protocolName = chooseFile("*.pro");
  if (stats.protocolName.empty()) return false;
  ProtocolReader reader;
  ProtocolStatus status = openProtocol(reader, stats.protocolName);
  if (status == ProtocolStatus::Ok) {
    stats.mode = reader.mode;
    closeProtocol(reader);
    return true;
  }
  errorBox(status == ProtocolStatus::NotAProtocol ? kNoValidProtocol
                                                  : protocolStatusMessage(reader, status));
  return false;
}

int countRuns() {
  ProtocolReader reader;
  ProtocolStatus status = openProtocol(reader, stats.protocolName);
  if (status == ProtocolStatus::NotAProtocol) {
    plat::writeText(kNoProtocol);
    readKeysUntil(kKeyEnter);
    plat::endProgram(0);
  }
  if (status == ProtocolStatus::Ok) {
    stats.mode = reader.mode;
    auto header = std::make_unique<ProtocolHeader>();
    status = readProtocolHeader(reader, *header);
    closeProtocol(reader);
    if (status == ProtocolStatus::Ok) {
      takeSettings(header->settings);
      stats.raceDriverCount = stats.mode == RaceMode::Group ? header->driverCount : 0;
    }
  }
  if (status != ProtocolStatus::Ok) {
    errorBox(protocolStatusMessage(reader, status));
    return kRunsRefused;
  }
  // The whole file once: every record must read, and the free-race titles come with it.
  Text message;
  if (!loadStatisticsOverview(stats.protocolName, stats.overview, message)) {
    errorBox(message);
    return kRunsRefused;
  }
  int count = 0;
  if (int code = readLastRunNumber(stats.protocolName, count)) plat::runtimeError(code);
  if (beyondRacePlan(count)) {
    errorBox("Protokoll hat mehr Läufe, als der Rennplan vorsieht"_cp);
    return kRunsRefused;
  }
  return count;
}

Text protocolNameForDisplay(std::size_t maxLength) {
  Text name = stats.protocolName;
  const Text dir = currentDirectoryPrefix();
  if (name.size() > dir.size() && name.compare(0, dir.size(), dir) == 0) name.erase(0, dir.size());
  // The file system's name (UTF-8 umlauts) as the screen's code page shows it.
  name = shownFileName(name);
  if (name.size() > maxLength) name = "..." + name.substr(name.size() - (maxLength - 3));
  return name;
}
