#include "setup.h"

#include <memory>

#include "driverchoice.h"
#include "platform/runtime.h"
#include "program.h"
#include "textui/boxes.h"
#include "textui/filechecks.h"
#include "textui/helpers.h"
#include "textui/menu.h"
#include "textui/screen.h"

namespace {

constexpr int kFormColumn = 10;

// Row, length, type, cursorAtStart, default, prompt and accepted numbers of the eleven.
struct ItemLayout {
  uint8_t row;
  uint8_t length;
  FieldType type;
  bool cursorAtStart;
  const char* value;
  std::string_view prompt;
  bool wholeNumber;
  int minValue, maxValue;
};

const ItemLayout kGroupItems[kSettingCount] = {
    {2, 2, kFieldText, false, "2",
     "Wieviele Vorlaufgruppen (Finali) sollen gebildet werden :", true, 1, kMaxGroups},
    {4, 2, kFieldText, false, "3", "Wieviele Vorlaeuffe soll jede Gruppe absolvieren :", true, 1,
     98},
    {6, 3, kFieldText, false, "10", "Dauer eines Vorlauffes (in Minuten) :", true, 1, 999},
    {8, 2, kFieldText, false, "1", "Wieviele Vorlaeufe sollen gestrichen werden :", true, 0, 98},
    {10, 3, kFieldText, false, "15", "Dauer des Finali (in Minuten) :", true, 1, 999},
    {12, 35, kFieldText, false, "", "Titel der Veranstaltung :", false, 0, 0},
    {14, 4, kFieldText, true, "179", "Streckenlaenge (in Meter) :", true, 1, 9999},
    {16, 1, kFieldYesNo, true, "N", "Lichtschranke (J/N) :", false, 0, 0},
    {18, 1, kFieldYesNo, true, "N", "Ampelregelung (J/N) :", false, 0, 0},
    {20, 1, kFieldYesNo, true, "N", "Digitalanzeige (J/N) :", false, 0, 0},
    {22, 2, kFieldInteger, true, "1", "Vorlauf bei Digitalanzeige (in Minuten) :", true, 0, 99},
};

const ItemLayout kFreeItems[kFreeFormItems] = {
    {12, 35, kFieldText, false, "", "Titel der Veranstaltung :", false, 0, 0},
    {14, 4, kFieldText, false, "184", "Streckenlaenge (in Meter) :", true, 1, 9999},
    {16, 1, kFieldYesNo, true, "N", "Lichtschranke (J/N) :", false, 0, 0},
    {18, 1, kFieldYesNo, true, "N", "Ampelsteuerung (J/N) :", false, 0, 0},
    {20, 1, kFieldYesNo, true, "N", "Digitalanzeige (J/N) :", false, 0, 0},
    {22, 2, kFieldInteger, true, "1", "Vorlaufzeit bei Digitalanzeige (in Minuten) :", true, 0, 99},
};

void applyLayout(FormItem& item, const ItemLayout& layout) {
  item = FormItem{};
  item.value = layout.value;
  item.y = layout.row;
  item.length = layout.length;
  item.type = layout.type;
  item.cursorAtStart = layout.cursorAtStart;
  item.prompt = Text(layout.prompt);
  item.wholeNumber = layout.wholeNumber;
  item.minValue = layout.minValue;
  item.maxValue = layout.maxValue;
}

// The group plan as a whole: at most 99 runs (heats and finals), and no more heats struck
// than run (as many leaves every driver at 0, which finale takes). Returns the item
// (1-based) to mend, 0 when the plan fits.
int groupPlanProblem(const FormItem* items, Text& message) {
  int g = wholeNumberOf(items[0].value);
  int h = wholeNumberOf(items[1].value);
  int dropped = wholeNumberOf(items[3].value);
  if (g * (h + 1) > kMaxRunNumber) {
    message = "Höchstens 99 Läufe: Gruppen mal (Vorläufe + 1)"_cp;
    return 2;
  }
  if (dropped > h) {
    message = "Es können höchstens so viele Vorläufe gestrichen werden, wie gefahren werden"_cp;
    return 4;
  }
  return 0;
}

void writeFormItems(const FormItem* items, int count) {
  for (int i = 0; i < count; ++i)
    writeAt(kFormColumn, items[i].y, items[i].prompt + " " + items[i].value);
}

void editForm(FormItem* items, int count, int (*planProblem)(const FormItem*, Text&)) {
  int current = 0;
  bool hintShown = false;
  for (;;) {
    FormItem& item = items[current];
    KeyCode key = 0;
    Text edited;
    inputField(edited, kFormColumn, item.y, item.length, item.type, item.cursorAtStart,
               /*inverse=*/true, /*stayWhenFull=*/true, item.prompt, item.value, {}, key);
    item.value = edited;
    if (!formValueAcceptable(item)) {
      refuseTypedValue(wholeNumberHint(item.minValue, item.maxValue));
      hintShown = true;
      continue;
    }
    if (hintShown) {
      clearHintRow();
      hintShown = false;
    }
    if (key == kKeyEsc) {
      Text message;
      int mend = planProblem != nullptr ? planProblem(items, message) : 0;
      if (mend == 0) return;
      refuseTypedValue(message);
      hintShown = true;
      current = mend - 1;
      continue;
    }
    if (key == kKeyEnter || key == kKeyDown)
      current = current + 1 == count ? 0 : current + 1;
    else if (key == kKeyUp)
      current = current == 0 ? count - 1 : current - 1;
  }
}

// Asks before an existing file is replaced; true when it may be written.
bool mayReplace(const Text& name) {
  if (!fileExists(name)) return true;
  return askYesNo(20, 10, "Datei existiert bereits", "Überschreiben"_cp);
}

// Writes the settings block of the race in the model as a protocol of that mode, once an
// existing file may be replaced; false when the user declined. A failed write ends the
// program.
bool saveRace(RaceModel& race, const Text& name, RaceMode mode) {
  if (!mayReplace(name)) return false;
  auto header = std::make_unique<ProtocolHeader>();
  race.mode = mode;
  headerFromModel(race, *header);
  int code =
      mode == RaceMode::Free ? writeFreeHeader(name, *header) : writeGroupHeader(name, *header);
  if (code != 0) plat::runtimeError(code);
  return true;
}

// The group-race path after the mode was chosen; true when the file was written.
bool setUpGroupRace(TimingProgram& p, const Text& name) {
  clearWindow();
  setGroupFormDefaults(p.settingsForm);
  writeFormItems(p.settingsForm.data(), kSettingCount);
  writeColouredAt(10, 24, 3, "Weiter mit [Esc]");
  editSettingsForm(p.settingsForm.data(), kSettingCount);
  settingsFromGroupForm(p);
  noteBox(10, 23, "Wählen Sie nun die Fahrerdatei aus"_cp, "Weiter mit [Esc]");

  auto driverFile = std::make_unique<DriverFile>();
  if (!chooseDriverFile(*driverFile)) return false;
  takeDriversForRace(p.race, *driverFile, RaceMode::Group);
  if (!assignDriversToGroups(p.race)) return false;
  return saveGroupRace(p.race, name);
}

}  // namespace

