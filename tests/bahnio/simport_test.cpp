// The simulated port: latching like the shift registers, the shared live-view page, the
// scripted light barrier and interruptions asked for by the viewer; the ppdev lookup.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "bahnio/bahnio.h"
#include "platform/clock.h"
#include "platform/port/port.h"
#include "platform/port/portview.h"
#include "tests/support/zvtest.h"

using namespace zvtest;

namespace {

class SimulatedPort : public ::testing::Test {
 protected:
  void SetUp() override { view_ = dir_.root() + "/bahn.view"; }
  void TearDown() override {
    plat::usePortBackend(nullptr);
    if (page_ != nullptr) plat::unmapPortView(page_);
  }
  plat::PortBackend* makePort(uint16_t base, const std::string& barrier = "") {
    std::string error;
    plat::PortBackend* port = plat::makeSimulatedPort(base, view_, barrier, error);
    EXPECT_NE(port, nullptr) << error;
    return port;
  }
  plat::PortViewPage& page() {
    if (page_ == nullptr) {
      std::string error;
      page_ = plat::mapPortView(view_, error);
      EXPECT_NE(page_, nullptr) << error;
    }
    return *page_;
  }
  uint32_t latched() { return plat::readPortView(page()).latched; }
  void at(const char* clock) { ASSERT_TRUE(plat::startVirtualClock(clock)); }

  TempDir dir_;
  std::string view_;
  plat::PortViewPage* page_ = nullptr;
};

TEST_F(SimulatedPort, OutputsChangeOnlyWhenTheChainIsLatched) {
  plat::PortBackend* port = makePort(888);
  plat::usePortBackend(port);
  portBase = 888;
  chainLength = 24;
  chainImage.fill(0);
  setChainBit(17);
  EXPECT_EQ(latched(), 1u << 16);
  uint64_t latches = plat::readPortView(page()).latchCount;

  // Clocking without the latch pulse leaves the outputs as they were.
  for (int i = 0; i < 24; ++i) {
    port->write(888, 129);
    port->write(888, 131);
  }
  EXPECT_EQ(latched(), 1u << 16);
  port->write(889, 132);  // not the data register
  EXPECT_EQ(latched(), 1u << 16);
  port->write(888, 132);
  EXPECT_EQ(latched(), 0xFFFFFFu);
  EXPECT_EQ(plat::readPortView(page()).latchCount, latches + 1);

  setChainBit(20);
  showDigit(1, 0);
  showDigit(5, 9);
  showDigit(9, 0);
  showDigit(13, 5);
  EXPECT_EQ(latched(), (1u << 16) | (1u << 19) | (9u << 4) | (5u << 12));
  EXPECT_EQ(plat::readPortView(page()).portBase, 888u);
}

TEST_F(SimulatedPort, TheNextProgramFindsTheOutputsAsLastLatched) {
  plat::usePortBackend(makePort(632));
  portBase = 632;
  chainImage.fill(0);
  setChainBit(19);
  plat::usePortBackend(nullptr);
  plat::usePortBackend(makePort(632));
  EXPECT_EQ(latched(), 1u << 18);
  clearChain();
  EXPECT_EQ(latched(), 0u);
}

TEST_F(SimulatedPort, ScriptedBarrierHoldsEachValueFromItsTimeOn) {
  std::string script = dir_.root() + "/barrier";
  writeFile(script, "# car 1\n10:00:00.50 1\n10:00:00.53 0\n\n10:00:01.00 1\n");
  at("01.05.1994 10:00:00.00");
  plat::PortBackend* port = makePort(888, script);
  struct Step {
    int64_t advanceMicros;
    int status;
  };
  const Step steps[] = {{0, 0},     {490000, 0}, {10000, 128}, {20000, 128},
                        {10000, 0}, {460000, 0}, {10000, 128}, {5000000, 128}};
  int n = 0;
  for (Step s : steps) {
    plat::advanceVirtualClock(s.advanceMicros);
    EXPECT_EQ(port->read(889), s.status) << "step " << n++;
  }
  delete port;
}

TEST_F(SimulatedPort, MalformedBarrierScriptIsRefusedWithItsLine) {
  std::string script = dir_.root() + "/barrier";
  for (const char* text : {"10:00:00.50 2\n", "10:00 1\n", "ok\n", "10:00:00.50 1 x\n"}) {
    writeFile(script, std::string("10:00:00.00 0\n") + text);
    std::string error;
    EXPECT_EQ(plat::makeSimulatedPort(888, "", script, error), nullptr) << text;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

TEST_F(SimulatedPort, EachViewerInterruptionIsOneInterruptedSpell) {
  at("01.05.1994 10:00:00.00");
  plat::PortBackend* port = makePort(888);
  // A request left from before this program started is not replayed.
  delete port;
  plat::requestInterruption(page());
  port = makePort(888);
  EXPECT_EQ(port->read(889), 0);

  plat::requestInterruption(page());
  plat::requestInterruption(page());
  std::string readings;
  for (int i = 0; i < 16; ++i) {
    readings += port->read(889) != 0 ? '1' : '0';
    EXPECT_EQ(plat::readPortView(page()).barrier, readings.back() == '1' ? 1u : 0u);
    plat::advanceVirtualClock(plat::kMicrosPerHundredth);
  }
  // Two spells of three hundredths, a gap between them, then idle.
  EXPECT_EQ(readings, "1110011100000000");
  delete port;
}

TEST(ParportLookup, FindsTheDeviceWhoseBaseAddressMatches) {
  TempDir dir;
  std::string proc = dir.root() + "/proc";
  for (const char* sub : {"", "/parport0", "/parport1", "/default", "/parport"})
    ASSERT_EQ(mkdir((proc + sub).c_str(), 0755), 0) << sub;
  writeFile(proc + "/parport0/base-addr", "888\t1912\n");
  writeFile(proc + "/parport1/base-addr", "632\t1656\n");
  writeFile(proc + "/parport/base-addr", "956\n");  // not a port's folder
  EXPECT_EQ(plat::findParportDevice(632, proc, "/dev"), "/dev/parport1");
  EXPECT_EQ(plat::findParportDevice(888, proc, "/dev"), "/dev/parport0");
  EXPECT_EQ(plat::findParportDevice(956, proc, "/dev"), "");
  EXPECT_EQ(plat::findParportDevice(1912, proc, "/dev"), "");  // only the first number counts
  EXPECT_EQ(plat::findParportDevice(888, dir.root() + "/none", "/dev"), "");
}

TEST(PortViewFolder, OnlyAPrivateFolderOfThisUserIsUsed) {
  TempDir dir;
  std::string runtime = dir.root() + "/run";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string savedValue = saved != nullptr ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  std::string error;
  EXPECT_EQ(plat::portViewDirectory(error), runtime + "/zorvantik");
  struct stat st {};
  ASSERT_EQ(stat((runtime + "/zorvantik").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Opened to others: refused rather than used.
  chmod((runtime + "/zorvantik").c_str(), 0777);
  error.clear();
  EXPECT_EQ(plat::portViewDirectory(error), "");
  EXPECT_FALSE(error.empty());
  // A planted link is not followed.
  chmod((runtime + "/zorvantik").c_str(), 0700);
  std::string target = dir.root() + "/elsewhere";
  writeFile(target, "");
  ASSERT_EQ(symlink(target.c_str(), (runtime + "/zorvantik/bahn.view").c_str()), 0);
  EXPECT_EQ(plat::mapPortView(runtime + "/zorvantik/bahn.view", error), nullptr);
  EXPECT_EQ(readFile(target), "");

  if (saved != nullptr)
    setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
