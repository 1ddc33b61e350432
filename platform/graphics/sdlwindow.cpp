#include "sdlwindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics.h"
#include "platform/cp437.h"
#include "platform/runtime.h"
#include "platform/sdlload.h"
#include "windowkeys.h"
#include "xconnection.h"

namespace gfx {

namespace {

// The SDL functions used, looked up when the window opens.
struct SdlApi {
  decltype(SDL_SetHint)* setHint;
  decltype(SDL_InitSubSystem)* initSubSystem;
  decltype(SDL_QuitSubSystem)* quitSubSystem;
  decltype(SDL_GetCurrentVideoDriver)* currentVideoDriver;
  decltype(SDL_GetError)* getError;
  decltype(SDL_GetDisplayUsableBounds)* usableBounds;
  decltype(SDL_CreateWindow)* createWindow;
  decltype(SDL_DestroyWindow)* destroyWindow;
  decltype(SDL_GetWindowSurface)* windowSurface;
  decltype(SDL_UpdateWindowSurface)* updateWindowSurface;
  decltype(SDL_CreateRGBSurfaceWithFormat)* createSurface;
  decltype(SDL_FreeSurface)* freeSurface;
  decltype(SDL_UpperBlitScaled)* blitScaled;
  decltype(SDL_FillRect)* fillRect;
  decltype(SDL_MapRGB)* mapRgb;
  decltype(SDL_PollEvent)* pollEvent;
  decltype(SDL_WaitEventTimeout)* waitEventTimeout;
  decltype(SDL_ShowCursor)* showCursor;
  decltype(SDL_WarpMouseInWindow)* warpMouse;
  decltype(SDL_GetModState)* modState;
  decltype(SDL_StartTextInput)* startTextInput;
  decltype(SDL_RaiseWindow)* raiseWindow;
};

struct WindowState {
  SdlApi api{};
  SDL_Window* window = nullptr;
  SDL_Surface* frame = nullptr;  // 640 x 480 in 32-bit colour, scaled onto the window
  uint32_t frameColours[16] = {};
  SDL_Rect target{0, 0, kScreenWidth, kScreenHeight};  // where the frame lands
  int scale = 1;
  static constexpr int kQueueSize = 32;
  plat::PcKey queue[kQueueSize];
  int queueStart = 0, queueCount = 0;
  WindowMouse mouse;
  bool closeAsked = false;     // the window's close button or the session asked it to close
  bool pointerInside = false;  // between the window's enter and leave events
  // Where the pointer may go, in screen pixels: kept by warping it back, not by the
  // system's pointer barriers, under which SDL drops every warp and reports positions
  // clamped into the rectangle while the pointer the user sees lies outside it.
  int confineLeft = 0, confineTop = 0, confineRight = kScreenWidth - 1,
      confineBottom = kScreenHeight - 1;
};

WindowState& ws() {
  static WindowState s;
  return s;
}

template <class F>
bool lookUp(F*& function, const char* name) {
  function = plat::sdlFunction<F>(name);
  return function != nullptr;
}

bool loadApi(SdlApi& a) {
  bool ok =
      lookUp(a.setHint, "SDL_SetHint") && lookUp(a.initSubSystem, "SDL_InitSubSystem") &&
      lookUp(a.quitSubSystem, "SDL_QuitSubSystem") &&
      lookUp(a.currentVideoDriver, "SDL_GetCurrentVideoDriver") &&
      lookUp(a.getError, "SDL_GetError") && lookUp(a.usableBounds, "SDL_GetDisplayUsableBounds") &&
      lookUp(a.createWindow, "SDL_CreateWindow") && lookUp(a.destroyWindow, "SDL_DestroyWindow") &&
      lookUp(a.windowSurface, "SDL_GetWindowSurface") &&
      lookUp(a.updateWindowSurface, "SDL_UpdateWindowSurface") &&
      lookUp(a.createSurface, "SDL_CreateRGBSurfaceWithFormat") &&
      lookUp(a.freeSurface, "SDL_FreeSurface") && lookUp(a.blitScaled, "SDL_UpperBlitScaled") &&
      lookUp(a.fillRect, "SDL_FillRect") && lookUp(a.mapRgb, "SDL_MapRGB") &&
      lookUp(a.pollEvent, "SDL_PollEvent") && lookUp(a.waitEventTimeout, "SDL_WaitEventTimeout") &&
      lookUp(a.showCursor, "SDL_ShowCursor") && lookUp(a.warpMouse, "SDL_WarpMouseInWindow") &&
      lookUp(a.modState, "SDL_GetModState") && lookUp(a.startTextInput, "SDL_StartTextInput") &&
      lookUp(a.raiseWindow, "SDL_RaiseWindow");
  return ok;
}

void queueKey(plat::PcKey key) {
  WindowState& s = ws();
  if (s.queueCount == WindowState::kQueueSize) return;  // a full queue drops, like the PC's
  s.queue[(s.queueStart + s.queueCount) % WindowState::kQueueSize] = key;
  ++s.queueCount;
}

// The frame's place in a window of the given size: the largest whole scale that fits,
// centred.
void placeFrame(int windowWidth, int windowHeight) {
  WindowState& s = ws();
  s.scale = std::max(1, std::min(windowWidth / kScreenWidth, windowHeight / kScreenHeight));
  s.target.w = kScreenWidth * s.scale;
  s.target.h = kScreenHeight * s.scale;
  s.target.x = std::max(0, (windowWidth - s.target.w) / 2);
  s.target.y = std::max(0, (windowHeight - s.target.h) / 2);
}

// A window position in screen pixels.
void toScreen(int wx, int wy, int& x, int& y) {
  const WindowState& s = ws();
  x = std::clamp((wx - s.target.x) / s.scale, 0, kScreenWidth - 1);
  y = std::clamp((wy - s.target.y) / s.scale, 0, kScreenHeight - 1);
}

int buttonNumber(uint8_t sdlButton) {
  if (sdlButton == SDL_BUTTON_LEFT) return 0;
  if (sdlButton == SDL_BUTTON_RIGHT) return 1;
  if (sdlButton == SDL_BUTTON_MIDDLE) return 2;
  return -1;
}

void handleEvent(const SDL_Event& e, bool& redraw) {
  WindowState& s = ws();
  switch (e.type) {
    case SDL_QUIT:
      s.closeAsked = true;
      queueKey({27, 0});
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        s.closeAsked = true;
        queueKey({27, 0});
      }
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        placeFrame(e.window.data1, e.window.data2);
        redraw = true;
      }
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) redraw = true;
      if (e.window.event == SDL_WINDOWEVENT_ENTER) s.pointerInside = true;
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) s.pointerInside = false;
      break;
    case SDL_KEYDOWN: {
      plat::PcKey key;
      if (pcKeyFromWindowKey(e.key.keysym.scancode, e.key.keysym.mod, key)) queueKey(key);
      break;
    }
    case SDL_TEXTINPUT: {
      // Letters typed with Ctrl or Alt were taken as keys of their own.
      if ((s.api.modState() & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) break;
      std::string_view text(e.text.text);
      while (!text.empty()) {
        plat::Utf8Sequence seq = plat::decodeUtf8(text);
        if (seq.status == plat::Utf8Sequence::Whole) {
          int ch = plat::unicodeToCp437(seq.codePoint);
          if (ch >= 32) queueKey({static_cast<uint8_t>(ch), 0});
        }
        text.remove_prefix(std::min(seq.length, text.size()));
      }
      break;
    }
    case SDL_MOUSEMOTION: toScreen(e.motion.x, e.motion.y, s.mouse.x, s.mouse.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int n = buttonNumber(e.button.button);
      if (n < 0) break;
      toScreen(e.button.x, e.button.y, s.mouse.x, s.mouse.y);
      int bit = n == 0 ? 1 : n == 1 ? 2 : 4;
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        s.mouse.buttons |= bit;
        ++s.mouse.pressCount[n];
        s.mouse.pressX[n] = s.mouse.x;
        s.mouse.pressY[n] = s.mouse.y;
      } else {
        s.mouse.buttons &= ~bit;
      }
      break;
    }
    default: break;
  }
}

}  // namespace

