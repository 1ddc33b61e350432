#include "runmenus.h"

#include <algorithm>

#include "correctrun.h"
#include "platform/runtime.h"
#include "textui/boxes.h"
#include "textui/helpers.h"
#include "textui/menu.h"

namespace {

// A menu framed from row 4 ends on row 24 at the latest, leaving row 25 to the entry's
// description: at most 16 entries with the blank row.
constexpr int kGroupMenuMaxEntries = 16;
// Free-race entries stand on rows 5..24.
constexpr int kFreeMenuMaxEntries = 20;

constexpr std::string_view kExportHint = "F2: als Tabelle (CSV) speichern   F3: Lauf korrigieren";
constexpr std::string_view kPageHint = "Bild auf / Bild ab: weitere Läufe"_cp;

Text pageLine(int page, int pageCount) {
  return "Seite " + std::to_string(page + 1) + " von " + std::to_string(pageCount) + " - " +
         Text(kPageHint);
}

// The key line above the menu: the export key, and the page when there is more than one.
void writeMenuKeys(int page, int pageCount) {
  writeCentred(1, 80, 2, kExportHint, false, false);
  if (pageCount > 1) writeCentred(1, 80, 3, pageLine(page, pageCount), false, false);
}

// Runs the menu with the export, correction and paging keys, opening on at.entry; turns a
// page key into a page change (the new page opens on its first entry). Returns the entry,
// or 0 after Esc.
int runPagedMenu(const MenuEntries& entries, int count, MenuPosition& at, int pageCount,
                 RunChoice& choice) {
  Text keys(1, static_cast<char>(kKeyExportTable));
  keys += static_cast<char>(kKeyCorrectRun);
  if (pageCount > 1) {
    keys += static_cast<char>(kKeyPgUp);
    keys += static_cast<char>(kKeyPgDn);
  }
  KeyCode ending = 0;
  int entry = runMenuWithKeys(entries, count, std::clamp(at.entry, 1, count), false, keys, ending);
  choice.asTable = ending == kKeyExportTable;
  choice.correct = ending == kKeyCorrectRun;
  if (ending == kKeyPgDn || ending == kKeyPgUp) {
    at.page = ending == kKeyPgDn ? std::min(at.page + 1, pageCount - 1) : std::max(at.page - 1, 0);
    at.entry = 1;
    return -1;
  }
  if (entry > 0) at.entry = entry;
  return ending == kKeyEsc ? 0 : entry;
}

// A run saved without a title is offered by its number, so that its entry can be seen.
Text freeRunEntry(int runNumber) {
  Text title = runTitle(ergebnis.race, runNumber);
  return title.empty() ? "Lauf " + std::to_string(runNumber) : title;
}

}  // namespace

ErgebnisState ergebnis;

OutputTarget outputTargetOf(int argumentCount, const std::string& firstArgument) {
  if (argumentCount == 1 && firstArgument == "PRINTER") return OutputTarget::Printer;
  return OutputTarget::Screen;
}

// The free row just above the error box, which stands on rows 23 to 25.
constexpr int kReasonRow = 22;

void findLastRun(const std::string& path) {
  ResultLoad load = loadRaceOverview(path, ergebnis.race);
  if (load.status == ResultStatus::OpenFailed) plat::runtimeError(load.dosError);
  if (load.status == ResultStatus::NotAProtocol) {
    clearWindow();
    writeAt(1, 1, "Leider keine Protokolldatei");
    readKeysUntil(kKeyEnter);
    plat::endProgram(0);
  }
  if (load.status != ResultStatus::Ok) {
    // Where the file is damaged, centred on the row above the box (the box covers row 25).
    writeCentred(1, 80, kReasonRow, cutText(load.message), false, false);
    errorBox("Fataler Fehler beim Lesen des Protokolls");
    plat::endProgram(0);
  }
}

