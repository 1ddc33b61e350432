#include "inputfield.h"

#include <algorithm>

#include "boxes.h"
#include "filechecks.h"
#include "help.h"
#include "helpers.h"
#include "menu.h"
#include "screenstack.h"
#include "typedvalue.h"

bool endsInputField(KeyCode k) {
  // Of the extended codes, Left, Right, Del, Ins, End, Home, Alt+H and 225 do not end it.
  return k == kKeyEnter || k == kKeyCtrlHome || k == kKeyDown || k == kKeyUp ||
         (k >= kKeyEsc && k <= kKeyPgDn) || k == kKeyPgUp || (k > kKeyHome && k < kKeyAltH) ||
         (k > kKeyAltH && k <= kKeyCtrlF6) || (k >= 226 && k <= kKeyF1);
}

namespace {

struct Field {
  Text text;
  int x = 1;  // start column of the edit area
  int y = 1;
  int length = 1;
  std::size_t cursor = 0;
  bool inverse = false;
  uint8_t attribute = 0;  // the current colours at entry, used by a plain field
};

// Any unknown type is text; dates, times and yes/no answers have their fixed lengths.
void correctTypeAndLength(FieldType& type, int& length) {
  if (type > kFieldYesNo) type = kFieldText;
  if (type == kFieldDate) length = 10;
  if (type == kFieldTime) length = 8;
  if (type == kFieldYesNo) length = 1;
}

void placeCursor(const Field& f) { gotoXY(f.x + static_cast<int>(f.cursor), f.y); }

void redraw(const Field& f) {
  writeSpaces(f.x, f.y, f.length);
  writeAt(f.x, f.y, f.text);
}

// The field's editing colours: the inverse pair for an inverse field, else the normal one.
void editingColours(const Field& f) {
  if (f.inverse)
    inverseOn();
  else
    plat::setTextAttribute(f.attribute);
}

// Checks the content by type; may normalise the text. False when the field cannot be left.
bool contentValid(Field& f, FieldType type) {
  // The whole number in n characters from pos of the text; false when there is none.
  auto part = [&](std::size_t pos, std::size_t n, int& value) {
    value = parseInteger(pos < f.text.size() ? std::string_view(f.text).substr(pos, n)
                                             : std::string_view());
    return takeConversionStatus() == 0;
  };
  switch (type) {
    case kFieldReal: parseReal(f.text); return takeConversionStatus() == 0;
    case kFieldInteger: parseInteger(f.text); return takeConversionStatus() == 0;
    case kFieldDate: {
      int day = 0, month = 0, year = 0;
      if (!part(0, 2, day) || !part(3, 2, month) || !part(6, 4, year)) return false;
      Text date = formatDate(day, month, year);
      if (date == "00.00.0000") return false;
      f.text = date;
      return true;
    }
    case kFieldTime: {
      int h = 0, m = 0, s = 0;
      if (!part(0, 2, h) || !part(3, 2, m) || !part(6, 2, s)) return false;
      Text time = formatTime(h, m, s, 0, true, false);
      if (time == "00:00:00") return false;
      f.text = time;
      return true;
    }
    case kFieldYesNo:
      if (f.text.empty()) return false;
      f.text[0] = upcaseGerman(f.text[0]);
      return f.text[0] == 'J' || f.text[0] == 'N';
    default: return true;
  }
}

// Alt+H: the input-field help with its four arrows at column 3, closed with Esc.
void showFieldHelp(const Field& f) {
  beginHelp();
  if (showHelpTopic("HilfeEingabefeld")) {
    const char arrows[] = {'\x1a', '\x1b', '\x18', '\x19'};
    for (int i = 0; i < 4; ++i) writeAt(3, 2 + i, std::string_view(&arrows[i], 1));
    bool wasVisible = cursorVisible == 1;
    hideCursor();
    readKeysUntil(kKeyEsc);
    if (wasVisible) showCursor();
  }
  endHelp();
  editingColours(f);
}

}  // namespace