bool openWindow(const std::string& title, std::string& error) {
  WindowState& s = ws();
  if (s.window != nullptr) return true;
  if (plat::sdlLibrary() == nullptr) {
    error = "SDL2 ist nicht installiert";
    return false;
  }
  if (!loadApi(s.api)) {
    error = "SDL2 ist zu alt";
    return false;
  }
  const SdlApi& a = s.api;
  // SDL would fall back to an invisible offscreen driver where there is no display.
  // Wayland is only asked where a compositor can be: without a runtime folder its client
  // library complains on standard error.
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen == nullptr || *chosen == '\0') {
    bool wayland = plat::environmentValue("WAYLAND_DISPLAY") != nullptr ||
                   plat::environmentValue("XDG_RUNTIME_DIR") != nullptr;
    a.setHint(SDL_HINT_VIDEODRIVER, wayland ? "x11,wayland,kmsdrm" : "x11,kmsdrm");
  }
  // The suite's own signal handlers stay in charge of the terminal.
  a.setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A press that also gives the window the focus is a press (SDL drops one that comes within
  // moments of the focus, as when the pointer has just come in or been warped in).
  a.setHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (a.initSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("Kein Grafikbildschirm: ") + a.getError();
    return false;
  }
  const char* driver = a.currentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
      std::strcmp(driver, "dummy") == 0) {
    error = std::string("Kein sichtbarer Grafikbildschirm (Treiber ") +
            (driver != nullptr ? driver : "?") + ")";
    a.quitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  // On X11 the window's own image is the cheap way to show a 16-colour picture; SDL would
  // otherwise draw it through OpenGL, which without a graphics chip's help (a VM, a remote
  // or virtual display) renders in software and takes most of a core for the title's frames.
  // Wayland and the console have no such image and keep SDL's choice.
  if (std::strcmp(driver, "x11") == 0 && std::getenv("SDL_FRAMEBUFFER_ACCELERATION") == nullptr)
    a.setHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Rect bounds{0, 0, kScreenWidth, kScreenHeight};
  if (a.usableBounds(0, &bounds) != 0) bounds = {0, 0, kScreenWidth, kScreenHeight};
  int scale = std::max(1, std::min(bounds.w / kScreenWidth, (bounds.h - 32) / kScreenHeight));
  s.window = a.createWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            kScreenWidth * scale, kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
  s.frame = s.window != nullptr
                ? a.createSurface(0, kScreenWidth, kScreenHeight, 32, SDL_PIXELFORMAT_XRGB8888)
                : nullptr;
  if (s.window == nullptr || s.frame == nullptr) {
    error = std::string("Kann kein Grafikfenster öffnen: ") + a.getError();
    closeWindow();
    return false;
  }
  for (int i = 0; i < 16; ++i) {
    Rgb c = paletteColour(i);
    s.frameColours[i] = a.mapRgb(s.frame->format, c.r, c.g, c.b);
  }
  placeFrame(kScreenWidth * scale, kScreenHeight * scale);
  s.queueStart = s.queueCount = 0;
  s.mouse = WindowMouse{};
  s.closeAsked = false;
  s.pointerInside = false;
  s.confineLeft = s.confineTop = 0;
  s.confineRight = kScreenWidth - 1;
  s.confineBottom = kScreenHeight - 1;
  a.startTextInput();
  a.raiseWindow(s.window);
  watchXConnection(s.window);
  return true;
}

