// The graphics screen in a real SDL window on an Xvfb of the test's own: keys and mouse
// presses made with xdotool reach the program in PC form and screen pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ownxserver.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/mouse.h"
#include "platform/terminal/keyboard.h"

namespace {

bool haveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs xdotool on the test's display.
void xdotool(const std::string& display, const std::string& arguments) {
  std::string command = "DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Polls the keyboard layer (which pumps the window) for up to ten seconds: xdotool's events
// reach the window late on a loaded machine.
bool keyWithin10s() {
  for (int i = 0; i < 1000; ++i) {
    if (plat::keyWaiting()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(GraphicsWindow, KeysAndMousePressesReachTheProgram) {
  for (const char* tool : {"Xvfb", "xdotool"})
    if (!haveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  zvtest::OwnXServer x;
  if (!x.start()) GTEST_SKIP() << "Xvfb did not start";
  setenv("DISPLAY", x.display().c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("ZV_GRAPHICS");
  ASSERT_TRUE(gfx::openGraphics()) << gfx::graphicsFailure();
  EXPECT_TRUE(gfx::graphicsInWindow());
  gfx::present();
  // The window is named after the program; the pointer is put over it for the keys.
  std::string search = "search --sync --name '^graphics_window_test$'";
  xdotool(x.display(), search + " mousemove --window %1 20 20");
  xdotool(x.display(), "key F1 a Escape");
  struct Expected {
    uint8_t ch, scan;
  };
  for (Expected e : {Expected{0, 59}, Expected{'a', 0}, Expected{27, 0}}) {
    ASSERT_TRUE(keyWithin10s());
    plat::PcKey key = plat::readPcKey();
    EXPECT_EQ(key.ch, e.ch);
    EXPECT_EQ(key.scan, e.scan);
  }
  // A left press at window pixel (80, 90) is screen pixel (40, 45) at scale 2 (the window
  // on a 1280 x 1024 display).
  gfx::mouseReset();
  gfx::mouseSetRanges(9, 69, 9, 54);
  xdotool(x.display(), search + " mousemove --window %1 80 90 click 1");
  gfx::MousePressInfo info;
  for (int i = 0; i < 1000 && info.pressCount == 0; ++i) {
    info = gfx::mouseGetPressInfo(gfx::kLeftButton);
    if (info.pressCount == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(info.pressCount, 1);
  EXPECT_EQ(info.x, 40);
  EXPECT_EQ(info.y, 45);
  EXPECT_EQ(gfx::mouseGetPressInfo(gfx::kLeftButton).pressCount, 0);  // counted once
  // Set position puts the pointer there; the ranges hold it.
  gfx::mouseSetPosition(60, 50);
  EXPECT_EQ(gfx::mouseGetPosition().x, 60);
  gfx::mouseSetPosition(200, 200);
  EXPECT_EQ(gfx::mouseGetPosition().x, 69);
  EXPECT_EQ(gfx::mouseGetPosition().y, 54);
  gfx::closeGraphics();
  EXPECT_FALSE(gfx::graphicsOpen());
  // Each chart opens and closes the screen again; the window comes back every time.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(gfx::openGraphics()) << "round " << round << ": " << gfx::graphicsFailure();
    gfx::bar(0, 0, 100, 100);
    gfx::present();
    gfx::closeGraphics();
  }
}

}  // namespace
