#include "xconnection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <csignal>
#include <cstdio>

#include "platform/runtime.h"
#include "platform/sdlload.h"
#include "sdlwindow.h"

namespace gfx {

namespace {

// Longest wait for the server in one call before it counts as gone.
constexpr int kServerAnswerSeconds = 5;

int serverSocket = -1;  // the X connection; -1 when none is watched
struct sigaction previousAlarm {};
bool alarmArmed = false;

// Xlib's handler for a broken connection; it must not return. The window is dropped
// without another call to SDL, whose calls would only reach the dead connection again.
int connectionLost(Display*) {
  serverSocket = -1;
  unwatchServer();
  dropLostWindow();
  endOnLostScreen("Grafikbildschirm: die Verbindung zum X-Server ist abgebrochen");
}

// Xlib's handler for a failed request, which would otherwise end the program with exit(1):
// in practice our window destroyed by another client, after which nothing can be shown.
int requestFailed(Display*, XErrorEvent*) {
  serverSocket = -1;
  unwatchServer();
  dropLostWindow();
  endOnLostScreen("Grafikbildschirm: das Grafikfenster ist verloren");
}

// The server did not answer in time: shutting our end of the connection wakes the waiting
// call, which then reports the broken connection to connectionLost.
void serverSilent(int) {
  if (serverSocket >= 0) shutdown(serverSocket, SHUT_RDWR);
}

}  // namespace

void watchXConnection(SDL_Window* window) {
  serverSocket = -1;
  auto wmInfo = plat::sdlFunction<decltype(SDL_GetWindowWMInfo)>("SDL_GetWindowWMInfo");
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (wmInfo == nullptr || wmInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return;
  // SDL has loaded Xlib already; this only finds it.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  auto setIoHandler =
      reinterpret_cast<XIOErrorHandler (*)(XIOErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"));
  auto setErrorHandler =
      reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(dlsym(xlib, "XSetErrorHandler"));
  auto connectionNumber = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XConnectionNumber"));
  if (setIoHandler != nullptr && setErrorHandler != nullptr && connectionNumber != nullptr) {
    setIoHandler(connectionLost);
    setErrorHandler(requestFailed);
    serverSocket = connectionNumber(info.info.x11.display);
  }
  dlclose(xlib);
}

void forgetXConnection() { serverSocket = -1; }

void watchServer() {
  if (serverSocket < 0) return;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = serverSilent;
  sigaction(SIGALRM, &sa, &previousAlarm);
  alarmArmed = true;
  itimerval timer{};
  timer.it_value.tv_sec = kServerAnswerSeconds;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void unwatchServer() {
  if (!alarmArmed) return;
  alarmArmed = false;
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previousAlarm, nullptr);
}

}  // namespace gfx
