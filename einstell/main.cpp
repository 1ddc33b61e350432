// Settings: the drivers' lap keys and the parallel-port address, kept in tast.kbd.
#include <string>

#include "bahnio/bahnio.h"
#include "keyassignment.h"
#include "lapsourcemenu.h"
#include "platform/files/textfile.h"
#include "platform/runtime.h"
#include "textui/textui.h"

namespace {

KeyAssignment g_assignment;

constexpr KeyCode kKeyLapSource = kKeyF1 - 4;  // F5
constexpr std::string_view kLapSourceHint = "F5: Rundenzaehler";

// Driver i's line in the three-column grid of 18 rows, from row 5.
int gridColumn(int driver) { return 2 + 20 * ((driver - 1) / 18); }
int gridRow(int driver) { return 5 + (driver - 1) % 18; }

// Writes "Fahrer i : " at driver i's place; returns the column behind it.
int writeDriverLabel(int driver) {
  std::string label = "Fahrer " + std::to_string(driver) + " : ";
  writeAt(gridColumn(driver), gridRow(driver), label);
  return gridColumn(driver) + static_cast<int>(label.size());
}

// The key's character at column x of driver i's line.
void writeKeyGlyph(int driver, int x, KeyCode key) {
  writeAt(x, gridRow(driver), std::string(1, static_cast<char>(key)));
}

// Until a file is read the keys are those the timing program uses without one, so a file
// written from them (after "Erzeugen", or a port choice) changes no lap key.
void takeDefaultKeys() {
  KeyTable table;
  defaultKeyTable(table);
  for (int i = 0; i < kKeyedDrivers; ++i)
    g_assignment.keys[i] =
        table.entries[i].empty() ? KeyCode{0} : static_cast<KeyCode>(table.entries[i][0]);
}

void loadAtStart() {
  clearWindow();
  takeDefaultKeys();
  if (plat::isSpecialFile(keyAssignmentFileName())) {
    errorBox(notAFileMessage(keyAssignmentFileName()));
    return;
  }
  if (!fileExists(keyAssignmentFileName())) {
    if (askYesNo(25, 10, "Datei tast.kbd leider nicht vorhanden", "Erzeugen"))
      writeKeyAssignment(g_assignment);
    return;
  }
  if (!readKeyAssignment(g_assignment)) errorBox("Mit der Datei tast.kbd stimmt was nicht");
}

void editKeys() {
  clearWindow();
  writeColouredAt(35, 1, 12, "TASTATURBELEGUNG");
  for (int i = 1; i <= kKeyedDrivers; ++i)
    writeKeyGlyph(i, writeDriverLabel(i), g_assignment.keys[i - 1]);
  if (!askYesNo(40, 21, "", "Tastaturbelegung ändern"_cp)) return;

  clearWindow();
  writeColouredAt(25, 1, 12, "Neue Tastaturbelegung eingeben");
  for (int i = 1; i <= kKeyedDrivers; ++i) {
    int x = writeDriverLabel(i);
    KeyCode key = readKeyCode();
    while (!storableKey(key)) {
      beepOnce();
      key = readKeyCode();
    }
    g_assignment.keys[i - 1] = key;
    writeKeyGlyph(i, x, key);
  }
  if (askYesNo(40, 21, "", "Tastaturbelegung speichern")) writeKeyAssignment(g_assignment);
}

// The typed address; empty after Esc (or an emptied field), which keeps the present one.
Text askTypedAddress() {
  for (;;) {
    Text typed = stripSpaces(inputBox(43, 15, 4, kFieldText, "", "$"));
    uint16_t value = 0;
    if (typed.empty() || parsePortAddress(typed, value)) {
      clearHintRow();
      return typed;
    }
    refuseTypedValue("Keine gültige Adresse: z.B. $378 (hexadezimal) oder 888 (dezimal)"_cp);
  }
}

void choosePort() {
  clearWindow();
  writeColouredAt(25, 9, 2, "Waehlen Sie Ihre Adresse aus");
  MenuEntries entries;
  entries[1] = {"$378", 35, 12, "Standart 1.Parallelport"};
  entries[2] = {"$278", 35, 13, "Standart 2.Parallelport"};
  entries[3] = {"$3BC", 35, 14, "Laptop 1.Parallelport"};
  entries[4] = {"Eingeben", 35, 16, "Adresse selbst bestimmen"};
  uint8_t choice = runMenu(entries, 4, 1, false);
  if (choice >= 1 && choice <= 3) {
    g_assignment.address = entries[choice].title;
  } else if (choice == 4) {
    Text typed = askTypedAddress();
    if (!typed.empty()) g_assignment.address = typed;
  }
  writeKeyAssignment(g_assignment);
}

}  // namespace

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  setColours(15, 1, true);
  loadAtStart();

  MenuEntries menu;
  menu[1] = {"Tataturbelegung", 35, 12, "Tastaturbelegung ansehen und aendern"};
  menu[2] = {"Parallelport", 35, 13, "Adresse des Parallelanschlusses ansehen und aendern"};
  menu[3] = {"Einstellungen aendern", 35, 14, "Einstellungen in einer Protokolldatei aendern"};
  menu[4] = {"Zurueck", 35, 16, "Zurueck zum Hauptmenue"};
  // The lap counter is reached by its key beside the four entries, so that the menu's
  // entries, End and the wrap from the first entry stay as they are.
  const Text lapSourceKey(1, static_cast<char>(kKeyLapSource));
  for (;;) {
    clearWindow();
    writeAt(35, 18, kLapSourceHint);
    KeyCode ending = 0;
    uint8_t choice = runMenuWithKeys(menu, 4, 1, false, lapSourceKey, ending);
    if (ending == kKeyLapSource) choice = 5;
    switch (choice) {
      case 1: editKeys(); break;
      case 2: choosePort(); break;
      case 4: plat::endProgram(0);
      case 5: editLapSource(); break;
      default: break;  // entry 3 and Esc: the menu again
    }
  }
}
