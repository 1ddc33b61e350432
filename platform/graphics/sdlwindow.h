// The SDL2 window presenter of the graphics screen: the framebuffer integer-scaled into a
// window named after the program, its keys queued as PC keys and its mouse followed.
// SDL2 is opened at run time; nothing here is called before openWindow succeeds.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/keyboard.h"

namespace gfx {

// Opens SDL's video and the window. Unless the user set SDL_VIDEODRIVER only x11, wayland
// and kmsdrm are tried; an offscreen or dummy driver counts as no screen. False with a
// German message when no window can be had.
bool openWindow(const std::string& title, std::string& error);
// Destroys the window and ends SDL's video (audio, if open, stays).
void closeWindow();
bool windowOpen();
// Forgets the window of an X connection that broke, without another call to SDL.
void dropLostWindow();

// Draws the framebuffer into the window now.
void showWindow(const uint8_t* pixels);
// Takes the window's waiting events: keys into the queue, the mouse into its state,
// exposures and size changes redraw. Closing the window queues Esc.
void pumpWindow(const uint8_t* pixels);
// Sleeps until an event comes or timeoutMs pass.
void waitWindowEvent(int timeoutMs);

bool windowKeyWaiting();
// Whether closing the window was asked since the last call (it also queued Esc).
bool takeWindowCloseRequest();
// Pre: windowKeyWaiting().
plat::PcKey takeWindowKey();

// The pointer and buttons, in screen pixels, as the events left them: where the user sees
// the pointer (or, once it has left the window, where it left).
struct WindowMouse {
  int x = 0, y = 0;
  int buttons = 0;         // state bits: 1 left, 2 right, 4 middle
  int pressCount[3] = {};  // per button number: 0 left, 1 right, 2 middle
  int pressX[3] = {}, pressY[3] = {};
};
WindowMouse& windowMouse();
void showWindowPointer(bool shown);
void warpWindowPointer(int x, int y);
// Confines the pointer to the screen rectangle while it is over the window: seen outside,
// it is warped back to the rectangle's edge at the next pump. It leaves the window freely.
void confineWindowPointer(int left, int top, int right, int bottom);

}  // namespace gfx
