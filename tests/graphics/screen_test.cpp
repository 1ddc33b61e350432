// Opening the graphics screen, the PNG writer, the keys while it is open, the mouse and the
// window's key table.
#include <gtest/gtest.h>

#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/graphics/mouse.h"
#include "platform/graphics/windowkeys.h"
#include "platform/terminal/keyboard.h"
#include "pngimage.h"
#include "tests/support/zvtest.h"

namespace {

namespace fs = std::filesystem;

// Keys handed out in order; counts what was asked.
class QueueKeys : public plat::KeySource {
 public:
  std::deque<plat::PcKey> keys;
  bool keyWaiting() override { return !keys.empty(); }
  bool waitForKey(int64_t) override { return !keys.empty(); }
  plat::PcKey readKey() override {
    plat::PcKey k = keys.front();
    keys.pop_front();
    return k;
  }
};

class HeadlessScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    pngDir_ = dir_.root() + "/png";
    setenv("ZV_GRAPHICS", ("png:" + pngDir_).c_str(), 1);
  }
  void TearDown() override {
    gfx::closeGraphics();
    plat::setKeySource(nullptr);
    unsetenv("ZV_GRAPHICS");
    unsetenv("ZV_MOUSE");
  }
  int pngCount() const {
    std::error_code ec;
    int n = 0;
    for (const auto& e : fs::directory_iterator(pngDir_, ec)) n += e.path().extension() == ".png";
    return n;
  }
  std::string png(int n) const {
    char name[16];
    std::snprintf(name, sizeof name, "/%03d.png", n);
    return pngDir_ + name;
  }
  zvtest::TempDir dir_;
  std::string pngDir_;
};

TEST_F(HeadlessScreen, WritesAPictureWhenShownOrWaitedOnAndOnlyWhenItChanged) {
  QueueKeys keys;
  keys.keys = {{13, 0}, {0, 59}};
  plat::setKeySource(&keys);
  ASSERT_TRUE(gfx::openGraphics()) << gfx::graphicsFailure();
  EXPECT_STREQ(gfx::graphicsFailure(), "");
  EXPECT_EQ(gfx::maxX(), 639);
  EXPECT_EQ(gfx::maxY(), 479);
  EXPECT_EQ(gfx::currentColour(), gfx::kWhite);
  gfx::setFillStyle(gfx::kSolidFill, gfx::kLightBlue);
  gfx::bar(100, 100, 539, 379);
  gfx::present();
  gfx::present();  // unchanged: no second picture
  ASSERT_EQ(pngCount(), 1);
  zvtest::ScreenPicture picture;
  ASSERT_TRUE(zvtest::readScreenPicture(png(1), picture));
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 480);
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; x += 7) ASSERT_EQ(picture.at(x, y), gfx::getPixel(x, y));
  // A key read through the keyboard layer shows the changed picture first.
  gfx::putPixel(0, 0, gfx::kRed);
  EXPECT_TRUE(plat::keyWaiting());
  EXPECT_EQ(pngCount(), 1);  // a key test alone writes nothing
  plat::PcKey key = plat::readPcKey();
  EXPECT_EQ(key.ch, 13);
  EXPECT_EQ(pngCount(), 2);
  EXPECT_EQ(gfx::readGraphicsKey().scan, 59);
  gfx::line(0, 5, 100, 5);
  gfx::closeGraphics();
  EXPECT_EQ(pngCount(), 3);
  ASSERT_TRUE(zvtest::readScreenPicture(png(3), picture));
  EXPECT_EQ(picture.at(50, 5), gfx::kWhite);
  // Closed, the program's own key source serves again.
  EXPECT_EQ(plat::currentKeySource(), &keys);
  EXPECT_FALSE(gfx::graphicsOpen());
}

TEST_F(HeadlessScreen, ReopeningStartsFromTheDefaultState) {
  ASSERT_TRUE(gfx::openGraphics());
  gfx::setColour(gfx::kRed);
  gfx::putPixel(10, 10, gfx::kGreen);
  gfx::closeGraphics();
  ASSERT_TRUE(gfx::openGraphics());
  EXPECT_EQ(gfx::currentColour(), gfx::kWhite);
  EXPECT_EQ(gfx::getPixel(10, 10), 0);
}

TEST_F(HeadlessScreen, ScriptedMousePressesComeOneForEachPollWithinTheRanges) {
  std::string script = dir_.root() + "/mouse";
  zvtest::writeFile(script, "40 20\n# a comment\n\n30 45\n600 400\n");
  setenv("ZV_MOUSE", script.c_str(), 1);
  ASSERT_TRUE(gfx::openGraphics());
  gfx::MouseResetResult reset = gfx::mouseReset();
  EXPECT_NE(reset.status, 0);
  EXPECT_GT(reset.buttonCount, 0);
  gfx::mouseSetRanges(9, 69, 9, 54);
  struct Poll {
    int buttons, x, y;
  };
  const Poll expected[] = {{gfx::kLeftButtonBit, 40, 20},
                           {gfx::kLeftButtonBit, 30, 45},
                           {gfx::kLeftButtonBit, 69, 54},  // confined to the ranges
                           {0, 69, 54}};                   // the script has run out
  for (const Poll& e : expected) {
    gfx::MousePressInfo info = gfx::mouseGetPressInfo(gfx::kLeftButton);
    EXPECT_EQ(info.buttons, e.buttons);
    gfx::MousePosition at = gfx::mouseGetPosition();
    EXPECT_EQ(at.x, e.x);
    EXPECT_EQ(at.y, e.y);
    EXPECT_EQ(at.buttons, e.buttons);
  }
  // A range with a 0 in it is left as it was; set positions are confined too.
  gfx::mouseSetRanges(0, 300, 0, 300);
  gfx::mouseSetPosition(200, 5);
  EXPECT_EQ(gfx::mouseGetPosition().x, 69);
  EXPECT_EQ(gfx::mouseGetPosition().y, 9);
}