Text withProtocolExtension(std::string_view name) { return forceExtension(name, ".pro"); }

int chooseRaceMode() {
  writeColouredAt(25, 8, 3, "Geben Sie den Austragungsmodus an");
  drawFrame(32, 10, 47, 17, kFrameSingle, false, {}, {});
  // The group race has no entry of its own: row 25 holds the entries' descriptions, so the
  // row above says how it is chosen.
  writeColouredAt(18, 24, 3, "[Esc]: Gruppenrennen mit Vorläufen und Finale"_cp);
  MenuEntries entries;
  entries[1] = {"OeFMAV", 35, 13, "OeFMAV - Regeln"};
  entries[2] = {"Frei", 35, 15, "Freie Durchfuehrung eines Rennens"};
  return runMenu(entries, 2, 2, false) + 1;
}

void setGroupFormDefaults(std::array<FormItem, kSettingCount>& items) {
  for (int i = 0; i < kSettingCount; ++i) applyLayout(items[i], kGroupItems[i]);
}

void setFreeFormDefaults(std::array<FormItem, kFreeFormItems>& items) {
  for (int i = 0; i < kFreeFormItems; ++i) applyLayout(items[i], kFreeItems[i]);
}

bool formValueAcceptable(const FormItem& item) {
  if (!item.wholeNumber) return true;
  int v = parseInteger(item.value);
  if (takeConversionStatus() != 0) return false;
  return v >= item.minValue && v <= item.maxValue;
}

void editSettingsForm(FormItem* items, int count) {
  editForm(items, count, count == kSettingCount ? groupPlanProblem : nullptr);
}

// A typed Ctrl+Z or Ctrl+J would cut or split the protocol's line: stored as blanks.
void settingsFromGroupForm(TimingProgram& p) {
  for (int n = 1; n <= kSettingCount; ++n)
    settingText(p.race.settings, n) = asFileLine(cutText(p.settingsForm[n - 1].value));
}

bool saveGroupRace(RaceModel& race, const Text& name) {
  return saveRace(race, name, RaceMode::Group);
}

bool setUpFreeRace(TimingProgram& p, const Text& name) {
  clearWindow();
  std::array<FormItem, kFreeFormItems> items;
  setFreeFormDefaults(items);
  auto driverFile = std::make_unique<DriverFile>();
  if (!chooseDriverFile(*driverFile)) return false;
  takeDriversForRace(p.race, *driverFile, RaceMode::Free);

  clearWindow();
  writeFormItems(items.data(), kFreeFormItems);
  writeColouredAt(10, 5, 6, "Weiter mit [Esc]");
  editSettingsForm(items.data(), kFreeFormItems);
  p.race.settings = RaceSettings{};
  for (int i = 0; i < kFreeFormItems; ++i)
    settingText(p.race.settings, 6 + i) = asFileLine(cutText(items[i].value));

  if (!askYesNo(30, 20, "", "Speichern")) return false;
  return saveRace(p.race, name, RaceMode::Free);
}

void setUpNewRace(TimingProgram& p) {
  Text name = inputNameBox(15, 10, "> Protokollname eingeben <", currentDirectoryPrefix());
  if (name.empty()) return;
  // A name ending in "/" (Enter on the preset directory) names no file: it is refused as
  // one that cannot be created, instead of becoming a hidden ".pro".
  if (name.back() != '/') name = withProtocolExtension(name);
  // An existing protocol that could not be rewritten (read-only) is refused before the
  // forms, not after the whole set-up was typed.
  bool rewritable = !fileExists(name) || canRewriteFile(name);
  if (!rewritable || !confirmTargetFile(name, true)) {
    errorBox("Datei kann nicht erzeugt werden");
    return;
  }
  switch (chooseRaceMode()) {
    case 2: errorBox("Dieses Modul ist leider noch nicht installiert"); return;
    case 3:
      if (!setUpFreeRace(p, name)) noteBox(22, 10, "", "Protokoll wurde nicht gespeichert");
      break;
    default:
      if (!setUpGroupRace(p, name)) errorBox("Protokoll wurde nicht korrekt gespeichert");
      break;
  }
  clearDriverTable(p.race);
}
