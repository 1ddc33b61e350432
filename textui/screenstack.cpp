#include "screenstack.h"

#include <memory>

#include "boxes.h"
#include "helpers.h"
#include "platform/runtime.h"
#include "screen.h"

namespace {

struct ScreenLevel {
  std::unique_ptr<ScreenImage> image;
  int cursorX = 1, cursorY = 1;
};

ScreenLevel g_levels[kMaxScreenLevels + 1];  // 1..25
int g_depth = 0;

constexpr int32_t kLevelBytes = 4000;

// Back to the colours of the program's start, full window, cleared, exit code 0.
[[noreturn]] void abortProgram() {
  setColours(15, 0, false);
  fullWindow();
  clearWindow();
  plat::endProgram(0);
}

}  // namespace

int screenStackDepth() { return g_depth; }

void ensureHeap(int32_t bytes) {
  // Every saved screen level takes its block from the heap the check sees.
  int64_t freeBytes = plat::heapFreeBytes() - int64_t{g_depth} * kLevelBytes;
  if (freeBytes >= bytes) return;
  errorBoxWithoutSaving(
      " Nicht genügend Speicherplatz auf dem Heap. Programm wird abgebrochen!"_cp);
  abortProgram();
}

void pushScreen() {
  if (g_depth >= kMaxScreenLevels) {
    Text message = "Mehr als ";
    message += realToText(kMaxScreenLevels, 3, 0);
    message += " Bild(er) auf dem Heap. Programm wird abgebrochen!";
    errorBoxWithoutSaving(message);
    abortProgram();
  }
  ensureHeap(kLevelBytes);
  ScreenLevel& level = g_levels[++g_depth];
  level.cursorX = plat::whereX();
  level.cursorY = plat::whereY();
  level.image = std::make_unique<ScreenImage>();
  saveScreen(*level.image);
}

WindowState beginOverlay() {
  WindowState window = getWindow();
  pushScreen();
  fullWindow();
  return window;
}

void endOverlay(const WindowState& window) {
  popScreen();
  applyNormalColours();
  restoreWindow(window);
}

void popScreen() {
  if (g_depth == 0) return;
  ScreenLevel& level = g_levels[g_depth];
  restoreScreen(*level.image, false);
  level.image.reset();
  gotoXY(level.cursorX, level.cursorY);
  --g_depth;
}
