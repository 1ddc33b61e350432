// The mouse driver's operations over the graphics window's pointer, the scripted presses of
// ZV_MOUSE, or nothing at all.
#include "mouse.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics.h"
#include "mousescript.h"
#include "platform/runtime.h"
#include "sdlwindow.h"

namespace gfx {

namespace {

struct ScriptedPress {
  int x = 0, y = 0;
};

struct MouseState {
  bool scripted = false;
  std::string scriptPath;
  std::vector<ScriptedPress> presses;
  std::size_t nextPress = 0;
  int scriptButtons = 0;  // state bits of the last scripted poll
  int x = kScreenWidth / 2, y = kScreenHeight / 2;
  int xMin = 0, xMax = kScreenWidth - 1, yMin = 0, yMax = kScreenHeight - 1;
  bool shown = false;
  int horizontalSpeed = 50, verticalSpeed = 50, doubleSpeedThreshold = 50;
};

MouseState& ms() {
  static MouseState m;
  return m;
}

bool inWindow() { return graphicsInWindow() && windowOpen(); }

void clampIntoRanges(int& x, int& y) {
  const MouseState& m = ms();
  x = std::clamp(x, m.xMin, m.xMax);
  y = std::clamp(y, m.yMin, m.yMax);
}

// The window's pointer after its waiting events: where the user sees it. The window keeps
// it within the ranges while it is over the window; a position outside them is reported as
// it is, so that a press there never counts as one on the nearest button.
void followWindow() {
  if (!inWindow()) return;
  pumpWindow(framebuffer());
  MouseState& m = ms();
  m.x = windowMouse().x;
  m.y = windowMouse().y;
}

}  // namespace

bool loadMouseScript(std::string& error) {
  MouseState& m = ms();
  const char* path = plat::environmentValue("ZV_MOUSE");
  // The same script goes on where it was when the screen is opened again.
  if (path != nullptr && m.scripted && m.scriptPath == path) return true;
  m.scripted = false;
  m.presses.clear();
  m.nextPress = 0;
  if (path == nullptr) return true;
  m.scriptPath = path;
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    error = std::string("ZV_MOUSE: kann ") + path + " nicht lesen";
    return false;
  }
  char line[256];
  int lineNumber = 0;
  bool ok = true;
  while (ok && std::fgets(line, sizeof line, file) != nullptr) {
    ++lineNumber;
    ScriptedPress p;
    char rest = 0;
    int fields = std::sscanf(line, "%d %d %c", &p.x, &p.y, &rest);
    bool blank = std::sscanf(line, " %c", &rest) != 1;
    if (blank || line[0] == '#') continue;
    if (fields != 2) {
      error = "ZV_MOUSE: Zeile " + std::to_string(lineNumber) + ": erwartet \"x y\"";
      ok = false;
    } else {
      m.presses.push_back(p);
    }
  }
  std::fclose(file);
  m.scripted = ok;
  return ok;
}

MouseResetResult mouseReset() {
  MouseState& m = ms();
  m.xMin = 0;
  m.xMax = kScreenWidth - 1;
  m.yMin = 0;
  m.yMax = kScreenHeight - 1;
  m.scriptButtons = 0;
  mouseHide();
  mouseSetPosition(kScreenWidth / 2, kScreenHeight / 2);
  if (inWindow()) {
    pumpWindow(framebuffer());
    WindowMouse& w = windowMouse();
    for (int& count : w.pressCount) count = 0;
    confineWindowPointer(m.xMin, m.yMin, m.xMax, m.yMax);
  }
  if (inWindow() || m.scripted) return {-1, 3};
  return {0, 0};
}

void mouseShow() {
  ms().shown = true;
  if (inWindow()) showWindowPointer(true);
}

void mouseHide() {
  ms().shown = false;
  if (inWindow()) showWindowPointer(false);
}

MousePosition mouseGetPosition() {
  followWindow();
  const MouseState& m = ms();
  int buttons = inWindow() ? windowMouse().buttons : m.scripted ? m.scriptButtons : 0;
  return {buttons, m.x, m.y};
}

void mouseSetPosition(int x, int y) {
  MouseState& m = ms();
  clampIntoRanges(x, y);
  m.x = x;
  m.y = y;
  if (inWindow()) warpWindowPointer(x, y);
}

MousePressInfo mouseGetPressInfo(int button) {
  MouseState& m = ms();
  if (inWindow()) {
    followWindow();
    WindowMouse& w = windowMouse();
    MousePressInfo info{w.buttons, 0, m.x, m.y};
    if (button >= 0 && button < 3) {
      info.pressCount = w.pressCount[button];
      info.x = w.pressX[button];
      info.y = w.pressY[button];
      w.pressCount[button] = 0;
    }
    return info;
  }
  if (!m.scripted) return {0, 0, m.x, m.y};
  // Each poll takes the next scripted press; after the last one no button is down.
  m.scriptButtons = 0;
  if (m.nextPress < m.presses.size()) {
    ScriptedPress p = m.presses[m.nextPress++];
    clampIntoRanges(p.x, p.y);
    m.x = p.x;
    m.y = p.y;
    m.scriptButtons = kLeftButtonBit;
  }
  bool left = m.scriptButtons != 0 && button == kLeftButton;
  return {m.scriptButtons, left ? 1 : 0, m.x, m.y};
}

void mouseSetRanges(int xMin, int xMax, int yMin, int yMax) {
  MouseState& m = ms();
  if (xMin != 0 && xMax != 0) {
    m.xMin = std::clamp(std::min(xMin, xMax), 0, kScreenWidth - 1);
    m.xMax = std::clamp(std::max(xMin, xMax), 0, kScreenWidth - 1);
  }
  if (yMin != 0 && yMax != 0) {
    m.yMin = std::clamp(std::min(yMin, yMax), 0, kScreenHeight - 1);
    m.yMax = std::clamp(std::max(yMin, yMax), 0, kScreenHeight - 1);
  }
  mouseSetPosition(m.x, m.y);
  if (inWindow()) confineWindowPointer(m.xMin, m.yMin, m.xMax, m.yMax);
}

void mouseSetSensitivity(int horizontal, int vertical, int threshold) {
  MouseState& m = ms();
  m.horizontalSpeed = horizontal;
  m.verticalSpeed = vertical;
  m.doubleSpeedThreshold = threshold;
}

}  // namespace gfx
