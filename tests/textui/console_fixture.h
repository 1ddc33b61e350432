// In-process headless console for library tests: scripted keys, a snapshot of the screen at
// every key read, and the library state put back to a fresh program's start.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sound/sound.h"
#include "platform/terminal/console.h"
#include "platform/terminal/headless.h"
#include "platform/terminal/keyboard.h"
#include "textui/textui.h"

namespace textuitest {

// Keys from a list; each read first records the screen as it stood.
class ScriptedKeys : public plat::KeySource {
 public:
  std::vector<plat::PcKey> keys;
  std::vector<plat::ScreenImage> screens;  // screens[i]: the screen at the i-th read
  std::vector<bool> cursorShown;           // and whether the cursor was shown
  std::size_t next = 0;

  bool keyWaiting() override { return next < keys.size(); }
  bool waitForKey(int64_t) override { return keyWaiting(); }
  plat::PcKey readKey() override {
    screens.push_back(plat::displayMemory());
    cursorShown.push_back(plat::cursorShown());
    if (next >= keys.size()) throw std::runtime_error("key script exhausted");
    return keys[next++];
  }
};

// Key script lines as the ZV_KEYS files take them ("Esc", "\"text\"", "9", "Alt+H" ...).
inline std::vector<plat::PcKey> parseKeys(const std::vector<std::string>& lines) {
  std::vector<plat::PcKey> out;
  for (const std::string& line : lines) {
    std::string error;
    std::vector<plat::ScriptKey> keys;
    if (!plat::parseScriptLine(line, error, keys)) throw std::runtime_error(line + ": " + error);
    for (const auto& k : keys) out.push_back(k.key);
  }
  return out;
}

inline std::string text(const plat::ScreenImage& s) { return plat::screenText(s); }
// Row y of a screen as UTF-8, and a range of columns of it.
inline std::string rowOf(const plat::ScreenImage& s, int y) {
  std::string all = plat::screenText(s);
  std::size_t start = 0;
  for (int i = 1; i < y; ++i) start = all.find('\n', start) + 1;
  return all.substr(start, all.find('\n', start) - start);
}
inline std::string cellsOf(const plat::ScreenImage& s, int y, int x1, int x2) {
  std::string out;
  for (int x = x1; x <= x2; ++x) plat::appendUtf8(out, plat::kCp437ToUnicode[s.charAt(x, y)]);
  return out;
}

// Column (1-based) where the CP437 text starts on row y, 0 when it is not there.
inline int findColumn(const plat::ScreenImage& s, int y, std::string_view cp437) {
  std::string r;
  for (int x = 1; x <= 80; ++x) r += static_cast<char>(s.charAt(x, y));
  std::size_t at = r.find(cp437);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// Everything a box or overlay must leave as it found it.
struct UiState {
  plat::ScreenImage screen;
  uint8_t attribute;
  WindowState window;
  uint16_t cursorVisible;
  ColourPair normal;
  int depth;
};

inline UiState captureState() {
  return {plat::displayMemory(), plat::textAttribute(), getWindow(),
          ::cursorVisible,       normalColours(),       screenStackDepth()};
}

inline void expectSameState(const UiState& a, const UiState& b, const std::string& what) {
  EXPECT_TRUE(a.screen.bytes == b.screen.bytes) << what << ": screen changed";
  EXPECT_EQ(a.attribute, b.attribute) << what << ": current colours";
  EXPECT_EQ(a.normal.foreground, b.normal.foreground) << what;
  EXPECT_EQ(a.normal.background, b.normal.background) << what;
  EXPECT_EQ(a.window.x1, b.window.x1) << what;
  EXPECT_EQ(a.window.y1, b.window.y1) << what;
  EXPECT_EQ(a.window.x2, b.window.x2) << what;
  EXPECT_EQ(a.window.y2, b.window.y2) << what;
  EXPECT_EQ(a.window.cursorX, b.window.cursorX) << what << ": cursor column";
  EXPECT_EQ(a.window.cursorY, b.window.cursorY) << what << ": cursor row";
  EXPECT_EQ(a.cursorVisible, b.cursorVisible) << what << ": cursorVisible";
  EXPECT_EQ(a.depth, b.depth) << what << ": screen stack depth";
}

// A fresh program: start-up sequence of the library with the suite's help file.
class Console : public ::testing::Test {
 protected:
  ScriptedKeys keys;

  void SetUp() override {
    plat::setKeySource(&keys);
    plat::setMonochromeDisplay(false);
    while (screenStackDepth() > 0) popScreen();
    soundEnabled = true;
    initScreen();
    resetWindows();
    useHelpFile(std::string(ZV_TEST_SOURCE_DIR) + "/data/SysHelp.Hlp");
    beginHelp();
    initCursor();
  }
  void TearDown() override { plat::setKeySource(nullptr); }

  void press(const std::vector<std::string>& lines) {
    keys.keys = parseKeys(lines);
    keys.next = 0;
    keys.screens.clear();
    keys.cursorShown.clear();
  }
  // True when every key of the script was used.
  bool allKeysUsed() const { return keys.next == keys.keys.size(); }

  // A busy screen under a program pair, a sub-window and a cursor off its home.
  void busyScreen(int fg = 14, int bg = 1) {
    setColours(fg, bg, true);
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) {
        plat::displayMemory().charAt(x, y) = static_cast<uint8_t>('A' + (x + y) % 26);
        plat::displayMemory().attrAt(x, y) = static_cast<uint8_t>((x * 7 + y) & 0x7f);
      }
    setWindow(5, 4, 70, 20);
    gotoXY(7, 3);
  }
};

}  // namespace textuitest
