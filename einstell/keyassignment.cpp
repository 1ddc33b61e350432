#include "keyassignment.h"

#include <cstdio>

#include "bahnio.h"
#include "runtime.h"
#include "textfile.h"

Text addressToWrite(const KeyAssignment& assignment) {
  uint16_t value = 0;
  return parsePortAddress(assignment.address, value) ? assignment.address : Text("$378");
}

Text addressFromLine(const std::string& line) {
  uint16_t value = 0;
  if (!parsePortAddress(line, value)) return {};
  std::size_t b = line.find_first_not_of(" \t");
  std::size_t e = line.find_last_not_of(" \t");
  Text number = line.substr(b, e - b + 1);
  if (number.size() <= 4) return number;
  char hex[8];
  std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(value));
  return hex;
}

bool storableKey(KeyCode key) { return key != 10 && key != 26; }

void readKeyAssignment(KeyAssignment& assignment, bool& headerValid) {
  plat::TextInput in;
  if (int error = plat::openTextInput(in, kKeyAssignmentFileName)) plat::runtimeError(error);
  headerValid = plat::readTextLineOrFail(in, 255) == kKeyAssignmentHeader;
  if (headerValid) {
    assignment.address = addressFromLine(plat::readTextLineOrFail(in, 255));
    for (KeyCode& key : assignment.keys) {
      std::string line = plat::readTextLineOrFail(in, 1);
      key = line.empty() ? 0 : static_cast<KeyCode>(line[0]);
    }
  }
  plat::closeTextInput(in);
}

void writeKeyAssignment(const KeyAssignment& assignment) {
  plat::TextOutput out;
  if (int error = plat::beginTextOutput(out, kKeyAssignmentFileName)) plat::runtimeError(error);
  plat::writeTextLine(out, kKeyAssignmentHeader);
  plat::writeTextLine(out, addressToWrite(assignment));
  for (KeyCode key : assignment.keys) {
    char byte = static_cast<char>(key);
    plat::writeTextLine(out, std::string_view(&byte, 1));
  }
  if (int error = plat::commitTextOutput(out)) plat::runtimeError(error);
}
