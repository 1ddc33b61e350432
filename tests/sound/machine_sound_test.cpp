// The machine's sound sink on SDL's disk driver (it writes the samples to a file): the
// device opens at the first tone, in the background, plays it, and is closed once the queue
// has played out, so no playback thread runs between tones; the next tone opens it again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/sdlload.h"
#include "platform/sound/sound.h"
#include "platform/terminal/terminal.h"
#include "threadcount.h"

namespace {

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

}  // namespace

TEST(MachineSound, DeviceOpensForATonePlaysItAndClosesWhenTheQueueIsEmpty) {
  if (plat::sdlLibrary() == nullptr) GTEST_SKIP() << "SDL2 is not installed";
  std::string file = "/tmp/zv_sound_" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  ASSERT_TRUE(backToOneThread(1000));
  {
    auto sink = plat::makeMachineSoundSink();
    sink->tone(800, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_GT(threadCount(), 1) << "the device plays in the background";
    EXPECT_TRUE(backToOneThread(2000)) << "the device stays open after the queue played out";
    // 100 ms of 16-bit mono samples at 44.1 kHz reached the device.
    EXPECT_GE(fileSize(file), 8820);
    unlink(file.c_str());

    sink->tone(800, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_GT(threadCount(), 1) << "the next tone opens it again";
    EXPECT_TRUE(backToOneThread(2000));
    EXPECT_GE(fileSize(file), 8820);
  }
  unlink(file.c_str());
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
}
