#include "boxes.h"

#include <algorithm>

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

BoxGeometry errorBoxGeometry(std::string_view message) {
  int w = message.size() < 12 ? 17 : static_cast<int>(message.size()) + 5;
  return {40 - w / 2, 40 + w / 2, 23, 25};
}

BoxGeometry boxAt(int x, int y, std::string_view title, std::string_view text) {
  int w = static_cast<int>(std::max(text.size(), title.size())) + 5;
  return {x, x + w + 1, y, y + 2};
}

// Runs one box: saves everything, draws, waits for the answer wait() gives, puts
// everything back.
template <typename Wait>
auto runBox(const BoxGeometry& g, int fg, int bg, std::string_view title, std::string_view text,
            Wait wait) {
  WindowState window = beginOverlay();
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
  runBox(errorBoxGeometry(message), 15, 4, kErrorTitle, message, waitForErrorAcknowledged);
}

void errorBoxWithoutSaving(std::string_view message) {
  message = cutErrorMessage(message);
  fullWindow();
  drawBox(errorBoxGeometry(message), 15, 4, kErrorTitle, message);
  waitForErrorAcknowledged();
}

void noteBox(int x, int y, std::string_view title, std::string_view message) {
  title = cutText(title);
  message = cutText(message);
  runBox(boxAt(x, y, title, message), 15, 1, title, message, [] {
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
    for (;;) {
      KeyCode k = readKeyCode();
      if (k == 'j' || k == 'J') return true;
      if (k == 'n' || k == 'N') return false;
    }
  });
}
