// bahnsicht shows what the simulated port latched and asks it for barrier interruptions.
#include <gtest/gtest.h>

#include <map>

#include "bahnio/bahnio.h"
#include "platform/clock.h"
#include "platform/port/port.h"
#include "platform/port/portview.h"
#include "tests/support/zvtest.h"

using namespace zvtest;

namespace {

TEST(Bahnsicht, ShowsTheLatchedChainAndSendsInterruptions) {
  TempDir dir;
  std::string view = dir.root() + "/bahn.view";
  std::string error;
  plat::PortBackend* port = plat::makeSimulatedPort(888, view, "", error);
  ASSERT_NE(port, nullptr) << error;
  plat::usePortBackend(port);
  portBase = 888;
  chainLength = 24;
  chainImage.fill(0);
  setChainBit(kChainRed);
  setChainBit(kChainDisplayEnable);
  showDigit(kChainDigit1, 0);
  showDigit(kChainDigit2, 9);
  showDigit(kChainDigit3, 0);
  showDigit(kChainDigit4, 5);
  chainImage[kChainGreen] = 1;  // set but never sent: not on the outputs

  RunResult r = runProgram("bahnsicht", dir,
                           {.keys = {"Space", "Space", "Esc"}, .env = {{"ZV_PORT_VIEW", view}}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string screen = r.finalText();
  EXPECT_NE(screen.find("Codes: 0 9 0 5"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Anzeige       : ein"), std::string::npos);
  EXPECT_NE(screen.find("Signal        : aus"), std::string::npos);
  EXPECT_NE(screen.find("Unterbrechungen gesendet: 2"), std::string::npos);
  EXPECT_NE(screen.find("Port 888"), std::string::npos);
  // Red lit, yellow and green dark.
  EXPECT_EQ(cells(screen, 7, 9, 12), "████");
  EXPECT_EQ(cells(screen, 10, 9, 12), "┌──┐");
  EXPECT_EQ(cells(screen, 13, 9, 12), "┌──┐");
  // The second digit shows a 9 (rows 7 to 11), the first a 0.
  EXPECT_EQ(cells(screen, 8, 32, 37), "██  ██");
  EXPECT_EQ(cells(screen, 9, 32, 37), "██████");
  EXPECT_EQ(cells(screen, 10, 32, 37), "    ██");
  EXPECT_EQ(cells(screen, 9, 24, 29), "██  ██");

  // The port serves the two requests as two interruptions.
  int changes = 0, last = 0;
  for (int i = 0; i < 2000 && changes < 4; ++i) {
    int bit = readLightBarrier();
    if (bit != last) ++changes;
    last = bit;
    plat::sleepMicros(1000);
  }
  EXPECT_EQ(changes, 4);
  plat::usePortBackend(nullptr);
}

TEST(Bahnsicht, NamesTheProgramThatLatchedLast) {
  TempDir dir;
  std::string view = dir.root() + "/bahn.view";
  const std::map<std::string, std::string> env{{"ZV_PORT_VIEW", view}, {"ZV_PORT", "sim"}};
  for (const char* program : {"uhrzeit", "ampelaus"}) {
    RunResult r = runProgram(program, dir, {.keys = {"Esc"}, .env = env});
    ASSERT_EQ(r.exitCode, 0) << program << ": " << r.err;
    r = runProgram("bahnsicht", dir, {.keys = {"Esc"}, .env = env});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.finalText().find(std::string("Programm ") + program + ", "), std::string::npos)
        << r.finalText();
  }
}

TEST(Bahnsicht, AViewFileThatIsNotOneIsLeftAlone) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a protocol", crlfLines({"PROTOKOLL2_94", "2", "3"})},
      {"a page of other bytes", std::string(4096, 'x')},
      {"the view's header on a larger file", std::string("OPVZ", 4) + std::string(8188, '\0')},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string view = dir.file("rennen.pro");
    writeFile(view, c.bytes);
    const std::map<std::string, std::string> env{{"ZV_PORT_VIEW", view}, {"ZV_PORT", "sim"}};
    RunResult r = runProgram("ampelaus", dir, {.keys = {"Esc"}, .env = env});
    EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
    r = runProgram("bahnsicht", dir, {.keys = {"Esc"}, .env = env});
    EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
    EXPECT_NE(r.screenText(1).find("keine Streckenanzeige-Datei"), std::string::npos)
        << c.what << "\n"
        << r.screenText(1);
    EXPECT_EQ(readFile(view), c.bytes) << c.what;
  }
  // An empty file (one being created) is taken.
  TempDir dir;
  std::string view = dir.root() + "/bahn.view";
  writeFile(view, "");
  RunResult r = runProgram("ampelaus", dir,
                           {.keys = {"Esc"}, .env = {{"ZV_PORT_VIEW", view}, {"ZV_PORT", "sim"}}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(view).size(), 4096u);
}

}  // namespace