void closeWindow() {
  WindowState& s = ws();
  if (s.frame != nullptr) s.api.freeSurface(s.frame);
  s.frame = nullptr;
  if (s.window != nullptr) {
    watchServer();
    s.api.showCursor(SDL_ENABLE);
    s.api.destroyWindow(s.window);
    s.window = nullptr;
    s.api.quitSubSystem(SDL_INIT_VIDEO);
    unwatchServer();
    forgetXConnection();
  }
  s.queueStart = s.queueCount = 0;
}

bool windowOpen() { return ws().window != nullptr; }

void dropLostWindow() {
  WindowState& s = ws();
  s.window = nullptr;
  s.frame = nullptr;
  s.queueStart = s.queueCount = 0;
}

namespace {

void showOnWindowSurface(const uint8_t* pixels) {
  WindowState& s = ws();
  SDL_Surface* surface = s.api.windowSurface(s.window);
  if (surface == nullptr) return;
  placeFrame(surface->w, surface->h);
  if (s.target.w != surface->w || s.target.h != surface->h) s.api.fillRect(surface, nullptr, 0);
  if (surface->format->BytesPerPixel == 4 && surface->w >= s.target.x + s.target.w &&
      surface->h >= s.target.y + s.target.h) {
    // The common case: whole-number scaling written straight into the window's pixels,
    // each scaled row built once and copied for the rows below it.
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i) {
      Rgb c = paletteColour(i);
      colours[i] = s.api.mapRgb(surface->format, c.r, c.g, c.b);
    }
    auto* base = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < kScreenHeight; ++y) {
      const uint8_t* from = pixels + y * kScreenWidth;
      int firstRow = s.target.y + y * s.scale;
      auto* row = reinterpret_cast<uint32_t*>(base + static_cast<std::ptrdiff_t>(firstRow) *
                                                         surface->pitch) +
                  s.target.x;
      for (int x = 0; x < kScreenWidth; ++x)
        std::fill_n(row + x * s.scale, s.scale, colours[from[x] & 15]);
      for (int k = 1; k < s.scale; ++k)
        std::memcpy(
            base + static_cast<std::ptrdiff_t>(firstRow + k) * surface->pitch + s.target.x * 4, row,
            static_cast<std::size_t>(s.target.w) * 4);
    }
  } else {
    for (int y = 0; y < kScreenHeight; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s.frame->pixels) +
                                              static_cast<std::ptrdiff_t>(y) * s.frame->pitch);
      const uint8_t* from = pixels + y * kScreenWidth;
      for (int x = 0; x < kScreenWidth; ++x) row[x] = s.frameColours[from[x] & 15];
    }
    SDL_Rect target = s.target;
    s.api.blitScaled(s.frame, nullptr, surface, &target);
  }
  s.api.updateWindowSurface(s.window);
}

}  // namespace

