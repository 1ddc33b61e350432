// The driver-file editor: opens (or creates) one driver file, edits its 100 slots field by
// field on one form, and writes the whole file back when the user agrees.
#include <algorithm>
#include <memory>
#include <string>

#include "platform/runtime.h"
#include "racefiles/driverfile.h"
#include "textui/textui.h"

namespace {

struct FormField {
  std::string_view label;  // 17 characters, so every edit area starts at column 23
  int inputLength;
};

const FormField kForm[kDriverFields] = {
    {"Startnummer .....", 2},  {"Vorname .........", 30}, {"Nachname ........", 30},
    {"Postleitzahl ....", 4},  {"Adresse .........", 30}, {"Verein ..........", 30},
    {"Quarz 1 .........", 10}, {"Quarz 2 .........", 10}, {"Quarz 3 .........", 10},
    {"Auto ............", 30}, {"Motor ...........", 30}, {"Bemerkung .......", 30},
};

constexpr int kLabelColumn = 5;
constexpr int kValueColumn = 23;
constexpr int kFirstFieldRow = 5;

int fieldRow(int field) { return kFirstFieldRow + field - 1; }

// A text from a hand-edited file may be longer than the field's input length: it is then
// edited at its own length, so passing through the field never cuts it.
int editLength(int field, const Text& text) {
  return std::max(kForm[field - 1].inputLength, static_cast<int>(text.size()));
}

void drawSlot(const DriverFile& table, int slot) {
  for (int field = 1; field <= kDriverFields; ++field) {
    writeSpaces(kValueColumn, fieldRow(field), static_cast<int>(kDriverFieldLength));
    writeAt(kValueColumn, fieldRow(field), driverField(driverSlot(table, slot), field));
  }
}

// The editor's file operations: an error box on refusal, false then.

// confirmTargetFile(name, false), then the file written; a refused name shows the editor's
// message. A failed write ends the program with a run-time error.
bool writeConfirmed(std::string_view name, const DriverFile& file) {
  if (!confirmTargetFile(name, false)) {
    errorBox("Angegebene Datei kann nicht erstellt werden"_cp);
    return false;
  }
  int error = writeDriverFile(name, file);
  if (error != 0) plat::runtimeError(error);
  return true;
}

// A file with 100 empty slots.
bool createDriverFile(std::string_view name) {
  auto empty = std::make_unique<DriverFile>();
  return writeConfirmed(name, *empty);
}

bool loadDriverFile(std::string_view name, DriverFile& file) {
  DriverFileReadResult result = readDriverFile(name, file);
  switch (result.status) {
    case DriverFileStatus::ok: return true;
    case DriverFileStatus::notDriverFile:
      errorBox("Die angegebene Datei ist keine Fahrerdatei"_cp);
      return false;
    case DriverFileStatus::damaged: errorBox(damagedDriverFileMessage(result.line)); return false;
  }
  return false;
}

// confirmTargetFile(name, false), then the whole file rewritten without a question. A write
// that fails (a read-only file, a full disk) leaves the old file, says so and gives false,
// so the caller can keep the typed table.
bool saveDriverFile(std::string_view name, const DriverFile& file) {
  if (!confirmTargetFile(name, false)) {
    errorBox("Angegebene Datei kann nicht erstellt werden"_cp);
    return false;
  }
  int error = writeDriverFile(name, file);
  if (error == 0) return true;
  errorBox("Datei kann nicht geschrieben werden (Fehler " + std::to_string(error) + ")");
  return false;
}

// The name typed into the box, prefilled with the current directory.
Text askForName() { return inputNameBox(20, 12, ">> Dateiname <<", currentDirectoryPrefix()); }

// The name with its forced suffix (forceExtension: only the last path component gets it,
// a name already ending in .dat in any case is kept). A name ending in "/" (Enter on the
// prefilled directory) names no file: it stays as it is and is refused as a name that
// cannot be created, instead of becoming a hidden ".dat".
Text withDatSuffix(const Text& name) {
  if (name.back() == '/') return name;
  return forceExtension(name, ".dat");
}

// Saves the table; when that fails (a read-only file, a full disk) it is offered under
// another name, so the typed drivers are lost only when the user gives up.
void saveTable(Text name, const DriverFile& table) {
  while (!saveDriverFile(name, table)) {
    for (name.clear(); name.empty();) {
      if (!askYesNo(10, 22, {}, "Unter anderem Namen speichern")) return;
      Text other = askForName();
      if (!other.empty()) name = withDatSuffix(other);
      if (!name.empty() && !confirmTargetFile(name, true)) name.clear();
    }
  }
}

void editTable(DriverFile& table) {
  clearWindow();
  for (int field = 1; field <= kDriverFields; ++field) {
    Text label(kForm[field - 1].label);
    label += ' ';
    writeAt(kLabelColumn, fieldRow(field), label);
  }
  int slot = 1;
  int field = 1;
  drawSlot(table, slot);
  for (;;) {
    writeSpaces(kLabelColumn, 2, 30);
    writeAt(kLabelColumn, 2, "Datensatznummer : " + std::to_string(slot));

    Text& text = driverField(driverSlot(table, slot), field);
    Text result;
    KeyCode key = 0;
    inputField(result, kLabelColumn, fieldRow(field), editLength(field, text), kFieldText, false,
               true, true, kForm[field - 1].label, text, {}, key);
    text = result.substr(0, std::min(result.size(), kDriverFieldLength));

    switch (key) {
      case kKeyEnter:
      case kKeyDown:
        if (field < kDriverFields) {
          ++field;
        } else {
          field = 1;
          slot = std::min(slot + 1, kDriverSlots);
          drawSlot(table, slot);
        }
        break;
      case kKeyUp:
        if (field > 1) {
          --field;
        } else {
          field = kDriverFields;
          slot = std::max(slot - 1, 1);
          drawSlot(table, slot);
        }
        break;
      case kKeyPgDn:
        if (slot < kDriverSlots) {
          ++slot;
          field = 1;
          drawSlot(table, slot);
        }
        break;
      case kKeyPgUp:
        if (slot > 1) {
          --slot;
          field = 1;
          drawSlot(table, slot);
        }
        break;
      case kKeyEsc: return;
      default: break;  // other end keys: the same field again
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  setColours(15, 1, true);

  Text name =
      askYesNo(20, 12, {}, "Wollen Sie eine Datei laden") ? chooseFile("*.dat") : askForName();
  if (name.empty()) plat::endProgram(0);
  name = withDatSuffix(name);

  if (!fileExists(name) && !createDriverFile(name)) plat::endProgram(0);
  auto table = std::make_unique<DriverFile>();
  if (!loadDriverFile(name, *table)) plat::endProgram(0);

  editTable(*table);

  if (askYesNo(10, 22, {}, "Datei speichern")) saveTable(name, *table);
  plat::endProgram(0);
}
