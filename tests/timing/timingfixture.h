// A timing run set up from fixture lines and driven inside the test process: the headless
// console, key script, virtual clock and simulated port of the ZV_ variables, started anew
// for each run, and a TimingProgram that the test reads afterwards.
//
// Fixture lines, one "name=value" each:
//   mode=1|2|3  nextRun=N  runMinutes=M  title=...  protocol=file.pro  keys=default|file
//   any of the eleven setting names (groupCount=2, lightBarrier=J, ...)
//   driver=startNumber,firstName,lastName   (in run order, one line each)
// With protocol= a finished run is appended to that file, and the live page is kept
// beside it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/zvtest.h"
#include "zeitnahm/program.h"

namespace timingfixture {

struct FixtureExtras {
  std::string protocol;
  std::string keys = "default";
};

// Puts the fixture lines into the program's race model; false (with the line in problem)
// on a line it does not know.
bool takeFixture(TimingProgram& p, const std::vector<std::string>& lines, FixtureExtras& extras,
                 std::string& problem);

struct InProcessRun {
  std::unique_ptr<TimingProgram> program = std::make_unique<TimingProgram>();
  int result = -1;            // runTiming's
  bool recorded = true;       // appendRunRecord's, when a protocol was named
  zvtest::RunResult screens;  // screensDir, for screenText and screenCount
};

// Runs drawRunScreen and runTiming on the fixture in dir.work(), with ZV_KEYS, ZV_SCREENS,
// ZV_PORT=sim and the further variables of env set for this run only; a finished run is
// appended to the fixture's protocol. events, when given, listens to the run. A key script
// that runs out ends the test process, as it ends a program (exit code 124).
InProcessRun runInProcess(const zvtest::TempDir& dir, const std::vector<std::string>& fixture,
                          const std::vector<std::string>& keys,
                          const std::map<std::string, std::string>& env,
                          RunEventSink* events = nullptr);

}  // namespace timingfixture
