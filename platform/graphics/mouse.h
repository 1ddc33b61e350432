// The mouse on the graphics screen, with the operations of the PC's mouse driver: the
// pointer over the SDL window, or scripted left presses (ZV_MOUSE=file, lines "x y", one
// press for each press-information poll). Without a window or a script every call is
// harmless: no buttons, no presses, the position stays where it was set.
#pragma once

namespace gfx {

// Button state bits, as the driver reports them.
constexpr int kLeftButtonBit = 1;
constexpr int kRightButtonBit = 2;
constexpr int kMiddleButtonBit = 4;
// Button numbers of mouseGetPressInfo.
constexpr int kLeftButton = 0;
constexpr int kRightButton = 1;
constexpr int kMiddleButton = 2;

struct MouseResetResult {
  int status = 0;  // 0: no mouse; -1: a mouse is there
  int buttonCount = 0;
};

struct MousePosition {
  int buttons = 0;  // state bits
  int x = 0, y = 0;
};

struct MousePressInfo {
  int buttons = 0;     // current state bits of all buttons
  int pressCount = 0;  // presses of the asked button since the last call
  int x = 0, y = 0;    // where the last of them happened
};

// Pointer hidden, ranges the whole screen, press counts cleared, pointer at the centre.
MouseResetResult mouseReset();
void mouseShow();
void mouseHide();
MousePosition mouseGetPosition();
// Moves the pointer (clamped into the ranges).
void mouseSetPosition(int x, int y);
MousePressInfo mouseGetPressInfo(int button);
// Confines the pointer; each range is only set when both its values are not 0.
void mouseSetRanges(int xMin, int xMax, int yMin, int yMax);
// Horizontal and vertical speed and double-speed threshold (recorded; the window's pointer
// follows the system's own settings).
void mouseSetSensitivity(int horizontal, int vertical, int threshold);

}  // namespace gfx