TEST_F(HeadlessScreen, WithoutAMouseEveryCallIsHarmless) {
  ASSERT_TRUE(gfx::openGraphics());
  EXPECT_EQ(gfx::mouseReset().status, 0);
  gfx::mouseShow();
  gfx::mouseSetSensitivity(64, 64, 64);
  gfx::mouseSetPosition(60, 50);
  EXPECT_EQ(gfx::mouseGetPressInfo(gfx::kLeftButton).buttons, 0);
  gfx::MousePosition at = gfx::mouseGetPosition();
  EXPECT_EQ(at.buttons, 0);
  EXPECT_EQ(at.x, 60);  // the position set is kept, as the panel expects
  EXPECT_EQ(at.y, 50);
  gfx::mouseHide();
}

TEST_F(HeadlessScreen, RefusesAMalformedSettingOrAFolderThatCannotBeMade) {
  for (std::string setting : {"jpg:/tmp/x", "png:", "png:/proc/zorvantik/pictures"}) {
    SCOPED_TRACE(setting);
    setenv("ZV_GRAPHICS", setting.c_str(), 1);
    EXPECT_FALSE(gfx::openGraphics());
    EXPECT_NE(std::string(gfx::graphicsFailure()).find("ZV_GRAPHICS"), std::string::npos);
    EXPECT_FALSE(gfx::graphicsOpen());
  }
}

TEST(GraphicsWithoutDisplay, NoDisplayAndInvisibleDriversAreNoGraphicsScreen) {
  unsetenv("ZV_GRAPHICS");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_FALSE(gfx::openGraphics());
  EXPECT_STRNE(gfx::graphicsFailure(), "");
  for (const char* driver : {"dummy", "offscreen"}) {
    setenv("SDL_VIDEODRIVER", driver, 1);
    EXPECT_FALSE(gfx::openGraphics()) << driver;
    EXPECT_STRNE(gfx::graphicsFailure(), "");
  }
  unsetenv("SDL_VIDEODRIVER");
}

TEST(WindowKeys, KeysWithoutTextBecomePcKeys) {
  struct Case {
    const char* name;
    SDL_Scancode scancode;
    int modifiers;
    bool mapped;
    plat::PcKey key;
  };
  const Case cases[] = {
      {"Esc", SDL_SCANCODE_ESCAPE, 0, true, {27, 0}},
      {"Return", SDL_SCANCODE_RETURN, 0, true, {13, 0}},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, 0, true, {13, 0}},
      {"Backspace", SDL_SCANCODE_BACKSPACE, 0, true, {8, 0}},
      {"Shift+Tab", SDL_SCANCODE_TAB, KMOD_LSHIFT, true, {0, 15}},
      {"F1", SDL_SCANCODE_F1, 0, true, {0, 59}},
      {"Shift+F1", SDL_SCANCODE_F1, KMOD_RSHIFT, true, {0, 84}},
      {"Ctrl+F6", SDL_SCANCODE_F6, KMOD_LCTRL, true, {0, 99}},
      {"Alt+F10", SDL_SCANCODE_F10, KMOD_LALT, true, {0, 113}},
      {"Left", SDL_SCANCODE_LEFT, 0, true, {0, 75}},
      {"Right", SDL_SCANCODE_RIGHT, 0, true, {0, 77}},
      {"Ctrl+Left", SDL_SCANCODE_LEFT, KMOD_RCTRL, true, {0, 115}},
      {"Home", SDL_SCANCODE_HOME, 0, true, {0, 71}},
      {"Ctrl+PgDn", SDL_SCANCODE_PAGEDOWN, KMOD_LCTRL, true, {0, 118}},
      {"Alt+Q", SDL_SCANCODE_Q, KMOD_LALT, true, {0, 16}},
      {"Alt+H", SDL_SCANCODE_H, KMOD_LALT, true, {0, 35}},
      {"Ctrl+C", SDL_SCANCODE_C, KMOD_LCTRL, true, {3, 0}},
      {"a plain letter comes as text", SDL_SCANCODE_A, 0, false, {}},
      {"Space comes as text", SDL_SCANCODE_SPACE, 0, false, {}},
      {"Shift alone", SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, false, {}},
      {"keypad 8 without NumLock is Up", SDL_SCANCODE_KP_8, 0, true, {0, 72}},
      {"keypad 3 without NumLock is PgDn", SDL_SCANCODE_KP_3, 0, true, {0, 81}},
      {"keypad 0 without NumLock is Ins", SDL_SCANCODE_KP_0, 0, true, {0, 82}},
      {"keypad point without NumLock is Del", SDL_SCANCODE_KP_PERIOD, 0, true, {0, 83}},
      {"keypad 4 with NumLock comes as text", SDL_SCANCODE_KP_4, KMOD_NUM, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::PcKey key{99, 99};
    EXPECT_EQ(gfx::pcKeyFromWindowKey(c.scancode, c.modifiers, key), c.mapped);
    if (!c.mapped) continue;
    EXPECT_EQ(key.ch, c.key.ch);
    EXPECT_EQ(key.scan, c.key.scan);
  }
}

}  // namespace
