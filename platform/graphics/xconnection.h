// The X server under an SDL window. Xlib ends a program whose connection broke, or whose
// window another client destroyed, with exit(1), past the suite's cleanups and with the
// terminal left raw; a server that stopped answering blocks every call that waits for its
// reply. Each ends the program the suite's way instead: terminal restored, a German line,
// run-time error 162, or the program's own way (setScreenLostHandler).
#pragma once

struct SDL_Window;

namespace gfx {

// Takes over the broken connections and failed requests of an X11 window; nothing on other
// video drivers.
void watchXConnection(SDL_Window* window);
void forgetXConnection();
// Around each call into SDL that may wait for the server: a server silent for a few
// seconds counts as gone.
void watchServer();
void unwatchServer();

// Implemented by the screen: forgets the window without another call to SDL, then ends the
// program through the handler the program set (setScreenLostHandler), else with run-time
// error 162. `what` is the German line for standard error.
[[noreturn]] void endOnLostScreen(const char* what);

}  // namespace gfx