void inputField(Text& result, int x, int y, int length, FieldType type, bool cursorAtStart,
                bool inverse, bool stayWhenFull, std::string_view label, std::string_view initial,
                std::string_view hint, KeyCode& endKey) {
  label = cutText(label);
  hint = cutText(hint);
  uint8_t entryAttribute = plat::textAttribute();
  if (!hint.empty()) {
    showHintRow(hint);
    plat::setTextAttribute(entryAttribute);
  }
  correctTypeAndLength(type, length);
  length = std::clamp(length, 1, static_cast<int>(kMaxText));

  Field f;
  f.x = x + static_cast<int>(label.size()) + 1;
  f.y = y;
  f.length = length;
  f.inverse = inverse;
  f.attribute = entryAttribute;
  f.text = Text(initial.substr(0, std::min(initial.size(), static_cast<std::size_t>(length))));
  f.cursor = cursorAtStart ? 0 : f.text.size();

  writeAt(x, y, label);
  writeSpaces(f.x, y, length);
  editingColours(f);
  redraw(f);
  placeCursor(f);

  KeyCode key = 0;
  bool refusalShown = false;
  for (bool done = false; !done;) {
    key = readKeyCode();
    if (refusalShown && !hint.empty()) {
      // The refusal stood until this key; the field's own hint is its row-25 text.
      uint8_t attribute = plat::textAttribute();
      showHintRow(hint);
      plat::setTextAttribute(attribute);
      refusalShown = false;
    }
    bool ending = endsInputField(key);
    switch (key) {
      case kKeyBackspace:
        if (f.cursor > 0) {
          f.text.erase(--f.cursor, 1);
          redraw(f);
        }
        break;
      case kKeyCtrlT:
        f.text.erase(f.cursor);
        redraw(f);
        break;
      case kKeyCtrlY:
        f.text.clear();
        f.cursor = 0;
        redraw(f);
        break;
      case kKeyLeft:
        if (f.cursor > 0)
          --f.cursor;
        else
          beep(1);
        break;
      case kKeyRight:
        if (f.cursor < f.text.size())
          ++f.cursor;
        else
          beep(1);
        break;
      case kKeyDel:
        if (f.cursor < f.text.size()) f.text.erase(f.cursor, 1);
        redraw(f);
        break;
      case kKeyIns:
        if (static_cast<int>(f.text.size()) < f.length) f.text.insert(f.cursor, 1, ' ');
        redraw(f);
        break;
      case kKeyEnd: f.cursor = f.text.size(); break;
      case kKeyHome: f.cursor = 0; break;
      case kKeyAltH: showFieldHelp(f); break;
      default:
        if (ending) break;
        if (f.cursor < f.text.size()) {
          f.text[f.cursor] = static_cast<char>(key);
        } else if (static_cast<int>(f.text.size()) < f.length) {
          f.text += static_cast<char>(key);
          if (!stayWhenFull && static_cast<int>(f.text.size()) == f.length) {
            key = kKeyEnter;
            ending = true;
          }
        } else {
          break;
        }
        writeAt(f.x + static_cast<int>(f.cursor), f.y, std::string_view(&f.text[f.cursor], 1));
        ++f.cursor;
        break;
    }
    if (ending) {
      if (contentValid(f, type)) {
        endKey = key;
        done = true;
      } else {
        refuseTypedValue(fieldTypeHint(type));
        refusalShown = true;
        redraw(f);  // the check may have changed the text (a yes/no answer in upper case)
        if (f.cursor > f.text.size()) f.cursor = f.text.size();
      }
    }
    placeCursor(f);
  }
  // The field in its resting colours with its final (normalised) text.
  if (inverse)
    applyNormalColours();
  else
    plat::setTextAttribute(entryAttribute);
  redraw(f);
  placeCursor(f);
  result = f.text;
  if (!hint.empty() || refusalShown) clearHintRow();
  placeCursor(f);
}

Text inputBox(int x, int y, int length, FieldType type, std::string_view title,
              std::string_view initial) {
  title = cutText(title);
  correctTypeAndLength(type, length);
  WindowState window = beginOverlay();
  int width =
      length < static_cast<int>(title.size()) ? static_cast<int>(title.size()) + 2 : length + 1;
  setCurrentColours(11, 0);
  drawFrame(x, y, x + width, y + 2, kFrameSingle, false, title, {});
  writeSpaces(x + 1, y + 1, width - 1);
  Text text(cutText(initial));
  KeyCode key = 0;
  do {
    inputField(text, x, y + 1, length, type, false, true, true, {}, text, {}, key);
  } while (key != kKeyEnter && key != kKeyEsc);
  endOverlay(window);
  return key == kKeyEnter ? text : Text();
}

Text inputNameBox(int x, int y, std::string_view title, std::string_view prefill) {
  constexpr int kNameRoom = 20;
  // The frame's right edge, x + length + 1, stays on the screen.
  auto lengthFrom = [](int column) { return plat::kScreenColumns - column - 1; };
  Text shown = shownFileName(prefill);
  auto prefilled = static_cast<int>(shown.size());
  if (prefilled + kNameRoom > lengthFrom(x)) x = 1;
  if (prefilled + kNameRoom > lengthFrom(x)) shown.clear();
  Text typed = inputBox(x, y, lengthFrom(x), kFieldText, title, shown);
  if (!shown.empty() && typed.compare(0, shown.size(), shown) == 0)
    return Text(prefill) + fileNameFromTyped(std::string_view(typed).substr(shown.size()));
  return fileNameFromTyped(typed);
}
