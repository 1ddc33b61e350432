// The one line editor of the suite: a label and a typed, checked edit area on one row,
// ended by a command key that is reported to the caller; inputBox frames one field.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen.h"

// Kinds of input fields; any other value counts as text.
using FieldType = uint8_t;
enum : FieldType {
  kFieldText = 0,
  kFieldReal = 1,
  kFieldInteger = 2,
  kFieldDate = 3,   // DD.MM.YYYY, always 10 characters
  kFieldTime = 4,   // HH:MM:SS, always 8 characters
  kFieldYesNo = 5,  // J or N, always 1 character
};

// Edits one field at (x, y): label, then the edit area from column x + label length + 1.
// result receives the text, endKey the key that ended the field. Invalid content cannot
// be left (beepOnce, editing goes on), whatever the end key.
void inputField(Text& result, int x, int y, int length, FieldType type, bool cursorAtStart,
                bool inverse, bool stayWhenFull, std::string_view label, std::string_view initial,
                std::string_view hint, KeyCode& endKey);

// A framed field at (x, y) in light cyan on black; the text after Enter, empty after Esc.
Text inputBox(int x, int y, int length, FieldType type, std::string_view title,
              std::string_view initial);

// True when the key code ends an input field (Enter, Esc, cursor Up/Down, paging, Ctrl,
// Alt and function keys, Alt+H excepted).
bool endsInputField(KeyCode key);

// A box for a file name at (x, y), prefilled (usually with the current directory and "/"):
// its field takes a name as long as the row allows from x. When the prefill leaves fewer
// than 20 places there, the box moves to column 1; a prefill that leaves too little even
// there is dropped (a bare name is taken in the current directory). The prefill, a
// file-system name, is shown in code page 437 and the typed name comes back as the file
// system's name (fileNameFromTyped), the prefill's own bytes kept. As inputBox otherwise.
Text inputNameBox(int x, int y, std::string_view title, std::string_view prefill);
