// Opening and closing the graphics screen, when the picture is shown, and the key source
// that joins the window's keys to the terminal's or the key script's while it is open.
#include <sys/stat.h>
#include <termios.h>

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "drawstate.h"
#include "fonts.h"
#include "mousescript.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "pngwriter.h"
#include "sdlwindow.h"
#include "xconnection.h"

namespace gfx {

namespace {

constexpr int64_t kShowIntervalMicros = 16000;
// How long a blocking read looks at one source before it looks at the other.
constexpr int64_t kKeySliceMicros = 10000;

enum class Output { None, Window, Png };

struct Screen {
  Output output = Output::None;
  std::string pngDir;
  int pngNumber = 0;
  uint64_t shownChange = ~uint64_t{0};  // changeCount of the picture last shown
  int64_t lastShowMicros = 0;
  std::string failure;
  plat::KeySource* outerKeys = nullptr;  // the source the screen's own stood in for
  ScreenLostHandler lostHandler = nullptr;
};

Screen& screen() {
  static Screen s;
  return s;
}

std::string programName() {
  std::string path = plat::programPath();
  if (path.empty()) return "ZORVANTIK";
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Shows the picture when it changed since it was last shown.
void showIfChanged() {
  Screen& s = screen();
  Canvas& c = canvas();
  if (c.changeCount == s.shownChange) return;
  s.shownChange = c.changeCount;
  s.lastShowMicros = plat::monotonicMicros();
  if (s.output == Output::Window) {
    showWindow(framebuffer());
  } else if (s.output == Output::Png) {
    char name[32];
    std::snprintf(name, sizeof name, "/%03d.png", ++s.pngNumber);
    if (!writePng(s.pngDir + name, framebuffer())) {
      std::fprintf(stderr, "ZV_GRAPHICS: kann %s%s nicht schreiben\n", s.pngDir.c_str(), name);
      plat::runtimeError(plat::kWriteError);
    }
  }
}

// The keys while the screen is open: the window's first, then those of the source the
// program had (terminal or key script). Every read shows the picture first.
class ScreenKeySource : public plat::KeySource {
 public:
  explicit ScreenKeySource(plat::KeySource* inner) : inner_(inner) {}

  bool keyWaiting() override {
    if (screen().output == Output::Window) {
      showIfChanged();
      pumpWindow(framebuffer());
      if (windowKeyWaiting()) return true;
    }
    return inner_ != nullptr && inner_->keyWaiting();
  }

  bool waitForKey(int64_t timeoutMicros) override {
    showIfChanged();
    if (screen().output != Output::Window)
      return inner_ != nullptr && inner_->waitForKey(timeoutMicros);
    int64_t deadline = plat::monotonicMicros() + timeoutMicros;
    for (;;) {
      pumpWindow(framebuffer());
      if (windowKeyWaiting()) return true;
      int64_t left = deadline - plat::monotonicMicros();
      if (left <= 0) return false;
      if (sliceWait(std::min(left, kKeySliceMicros))) return true;
    }
  }

  bool waitForKeyOrFd(int fd, int64_t timeoutMicros) override {
    if (screen().output == Output::Window) return waitForKey(timeoutMicros);
    showIfChanged();
    return inner_ != nullptr && inner_->waitForKeyOrFd(fd, timeoutMicros);
  }

  plat::PcKey readKey() override {
    showIfChanged();
    if (screen().output != Output::Window) {
      if (inner_ == nullptr) noKeys();
      return inner_->readKey();
    }
    for (;;) {
      pumpWindow(framebuffer());
      if (windowKeyWaiting()) return takeWindowKey();
      if (sliceWait(kKeySliceMicros)) return inner_->readKey();
    }
  }

  plat::KeySource* inner() const { return inner_; }

 private:
  // Waits a slice on the outer source, or on the window when there is none; true when the
  // outer source has a key.
  bool sliceWait(int64_t micros) {
    if (inner_ != nullptr) return inner_->waitForKey(micros);
    waitWindowEvent(static_cast<int>(micros / 1000));
    return false;
  }

  [[noreturn]] static void noKeys() {
    std::fputs("Grafikbildschirm: keine Tastatur (ZV_KEYS fehlt)\n", stderr);
    plat::endProgram(124);
  }

  plat::KeySource* inner_;
};

std::unique_ptr<ScreenKeySource>& screenKeys() {
  static std::unique_ptr<ScreenKeySource> keys;
  return keys;
}

// Where ZV_GRAPHICS=png:dir asks for the pictures; empty when it does not.
bool pngFolder(std::string& dir, std::string& error) {
  const char* setting = plat::environmentValue("ZV_GRAPHICS");
  if (setting == nullptr) return false;
  std::string value(setting);
  if (value.compare(0, 4, "png:") != 0 || value.size() == 4) {
    error = "ZV_GRAPHICS: erwartet png:Ordner, nicht \"" + value + "\"";
    return true;
  }
  dir = value.substr(4);
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    error = "ZV_GRAPHICS: kann den Ordner " + dir + " nicht anlegen";
    dir.clear();
  }
  return true;
}

void closeOnExit() { closeGraphics(); }

}  // namespace

bool openGraphics() {
  Screen& s = screen();
  if (s.output != Output::None) {
    resetCanvas();
    return true;
  }
  s.failure.clear();
  std::string error;
  if (!loadFonts(error)) {
    s.failure = error;
    return false;
  }
  // A broken test script ends the run, like a broken key script.
  if (!loadMouseScript(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    plat::endProgram(125);
  }
  std::string dir;
  if (pngFolder(dir, error)) {
    if (dir.empty()) {
      s.failure = error;
      return false;
    }
    s.output = Output::Png;
    s.pngDir = dir;
  } else if (openWindow(programName(), error)) {
    s.output = Output::Window;
  } else {
    s.failure = error;
    return false;
  }
  resetCanvas();
  s.shownChange = ~uint64_t{0};
  s.outerKeys = plat::currentKeySource();
  screenKeys() = std::make_unique<ScreenKeySource>(s.outerKeys);
  plat::setKeySource(screenKeys().get());
  static bool exitHookSet = false;
  if (!exitHookSet) {
    plat::atProgramEnd(closeOnExit);
    exitHookSet = true;
  }
  if (s.output == Output::Window) showIfChanged();
  return true;
}

const char* graphicsFailure() { return screen().failure.c_str(); }

void closeGraphics() {
  Screen& s = screen();
  if (s.output == Output::None) return;
  showIfChanged();
  if (plat::currentKeySource() == screenKeys().get()) plat::setKeySource(s.outerKeys);
  screenKeys().reset();
  if (s.output == Output::Window) {
    closeWindow();
    // The window alone took the keys: what was typed into the terminal meanwhile was not
    // for this program, and must not reach the one started after it.
    if (s.outerKeys == nullptr && isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
  }
  s.output = Output::None;
}

bool graphicsOpen() { return screen().output != Output::None; }
bool graphicsInWindow() { return screen().output == Output::Window; }

void noteDrawn() {
  Screen& s = screen();
  if (s.output != Output::Window) return;
  if (plat::monotonicMicros() - s.lastShowMicros >= kShowIntervalMicros) showIfChanged();
}

void present() {
  showIfChanged();
  if (screen().output == Output::Window) pumpWindow(framebuffer());
}

plat::PcKey readGraphicsKey() { return plat::readPcKey(); }

bool takeCloseRequest() { return graphicsInWindow() && takeWindowCloseRequest(); }

void setScreenLostHandler(ScreenLostHandler handler) { screen().lostHandler = handler; }

void endOnLostScreen(const char* what) {
  Screen& s = screen();
  // The keys go back to the source the program had; the screen's own source may be the one
  // whose read led here, so it is left as it is (the program does not come back to it).
  if (plat::currentKeySource() == screenKeys().get()) plat::setKeySource(s.outerKeys);
  s.output = Output::None;
  std::fprintf(stderr, "%s\n", what);
  if (s.lostHandler != nullptr) s.lostHandler();
  plat::runtimeError(plat::kScreenUnavailable);
}

}  // namespace gfx
