// Runs with a library named like SDL2 that holds none of its functions (LD_LIBRARY_PATH):
// tones must fall back to the bell at once, with no thread left running.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sdlload.h"
#include "platform/sound/sound.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_session.h"
#include "threadcount.h"

TEST(MachineSound, WithoutUsableSdlTonesFallBackToTheBell) {
  ASSERT_EQ(plat::sdlSymbol("SDL_InitSubSystem"), nullptr) << "the stand-in was not found first";
  auto sink = plat::makeMachineSoundSink();
  for (int i = 0; i < 3; ++i) sink->tone(800, 20);
  plat::settleMachineSound();
  EXPECT_FALSE(plat::machineSoundOpening());
  for (int waited = 0; waited < 1000 && threadCount() != 1; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(threadCount(), 1);
  sink->tone(800, 20);  // straight to the bell: no new thread
  EXPECT_EQ(threadCount(), 1);
}