GroupMenuPage groupMenuPage(int lastRun, bool finalResultOffered, int page) {
  int fixedEntries = finalResultOffered ? 3 : 2;
  GroupMenuPage p;
  int perPage = kGroupMenuMaxEntries - fixedEntries;
  if (lastRun + fixedEntries <= kGroupMenuMaxEntries) perPage = std::max(lastRun, 1);
  p.pageCount = std::max(1, (lastRun + perPage - 1) / perPage);
  page = std::clamp(page, 0, p.pageCount - 1);
  p.firstRun = page * perPage + 1;
  p.runCount = std::clamp(lastRun - page * perPage, 0, perPage);
  return p;
}

RunChoice offerGroupRuns(int lastRun, MenuPosition& at) {
  const RaceOverview& race = ergebnis.race;
  int groups = std::max(1, race.groupCount);
  RunDecode last = decodeRunNumber(lastRun, groups, race.heatsPerGroup);
  int finalsDone = last.isFinal ? last.group : 0;
  bool finalResultOffered = last.isFinal && finalsDone == groups;
  for (;;) {
    GroupMenuPage p = groupMenuPage(lastRun, finalResultOffered, at.page);
    MenuEntries entries;
    int n = 0;
    for (int r = p.firstRun; r < p.firstRun + p.runCount; ++r) {
      RunDecode d = decodeRunNumber(r, groups, race.heatsPerGroup);
      ++n;
      if (!d.isFinal)
        entries[n] = {realToText(d.heat, 2, 0) + " Vorlauf, Gruppe " + groupLetter(d.group), 27, 0,
                      "Einzelnen Lauf ausdrucken"};
      else
        entries[n] = {Text(1, static_cast<char>(65 + groups - d.group)) + " - FINALE", 30, 0,
                      "Finallauf ausdrucken"};
    }
    int allEntry = ++n;
    entries[n] = {"ALLE", 30, 0, "Alle Laeuffe ausdrucken"};
    int finalEntry = 0;
    if (finalResultOffered) {
      finalEntry = ++n;
      entries[n] = {"Endergebniss", 30, 0, "Endergebniss des Rennens ausdrucken"};
    }
    entries[++n] = {"Zurueck", 30, 0, "Ohne drucken abbrechen"};
    for (int k = 1; k <= n; ++k) entries[k].y = static_cast<uint8_t>(k < n ? k + 5 : k + 6);
    clearWindow();
    writeMenuKeys(at.page, p.pageCount);
    drawFrame(25, 4, 48, n + 8, kFrameHalfBlocks, false, "", "");
    RunChoice choice;
    int k = runPagedMenu(entries, n, at, p.pageCount, choice);
    if (k < 0) continue;
    if (k == n && choice.asTable) continue;  // "Zurueck" has nothing to save
    // Only a single run can be corrected.
    if (choice.correct && (k == allEntry || k == finalEntry || k == n)) continue;
    if (k == 0 || k == n) return RunChoice{};
    if (k == allEntry)
      choice.kind = ChoiceKind::AllRuns;
    else if (k == finalEntry)
      choice.kind = ChoiceKind::FinalResult;
    else {
      choice.kind = ChoiceKind::Run;
      choice.runNumber = p.firstRun + k - 1;
    }
    return choice;
  }
}

RunChoice offerFreeRuns(int lastRun, MenuPosition& at) {
  if (lastRun < 1) {
    clearWindow();
    writeAt(1, 1, "Im Protokoll ist noch kein Lauf gespeichert");
    readKeysUntil(kKeyEnter);
    return RunChoice{};
  }
  int pageCount = (lastRun + kFreeMenuMaxEntries - 1) / kFreeMenuMaxEntries;
  at.page = std::clamp(at.page, 0, pageCount - 1);
  for (;;) {
    int first = at.page * kFreeMenuMaxEntries + 1;
    int n = std::min(kFreeMenuMaxEntries, lastRun - first + 1);
    MenuEntries entries;
    for (int i = 1; i <= n; ++i)
      entries[i] = {freeRunEntry(first + i - 1), 27, static_cast<uint8_t>(i + 4), ""};
    clearWindow();
    writeMenuKeys(at.page, pageCount);
    RunChoice choice;
    int k = runPagedMenu(entries, n, at, pageCount, choice);
    if (k < 0) continue;
    if (k == 0) return RunChoice{};
    choice.kind = ChoiceKind::Run;
    choice.runNumber = first + k - 1;
    return choice;
  }
}
