// Test driver for the timing run: sets up a race from a fixture file, shows the run screen,
// runs runTiming and prints the outcome and every slot to standard output.
//
// Fixture (race.txt in the current directory, or the file named by the first argument),
// one "name=value" per line:
//   mode=1|2|3  nextRun=N  runMinutes=M  title=...  protocol=file.pro  keys=default|file
//   any of the eleven setting names (groupCount=2, lightBarrier=J, ...)
//   driver=startNumber,firstName,lastName   (in run order, one line each)
// With protocol= a finished run is appended to that file, and the live page is kept
// beside it.
#include <cstdio>
#include <string>

#include "bahnio/bahnio.h"
#include "platform/files/textfile.h"
#include "platform/runtime.h"
#include "racefiles/racemodel.h"
#include "textui/boxes.h"
#include "textui/screen.h"
#include "zeitnahm/livepage.h"
#include "zeitnahm/timingrun.h"

namespace {

bool setSetting(const std::string& name, const std::string& value) {
  static const char* const kNames[kSettingCount] = {
      "groupCount",   "heatsPerGroup",  "heatMinutes",  "heatsDropped",
      "finalMinutes", "eventTitle",     "trackLength",  "lightBarrier",
      "trafficLight", "digitalDisplay", "preRunMinutes"};
  for (int n = 1; n <= kSettingCount; ++n)
    if (name == kNames[n - 1]) {
      settingText(race.settings, n) = value;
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

}  // namespace

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  initTrackHardware();
  setColours(15, 1, true);

  std::string fixture = plat::argumentCount() >= 1 ? plat::argument(1) : "race.txt";
  plat::TextInput in;
  if (int code = plat::openTextInput(in, fixture)) plat::runtimeError(code);
  clearDriverTable();
  race.mode = RaceMode::Group;
  std::string protocol, keys = "default", line;
  int drivers = 0;
  while (plat::readTextLine(in, line, 255)) {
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
      protocol = value;
    } else if (name == "keys") {
      keys = value;
    } else if (name == "driver" && drivers < kMaxDrivers) {
      std::size_t pos = 0;
      DriverFields& d = race.drivers[drivers++];
      d[kFieldStartNumber] = field(value, pos);
      d[kFieldFirstName] = field(value, pos);
      d[kFieldLastName] = field(value, pos);
    } else if (!setSetting(name, value)) {
      std::fprintf(stderr, "unknown fixture line: %s\n", line.c_str());
      plat::endProgram(2);
    }
  }
  plat::closeTextInput(in);
  race.driverCount = static_cast<uint8_t>(drivers);
  race.runDriverCount = static_cast<uint8_t>(drivers);
  if (keys == "file") {
    clearWindow();
    if (KeyTableLoad load = loadKeyTable(keyTable); !load.problem.empty()) errorBox(load.problem);
  } else {
    defaultKeyTable(keyTable);
  }
  setColours(15, 1, true);

  if (!protocol.empty()) openLivePage(protocol);
  drawRunScreen();
  int result = runTiming();
  std::printf("result %d\n", result);
  std::printf("start %d\n", race.startTime);
  std::printf("minutes %d\n", race.runMinutes);
  std::printf("contacts %d\n", timing.contacts.length);
  std::printf("expired %d\n", timing.expired ? 1 : 0);
  std::printf("samples %lld\n", static_cast<long long>(timing.barrierSamples));
  for (int i = 1; i <= race.runDriverCount; ++i) {
    const RunSlot& s = race.slots[i - 1];
    std::printf("slot %d laps %d penalty %d last %d best %d total %d entries", i, s.laps,
                s.penaltyLaps, s.lastLap, s.bestLap, s.totalTime);
    for (int k = 0; k < s.laps; ++k) std::printf(" %d", s.lapEntries[k]);
    std::printf("\n");
  }
  std::fflush(stdout);
  if (result == 1 && !protocol.empty() && !appendRunRecord(protocol)) std::printf("not recorded\n");
  std::fflush(stdout);
  plat::endProgram(0);
}
