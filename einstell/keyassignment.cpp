#include "keyassignment.h"

#include <cstdio>

#include "bahnio/bahnio.h"
#include "platform/files/textfile.h"
#include "platform/runtime.h"
#include "textui/textui.h"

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

bool storableKey(KeyCode key) { return key != 10 && key != 13 && key != 26; }

bool readKeyAssignment(KeyAssignment& assignment) {
  plat::TextInput in;
  if (int error = plat::openTextInput(in, keyAssignmentFileName())) plat::runtimeError(error);
  KeyAssignment read;
  std::string line;
  bool complete = readKeyAssignmentHeader(in) && plat::readTextLineOrEnd(in, line, 255);
  if (complete) read.address = addressFromLine(line);
  for (std::size_t i = 0; complete && i < read.keys.size(); ++i) {
    complete = plat::readTextLineOrEnd(in, line, 1);
    if (complete) read.keys[i] = line.empty() ? 0 : static_cast<KeyCode>(line[0]);
  }
  plat::closeTextInput(in);
  if (complete) assignment = read;
  return complete;
}

void writeKeyAssignment(const KeyAssignment& assignment) {
  plat::TextOutput out;
  const std::string fileName = keyAssignmentFileName();
  // A pipe or a device named tast.kbd is left alone, with a message instead of an abort.
  if (plat::isSpecialFile(fileName)) {
    errorBox(notAFileMessage(fileName));
    return;
  }
  // A file that cannot be written (read-only, copied from a CD) is reported; the keys stay
  // in memory, so a later save can still write them.
  int error = plat::beginTextOutput(out, fileName);
  if (error == 0) {
    plat::writeTextLine(out, kKeyAssignmentHeader);
    plat::writeTextLine(out, addressToWrite(assignment));
    for (KeyCode key : assignment.keys) {
      char byte = static_cast<char>(key);
      plat::writeTextLine(out, std::string_view(&byte, 1));
    }
    error = plat::commitTextOutput(out);
  }
  if (error != 0)
    errorBox("tast.kbd kann nicht geschrieben werden (Fehler " + std::to_string(error) + ")");
}
