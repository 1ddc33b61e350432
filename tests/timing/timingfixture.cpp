#include "timingfixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bahnio/bahnio.h"
#include "platform/port/port.h"
#include "textui/screen.h"
#include "textui/screenstack.h"
#include "zeitnahm/flow.h"

namespace timingfixture {

namespace {

bool setSetting(RaceSettings& settings, const std::string& name, const std::string& value) {
  static const char* const kNames[kSettingCount] = {
      "groupCount",   "heatsPerGroup",  "heatMinutes",  "heatsDropped",
      "finalMinutes", "eventTitle",     "trackLength",  "lightBarrier",
      "trafficLight", "digitalDisplay", "preRunMinutes"};
  for (int n = 1; n <= kSettingCount; ++n)
    if (name == kNames[n - 1]) {
      settingText(settings, n) = value;
      return true;
    }
  return false;
}

std::string field(const std::string& s, std::size_t& pos) {
  std::size_t comma = s.find(',', pos);
  std::string out = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
  pos = comma == std::string::npos ? s.size() : comma + 1;
  return out;
}

// The variables a run may set: cleared before each run, so none lingers from the last.
const char* const kRunVariables[] = {"ZV_KEYS",    "ZV_SCREENS", "ZV_CLOCK",      "ZV_PORT",
                                     "ZV_BARRIER", "ZV_SOUND",   "ZV_PORT_TRACE", "ZV_LIVEPAGE"};

}  // namespace

bool takeFixture(TimingProgram& p, const std::vector<std::string>& lines, FixtureExtras& extras,
                 std::string& problem) {
  RaceModel& race = p.race;
  clearDriverTable(race);
  race.mode = RaceMode::Group;
  int drivers = 0;
  for (const std::string& line : lines) {
    std::size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    std::string name = line.substr(0, eq), value = line.substr(eq + 1);
    if (name == "mode") {
      race.mode = static_cast<RaceMode>(std::stoi(value));
    } else if (name == "nextRun") {
      race.nextRun = static_cast<uint8_t>(std::stoi(value));
    } else if (name == "runMinutes") {
      race.runMinutes = std::stoi(value);
    } else if (name == "title") {
      race.runTitle = value;
    } else if (name == "protocol") {
      extras.protocol = value;
    } else if (name == "keys") {
      extras.keys = value;
    } else if (name == "driver" && drivers < kMaxDrivers) {
      std::size_t pos = 0;
      DriverFields& d = race.drivers[drivers++];
      d[kFieldStartNumber] = field(value, pos);
      d[kFieldFirstName] = field(value, pos);
      d[kFieldLastName] = field(value, pos);
    } else if (!setSetting(race.settings, name, value)) {
      problem = line;
      return false;
    }
  }
  race.driverCount = static_cast<uint8_t>(drivers);
  race.runDriverCount = static_cast<uint8_t>(drivers);
  return true;
}

InProcessRun runInProcess(const zvtest::TempDir& dir, const std::vector<std::string>& fixture,
                          const std::vector<std::string>& keys,
                          const std::map<std::string, std::string>& env, RunEventSink* events) {
  InProcessRun run;
  run.screens.screensDir = dir.screens();
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir.screens(), ec))
    std::filesystem::remove(e.path(), ec);
  std::string keysPath = dir.root() + "/keys";
  {
    std::ofstream out(keysPath, std::ios::binary | std::ios::trunc);
    for (const std::string& k : keys) out << k << "\n";
  }
  for (const char* name : kRunVariables) unsetenv(name);
  setenv("ZV_KEYS", keysPath.c_str(), 1);
  setenv("ZV_SCREENS", dir.screens().c_str(), 1);
  setenv("ZV_PORT", "sim", 1);
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);

  char previous[4096];
  if (getcwd(previous, sizeof previous) == nullptr || chdir(dir.work().c_str()) != 0) {
    run.screens.err = "cannot enter the work folder";
    return run;
  }
  plat::closePort();  // the next send opens the port of this run's variables
  // Each start pushes its start screen: the last run's level goes, as at a program's end.
  while (screenStackDepth() > 0) popScreen();
  char name[] = "timing_in_process";
  char* argv[] = {name, nullptr};
  startTextProgram(1, argv);
  initTrackHardware();
  setColours(15, 1, true);

  TimingProgram& p = *run.program;
  FixtureExtras extras;
  std::string problem;
  if (!takeFixture(p, fixture, extras, problem)) {
    run.screens.err = "unknown fixture line: " + problem;
  } else {
    if (extras.keys == "file")
      loadLapKeys(p.keyTable);
    else
      defaultKeyTable(p.keyTable);
    setColours(15, 1, true);
    if (!extras.protocol.empty()) openLivePage(p.livePage, extras.protocol);
    p.events = events;
    drawRunScreen(p);
    run.result = runTiming(p);
    if (run.result == 1 && !extras.protocol.empty())
      run.recorded = appendRunRecord(p.race, extras.protocol);
    p.events = nullptr;
    run.screens.exitCode = 0;
  }
  plat::closePort();                                              // flushes the trace
  for (const char* variable : kRunVariables) unsetenv(variable);  // programs started later
  if (chdir(previous) != 0) run.screens.err = "cannot return to the test's folder";
  return run;
}

}  // namespace timingfixture
