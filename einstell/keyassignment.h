// tast.kbd as the settings program holds it: fifty key codes and the port address text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "textui/screen.h"

inline constexpr int kKeyedDrivers = 50;

struct KeyAssignment {
  std::array<KeyCode, kKeyedDrivers> keys{};  // drivers 1..50 at index 0..49; 0 = no key
  Text address;                               // as found on the address line; empty until loaded
};

// The address the file is written with: the held one, or "$378" when none was loaded.
Text addressToWrite(const KeyAssignment& assignment);
// The address text held after reading the address line: the number without blanks when it
// has at most four characters, else its "$" hexadecimal form (cutting "$0378" to four
// characters would change the address); empty when the line is no whole number.
Text addressFromLine(const std::string& line);
// Keys that the line format cannot hold: a line feed would split the key's line, a
// carriage return would end it before the key (read back as no key), Ctrl+Z would end the
// file there.
bool storableKey(KeyCode key);

// Reads tast.kbd into the assignment. False, with the assignment unchanged, when the first
// line is not the header or the file ends before the fiftieth key line: the settings
// program must still start, so that it can write the file anew. A read fault ends the
// program with a run-time error.
bool readKeyAssignment(KeyAssignment& assignment);
// Rewrites tast.kbd whole. A file that cannot be written, and a tast.kbd that is a pipe, a
// device or a folder, is reported and left as it is; the program goes on.
void writeKeyAssignment(const KeyAssignment& assignment);
