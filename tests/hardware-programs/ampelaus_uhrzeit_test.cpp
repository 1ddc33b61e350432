// ampelaus and uhrzeit run headless against the simulated port, checked through the trace.
#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/zvtest.h"
#include "trace.h"

using namespace zvtest;

namespace {

std::string keyFile(const std::string& address) {
  std::vector<std::string> lines = {"TASTATURBELEGUNG und so", address};
  for (int k = 0; k < 50; ++k) lines.push_back("a");
  return crlfLines(lines);
}

RunResult runTraced(const std::string& program, TempDir& dir, RunOptions options = {}) {
  options.env["ZV_PORT"] = "sim";
  options.env["ZV_PORT_TRACE"] = dir.root() + "/trace";
  return runProgram(program, dir, options);
}

TEST(Ampelaus, ClearsTheChainAtTheConfiguredAddress) {
  struct Case {
    const char* what;
    std::optional<std::string> keyFileBytes;  // none: no tast.kbd
    uint16_t address;
  };
  const Case cases[] = {
      {"no tast.kbd", std::nullopt, 888},
      {"632", keyFile("632"), 632},
      {"$278", keyFile("$278"), 632},
      {"empty tast.kbd: no header", "", 888},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.keyFileBytes) writeFile(dir.file("tast.kbd"), *c.keyFileBytes);
    RunResult r = runTraced("ampelaus", dir);
    ASSERT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(parseTrace(readFile(dir.root() + "/trace")), chainWrites(c.address, 0)) << c.what;
  }
}

TEST(Ampelaus, AKeyFileThatCannotBeOpenedCountsAsMissing) {
  // Root opens any file: the program runs as nobody.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run ampelaus as another user";
  TempDir dir;
  for (const std::string& p : {dir.root(), dir.work(), dir.screens()}) chmod(p.c_str(), 0777);
  writeFile(dir.file("tast.kbd"), keyFile("632"));
  chmod(dir.file("tast.kbd").c_str(), 0000);
  RunResult r = runTraced("ampelaus", dir, {.runAsUid = 65534});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(parseTrace(readFile(dir.root() + "/trace")), chainWrites(888, 0));
}

TEST(Ampelaus, AnAddressLineThatIsNoNumberIsARuntimeError) {
  TempDir dir;
  writeFile(dir.file("tast.kbd"), keyFile("$"));
  RunResult r = runTraced("ampelaus", dir);
  EXPECT_EQ(r.exitCode, 106);
  EXPECT_NE(r.err.find("Runtime error 106"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(dir.root() + "/trace"));  // nothing reached the port
}

TEST(Ampelaus, ABackendThatCannotServeEndsTheProgramWithAReason) {
  struct Case {
    const char* port;
    const char* barrier;  // contents of a ZV_BARRIER script, nullptr for none
    int exitCode;
    const char* message;
  };
  const Case cases[] = {
      {"parallel", nullptr, 125, "ZV_PORT: expected auto, sim, ppdev:/dev/parportN or io"},
      {"ppdev:/dev/zv-no-such-port", nullptr, 5, "/dev/zv-no-such-port"},
      {"sim", "09:00:00.00 1\nsoon 0\n", 125, "ZV_BARRIER: line 2"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunOptions options{.env = {{"ZV_PORT", c.port}}};
    if (c.barrier != nullptr) {
      writeFile(dir.root() + "/barrier", c.barrier);
      options.env["ZV_BARRIER"] = dir.root() + "/barrier";
    }
    RunResult r = runProgram("ampelaus", dir, options);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.port;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(Uhrzeit, ShowsHoursAndMinutesOnTheDisplayAndEndsDark) {
  struct Case {
    const char* clock;
    const char* key;
    const char* shown;
  };
  const Case cases[] = {
      {"01.05.1994 09:05:07.00", "@09:05:07.50 Space", "09:05:07"},
      // Started on a full second: shown at once, not a second of 00:00 first.
      {"01.05.1994 09:05:00.00", "@09:05:00.50 Space", "09:05:00"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunResult r = runTraced("uhrzeit", dir, {.keys = {c.key}, .env = {{"ZV_CLOCK", c.clock}}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<PortAccess> trace = parseTrace(readFile(dir.root() + "/trace"));
    for (const PortAccess& a : trace) ASSERT_EQ(a.address, 888);
    std::vector<uint32_t> states = latchedStates(trace);
    // Cleared, display enable, four digits, cleared again.
    ASSERT_EQ(states.size(), 7u) << c.clock;
    EXPECT_EQ(states[0], 0u);
    EXPECT_EQ(states[1], 1u << 19);
    uint32_t shown = states[5];
    EXPECT_EQ(digitAt(shown, 1), 0);
    EXPECT_EQ(digitAt(shown, 5), 9);
    EXPECT_EQ(digitAt(shown, 9), 0);
    EXPECT_EQ(digitAt(shown, 13), 5);
    EXPECT_EQ(shown & ~0xFFFFu, 1u << 19);  // no lamp, enable on
    EXPECT_EQ(states[6], 0u);
    EXPECT_EQ(trace.size(), 7u * 50);

    std::string screen = r.finalText();
    EXPECT_EQ(cells(screen, 13, 36, 43), c.shown);
    EXPECT_EQ(row(screen, 13).find_first_not_of(' '), 35u);
  }
}

TEST(Uhrzeit, RewritesOncePerSecondUntilAKey) {
  TempDir dir;
  RunResult r =
      runTraced("uhrzeit", dir,
                {.keys = {"@10:59:58.20 Enter"}, .env = {{"ZV_CLOCK", "01.05.1994 10:59:56.90"}}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<uint32_t> states = latchedStates(parseTrace(readFile(dir.root() + "/trace")));
  // Seconds 56, 57, 58: four digits each; the hour turns at 11:00 only after the key.
  ASSERT_EQ(states.size(), 2u + 3 * 4 + 1);
  EXPECT_EQ(digitAt(states[13], 1) * 1000 + digitAt(states[13], 5) * 100 +
                digitAt(states[13], 9) * 10 + digitAt(states[13], 13),
            1059);
  EXPECT_EQ(cells(r.finalText(), 13, 36, 43), "10:59:58");
  EXPECT_EQ(states.back(), 0u);
}

TEST(Uhrzeit, AKeyWaitingAtTheStartEndsItWithoutDigits) {
  TempDir dir;
  RunResult r =
      runTraced("uhrzeit", dir, {.keys = {"Esc"}, .env = {{"ZV_CLOCK", "01.05.1994 09:05:07.00"}}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<uint32_t> states = latchedStates(parseTrace(readFile(dir.root() + "/trace")));
  EXPECT_EQ(states, (std::vector<uint32_t>{0, 1u << 19, 0}));
}

// On the real clock with no key left, the clock ends by itself instead of polling on.
TEST(Uhrzeit, AScriptThatRanOutEndsTheClockOnTheRealClockToo) {
  TempDir dir;
  RunResult r = runTraced("uhrzeit", dir, {.keys = {}});
  EXPECT_EQ(r.exitCode, 124) << r.err;
  EXPECT_NE(r.err.find("key script exhausted"), std::string::npos) << r.err;
  EXPECT_EQ(cells(r.finalText(), 13, 38, 38), ":");  // the time was shown meanwhile
}

}  // namespace
