// The machine's sound sink on ALSA, configured by a file of the test's own
// (ALSA_CONFIG_PATH): a default device that writes its samples to a file, or none at all.
// The device opens at the first tone, in the background, plays it and is closed once it has
// played out, so no playback thread runs between tones; without a device the bell rings.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/sound/machinesound.h"
#include "threadcount.h"

namespace {

int g_bells = 0;
void countBell() { ++g_bells; }

// Waits up to timeoutMs for the process to be down to one thread again.
bool backToOneThread(int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (threadCount() == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return threadCount() == 1;
}

long fileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool alsaInstalled() {
  void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  return library != nullptr && dlsym(library, "snd_pcm_open") != nullptr;
}

// An ALSA configuration of its own for the test process; removed at the end.
class AlsaConfig {
 public:
  explicit AlsaConfig(const std::string& text)
      : path_("/tmp/zv_alsa_" + std::to_string(getpid()) + ".conf") {
    std::ofstream(path_) << text;
    setenv("ALSA_CONFIG_PATH", path_.c_str(), 1);
  }
  ~AlsaConfig() {
    unsetenv("ALSA_CONFIG_PATH");
    unlink(path_.c_str());
  }

 private:
  std::string path_;
};

}  // namespace

TEST(MachineSound, DeviceOpensForATonePlaysItAndClosesWhenItHasPlayedOut) {
  if (!alsaInstalled()) GTEST_SKIP() << "libasound2 is not installed";
  std::string samples = "/tmp/zv_sound_" + std::to_string(getpid()) + ".raw";
  AlsaConfig config("pcm.!default { type file slave.pcm { type null } file \"" + samples +
                    "\" format \"raw\" }\n");
  ASSERT_TRUE(backToOneThread(1000));
  g_bells = 0;
  {
    auto sink = plat::makeMachineSoundSink(countBell);
    for (int round = 0; round < 2; ++round) {
      sink->tone(800, 100);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      EXPECT_GT(threadCount(), 1) << "round " << round << ": the device plays in the background";
      EXPECT_TRUE(backToOneThread(2000)) << "round " << round << ": the device stays open";
      // 100 ms of 16-bit mono samples at 44.1 kHz reached the device.
      EXPECT_GE(fileSize(samples), 8820) << "round " << round;
      unlink(samples.c_str());
    }
  }
  EXPECT_EQ(g_bells, 0);
}

// Without a device (ALSA knows none) or without a usable libasound (a library of that name
// that holds none of its functions, found first through LD_LIBRARY_PATH in the test of that
// name) every tone rings the bell, at once after the failed open, with no thread left.
TEST(MachineSound, WithoutADeviceEveryToneRingsTheBell) {
  AlsaConfig config("pcm.!default { type hw card 99 }\n");
  g_bells = 0;
  auto sink = plat::makeMachineSoundSink(countBell);
  sink->tone(800, 20);
  sink->settle();
  EXPECT_FALSE(plat::machineSoundOpening());
  EXPECT_TRUE(backToOneThread(1000));
  // The bell belongs to the program's thread: the tone that waited for the failed open
  // rings with the next one.
  EXPECT_EQ(g_bells, 0);
  sink->tone(800, 20);  // straight to the bell: no new thread
  EXPECT_EQ(threadCount(), 1);
  EXPECT_EQ(g_bells, 2);
  sink->tone(800, 20);
  EXPECT_EQ(g_bells, 3);
}