void showWindow(const uint8_t* pixels) {
  if (ws().window == nullptr) return;
  watchServer();
  showOnWindowSurface(pixels);
  unwatchServer();
}

void pumpWindow(const uint8_t* pixels) {
  WindowState& s = ws();
  if (s.window == nullptr) return;
  bool redraw = false;
  SDL_Event e;
  watchServer();
  while (s.api.pollEvent(&e) != 0) handleEvent(e, redraw);
  unwatchServer();
  if (redraw) showWindow(pixels);
  // A pointer seen inside the window but outside its range is put back at the range's
  // edge; one that has left the window is the system's again.
  if (s.pointerInside) {
    int x = std::clamp(s.mouse.x, s.confineLeft, s.confineRight);
    int y = std::clamp(s.mouse.y, s.confineTop, s.confineBottom);
    if (x != s.mouse.x || y != s.mouse.y) warpWindowPointer(x, y);
  }
}

void waitWindowEvent(int timeoutMs) {
  WindowState& s = ws();
  if (s.window == nullptr) return;
  // Only waits: the event stays queued for the next pump.
  watchServer();
  s.api.waitEventTimeout(nullptr, timeoutMs);
  unwatchServer();
}

bool windowKeyWaiting() { return ws().queueCount > 0; }

plat::PcKey takeWindowKey() {
  WindowState& s = ws();
  plat::PcKey key = s.queue[s.queueStart];
  s.queueStart = (s.queueStart + 1) % WindowState::kQueueSize;
  --s.queueCount;
  return key;
}

bool takeWindowCloseRequest() {
  WindowState& s = ws();
  bool asked = s.closeAsked;
  s.closeAsked = false;
  return asked;
}

WindowMouse& windowMouse() { return ws().mouse; }

void showWindowPointer(bool shown) {
  WindowState& s = ws();
  if (s.window == nullptr) return;
  watchServer();
  s.api.showCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  unwatchServer();
}

void warpWindowPointer(int x, int y) {
  WindowState& s = ws();
  s.mouse.x = x;
  s.mouse.y = y;
  if (s.window == nullptr) return;
  watchServer();
  s.api.warpMouse(s.window, s.target.x + x * s.scale + s.scale / 2,
                  s.target.y + y * s.scale + s.scale / 2);
  unwatchServer();
}

void confineWindowPointer(int left, int top, int right, int bottom) {
  WindowState& s = ws();
  s.confineLeft = left;
  s.confineTop = top;
  s.confineRight = right;
  s.confineBottom = bottom;
}

}  // namespace gfx
