// Test driver for the timing run as a program of its own (the live-page tests run it): sets
// up a race from a fixture file, shows the run screen, runs runTiming and prints the outcome
// and every slot to standard output. The fixture lines are those of timingfixture.h (race.txt
// in the current directory, or the file named by the first argument).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bahnio/bahnio.h"
#include "platform/files/textfile.h"
#include "platform/runtime.h"
#include "textui/screen.h"
#include "timingfixture.h"
#include "zeitnahm/flow.h"

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  initTrackHardware();
  setColours(15, 1, true);

  std::string fixture = plat::argumentCount() >= 1 ? plat::argument(1) : "race.txt";
  plat::TextInput in;
  if (int code = plat::openTextInput(in, fixture)) plat::runtimeError(code);
  std::vector<std::string> lines;
  std::string line;
  while (plat::readTextLine(in, line, 255)) lines.push_back(line);
  plat::closeTextInput(in);

  auto program = std::make_unique<TimingProgram>();
  TimingProgram& p = *program;
  timingfixture::FixtureExtras extras;
  std::string problem;
  if (!timingfixture::takeFixture(p, lines, extras, problem)) {
    std::fprintf(stderr, "unknown fixture line: %s\n", problem.c_str());
    plat::endProgram(2);
  }
  if (extras.keys == "file")
    loadLapKeys(p.keyTable);
  else
    defaultKeyTable(p.keyTable);
  setColours(15, 1, true);

  if (!extras.protocol.empty()) openLivePage(p.livePage, extras.protocol);
  drawRunScreen(p);
  int result = runTiming(p);
  std::printf("result %d\n", result);
  std::printf("start %d\n", p.race.startTime);
  std::printf("minutes %d\n", p.race.runMinutes);
  std::printf("contacts %d\n", p.timing.contacts.length);
  std::printf("expired %d\n", p.timing.expired ? 1 : 0);
  std::printf("samples %lld\n", static_cast<long long>(p.timing.barrierSamples));
  for (int i = 1; i <= p.race.runDriverCount; ++i) {
    const RunSlot& s = p.race.slots[i - 1];
    std::printf("slot %d laps %d penalty %d last %d best %d total %d entries", i, s.laps,
                s.penaltyLaps, s.lastLap, s.bestLap, s.totalTime);
    for (int k = 0; k < s.laps; ++k) std::printf(" %d", s.lapEntries[k]);
    std::printf("\n");
  }
  std::fflush(stdout);
  if (result == 1 && !extras.protocol.empty() && !appendRunRecord(p.race, extras.protocol))
    std::printf("not recorded\n");
  std::fflush(stdout);
  plat::endProgram(0);
}
