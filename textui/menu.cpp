#include "menu.h"

#include <cmath>

void clearHintRow() {
  gotoXY(1, 25);
  clearToEndOfLine();
}

void showHintRow(std::string_view text) {
  text = cutText(text);
  clearHintRow();
  int x = static_cast<int>(std::trunc(39 - static_cast<double>(text.size()) / 2)) + 1;
  writeColouredAt(x, 25, hintColour, text);
}

uint8_t runMenu(const MenuEntries& entries, int count, int initial, bool horizontal) {
  KeyCode endingKey = 0;
  return runMenuWithKeys(entries, count, initial, horizontal, "", endingKey);
}

uint8_t runMenuWithKeys(const MenuEntries& entries, int count, int initial, bool horizontal,
                        std::string_view extraKeys, KeyCode& endingKey) {
  bool cursorWasVisible = cursorVisible == 1;
  for (int i = 1; i <= count; ++i) writeAt(entries[i].x, entries[i].y, entries[i].title);
  int current = initial >= 1 && initial <= count ? initial : 1;
  auto highlight = [&](int n) {
    writeInverseAt(entries[n].x, entries[n].y, entries[n].title);
    gotoXY(entries[n].x, entries[n].y);
  };
  highlight(current);
  KeyCode key = 0;
  do {
    hideCursor();
    const Text& description = entries[current].description;
    if (!description.empty()) showHintRow(description);
    for (;;) {
      key = readKeyCode();
      bool accepted = key == kKeyEnter || key == kKeyEsc || key == kKeyHome || key == kKeyEnd ||
                      (!horizontal && (key == kKeyUp || key == kKeyDown)) ||
                      (horizontal && (key == kKeyLeft || key == kKeyRight));
      bool extra = extraKeys.find(static_cast<char>(key)) != std::string_view::npos;
      if (extra) {
        if (!description.empty()) clearHintRow();
        if (cursorWasVisible) showCursor();
        endingKey = key;
        return static_cast<uint8_t>(current);
      }
      if (accepted) break;
    }
    if (!description.empty()) clearHintRow();
    if (cursorWasVisible) showCursor();
    if (key != kKeyEnter && key != kKeyEsc) {
      writeAt(entries[current].x, entries[current].y, entries[current].title);
      if (key == kKeyUp || key == kKeyLeft)
        current = current == 1 ? count : current - 1;
      else if (key == kKeyDown || key == kKeyRight)
        current = current == count ? 1 : current + 1;
      else if (key == kKeyHome)
        current = 1;
      else if (key == kKeyEnd)
        current = count;
      highlight(current);
    }
  } while (key != kKeyEnter && key != kKeyEsc);
  endingKey = key;
  return key == kKeyEnter ? static_cast<uint8_t>(current) : 0;
}
