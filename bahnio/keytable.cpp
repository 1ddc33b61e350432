// The drivers' lap keys from tast.kbd, or the German keyboard rows when it is unusable.
#include "bahnio.h"
#include "platform/files/textfile.h"
#include "platform/runtime.h"
#include "platform/text/filenames.h"
#include "platform/text/keycodes.h"

void defaultKeyTable(KeyTable& table) {
  static const char kRows[] = "1234567890qwertzuiopasdfghjkl\x94yxcvbnm,.-";
  static_assert(sizeof kRows - 1 == 40);
  for (int k = 0; k < 40; ++k) table.entries[k] = std::string(1, kRows[k]);
  for (int k = 40; k < kLapKeyCount; ++k)
    table.entries[k] = std::string(1, static_cast<char>(kKeyF1 - (k - 40)));
}

std::string keyAssignmentFileName() { return storedName(kKeyAssignmentFileName); }

bool readKeyAssignmentHeader(plat::TextInput& in) {
  std::string line;
  return plat::readTextLineOrEnd(in, line, 255) && line == kKeyAssignmentHeader;
}

KeyTableLoad loadKeyTable(KeyTable& table) {
  const std::string fileName = keyAssignmentFileName();
  if (!fileExists(fileName)) {
    defaultKeyTable(table);
    return {KeyTableStatus::missing, "Datei tast.kbd existiert nicht -Standarttastaturbelegung-"};
  }
  plat::TextInput in;
  if (int error = plat::openTextInput(in, fileName)) plat::runtimeError(error);
  if (!readKeyAssignmentHeader(in)) {
    plat::closeTextInput(in);
    defaultKeyTable(table);
    return {KeyTableStatus::invalid, "Mit der Datei tast.kbd stimmt was nicht"};
  }
  // Line 2, the port address, is taken by initTrackHardware. A file cut short (a copy that
  // lost its end, lines ended by CR alone) is refused like a wrong header; only a failing
  // read ends the program.
  std::string line;
  bool whole = plat::readTextLineOrEnd(in, line);
  for (int k = 0; whole && k < kLapKeyCount; ++k) {
    whole = plat::readTextLineOrEnd(in, line, 2);
    // Code 0 is "no key" (never assigned); as an entry it would match every unlisted key.
    if (!line.empty() && line[0] == '\0') line.clear();
    table.entries[k] = line;
  }
  plat::closeTextInput(in);
  if (!whole) {
    defaultKeyTable(table);
    return {KeyTableStatus::invalid, "Mit der Datei tast.kbd stimmt was nicht"};
  }
  return {};
}

bool lapKeyMatches(const KeyTable& table, int startNumber, uint8_t keyCode) {
  if (startNumber < 1 || startNumber > kLapKeyCount) return false;
  const std::string& entry = table.entries[startNumber - 1];
  return entry.size() == 1 && static_cast<uint8_t>(entry[0]) == keyCode;
}
