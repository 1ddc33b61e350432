#include "boxes.h"

#include <algorithm>

#include "platform/terminal/console.h"
#include "screenstack.h"

namespace {

struct BoxGeometry {
  int left, right, top, bottom;
};

void drawBox(const BoxGeometry& g, int fg, int bg, std::string_view title, std::string_view text) {
  setCurrentColours(fg, bg);
  drawFrame(g.left, g.top, g.right, g.bottom, kFrameSingle, false, title, {});
  writeSpaces(g.left + 1, g.top + 1, g.right - g.left - 1);
  writeCentred(g.left + 1, g.right - 1, g.top + 1, text, false, false);
}

// The widest error box, columns 1..79, holds 74 characters; a longer message is cut to
// them rather than drawn off the screen.
constexpr std::size_t kMaxErrorMessage = 74;

std::string_view cutErrorMessage(std::string_view message) {
  return message.size() > kMaxErrorMessage ? message.substr(0, kMaxErrorMessage) : message;
}

// Centred on column 40: 74 characters give w = 79 and columns 1 to 79, and messages under 12
// characters share the width 17.
BoxGeometry errorBoxGeometry(std::string_view message) {
  int w = message.size() < 12 ? 17 : static_cast<int>(message.size()) + 5;
  return {40 - w / 2, 40 + w / 2, 23, 25};
}

// The longer of title and text sets the width: 20 characters give w = 25 and columns x to x + 26.
BoxGeometry boxAt(int x, int y, std::string_view title, std::string_view text) {
  int w = static_cast<int>(std::max(text.size(), title.size())) + 5;
  return {x, x + w + 1, y, y + 2};
}

// True when the cells of row y from x on, length n, hold only blanks.
bool blankCells(int x, int y, int n) {
  const plat::ScreenImage& screen = plat::displayMemory();
  for (int k = 0; k < n; ++k)
    if (screen.charAt(x + k, y) != ' ' && screen.charAt(x + k, y) != 0) return false;
  return true;
}

// A box that only Esc closes says so on row 25 where the row is free: centred under a box
// above it, else beside a box that stands on it (the short form where the long one does not
// fit). Nothing where the row holds text there or the box says it itself; the box's screen
// save takes the hint away again.
void showEscHint(const BoxGeometry& g, std::string_view boxText) {
  constexpr std::string_view kHints[] = {"Weiter mit [Esc]", "[Esc]"};
  if (boxText.find("[Esc]") != std::string_view::npos) return;
  constexpr int kRow = 25;
  for (std::string_view hint : kHints) {
    int n = static_cast<int>(hint.size());
    int candidates[3] = {0, 0, 0};
    if (g.bottom < kRow)
      candidates[0] = 40 - n / 2;
    else {
      candidates[0] = g.right + 2;
      candidates[1] = g.left - 1 - n;
    }
    for (int x : candidates) {
      if (x < 1 || x + n - 1 > plat::kScreenColumns) continue;
      int from = std::max(1, x - 1), to = std::min(plat::kScreenColumns, x + n);
      if (!blankCells(from, kRow, to - from + 1)) continue;
      applyNormalColours();  // on the program's background, not the box's
      writeColouredAt(x, kRow, hintColour, hint);
      return;
    }
  }
}

// Runs one box: saves everything, draws, waits for the answer wait() gives, puts
// everything back.
template <typename Wait>
auto runBox(const BoxGeometry& g, int fg, int bg, std::string_view title, std::string_view text,
            Wait wait) {
  WindowState window = beginOverlay();
  // Read before wait(), because the wait functions hide the cursor.
  bool wasVisible = cursorVisible == 1;
  drawBox(g, fg, bg, title, text);
  auto answer = wait();
  if (wasVisible) showCursor();
  endOverlay(window);
  return answer;
}

// The error box is white on red, sounds once and is closed with Esc.
constexpr std::string_view kErrorTitle = ">> Fehler <<";

bool waitForErrorAcknowledged() {
  hideCursor();
  beepOnce();
  readKeysUntil(kKeyEsc);
  return true;
}

}  // namespace

void errorBox(std::string_view message) {
  message = cutErrorMessage(message);
  BoxGeometry g = errorBoxGeometry(message);
  runBox(g, 15, 4, kErrorTitle, message, [&] {
    showEscHint(g, message);
    return waitForErrorAcknowledged();
  });
}

void errorBoxWithoutSaving(std::string_view message) {
  message = cutErrorMessage(message);
  // The box uses whole-screen coordinates, so a smaller window must be lifted first.
  fullWindow();
  drawBox(errorBoxGeometry(message), 15, 4, kErrorTitle, message);
  waitForErrorAcknowledged();
}

void noteBox(int x, int y, std::string_view title, std::string_view message) {
  title = cutText(title);
  message = cutText(message);
  BoxGeometry g = boxAt(x, y, title, message);
  runBox(g, 15, 1, title, message, [&] {
    showEscHint(g, message);
    beep(1);
    hideCursor();
    readKeysUntil(kKeyEsc);
    return true;
  });
}

bool askYesNo(int x, int y, std::string_view title, std::string_view question) {
  return askYesNoColoured(x, y, 15, 2, title, question);
}

bool askYesNoColoured(int x, int y, int fg, int bg, std::string_view title,
                      std::string_view question) {
  title = cutText(title);
  Text text(cutText(question));
  text += " (J/N)?";
  return runBox(boxAt(x, y, title, text), fg, bg, title, text, [] {
    hideCursor();
    beep(1);
    // Other keys, Esc and Enter included, are ignored: there is no default answer.
    for (;;) {
      KeyCode k = readKeyCode();
      if (k == 'j' || k == 'J') return true;
      if (k == 'n' || k == 'N') return false;
    }
  });
}
