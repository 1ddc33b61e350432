#include "driverchoice.h"

#include <utility>

#include "platform/terminal/keyboard.h"
#include "textui/boxes.h"
#include "textui/chooser.h"
#include "textui/filechecks.h"
#include "textui/helpers.h"
#include "textui/menu.h"
#include "textui/screen.h"
#include "timingrun.h"

namespace {

Text cutTo(std::string_view text, std::size_t width) {
  return Text(text.substr(0, text.size() < width ? text.size() : width));
}

// ---- the list of all drivers of a group race ----

struct ListPlace {
  int x, y, width;
};

// Up to 38 drivers in two columns (rows 2..22, then rows 6..22 thirty places further
// right; the first column's names take 25 places); more in as many columns of 21 rows as
// they need (three to five), sharing the 50 places left of the group frame at column 55.
ListPlace listPlace(int j, int driverCount) {
  if (driverCount <= 38) {
    if (j <= 21) return {5, j + 1, 29};
    return {35, j - 21 + 5, 20};
  }
  int columns = (driverCount + 20) / 21;
  int width = 50 / columns;
  int column = (j - 1) / 21;
  return {5 + column * width, (j - 1) % 21 + 2, width};
}

// The number in two places at the list position, the name three columns further.
void writeListEntry(const RaceModel& race, int j, int driverCount) {
  ListPlace p = listPlace(j, driverCount);
  Text entry = realToText(j, 2, 0) + " " + driverName(driverAt(race, j));
  writeAt(p.x, p.y, cutTo(entry, static_cast<std::size_t>(p.width - 1)));
}

void blankListEntry(int j, int driverCount) {
  ListPlace p = listPlace(j, driverCount);
  writeSpaces(p.x, p.y, p.width);
}

// Clears clearWidth places at (x, y), writes the prompt there and reads the line typed
// behind it.
std::string readLineAfterPrompt(int x, int y, int clearWidth, std::string_view prompt,
                                int maxLength) {
  writeSpaces(x, y, clearWidth);
  writeAt(x, y, prompt);
  gotoXY(x + static_cast<int>(prompt.size()), y);
  showCursor();
  return plat::readLine(maxLength);
}

// The driver typed for the next group position: a number 1..driverCount not among the
// placed drivers; anything else is asked again with a hint on row 25.
int readUnplacedDriver(const RaceModel& race, std::string_view prompt, int driverCount,
                       int placed) {
  for (;;) {
    int chosen = parseInteger(readLineAfterPrompt(50, 24, 29, prompt, 3));
    if (takeConversionStatus() != 0 || chosen < 1 || chosen > driverCount) {
      refuseTypedValue(wholeNumberHint(1, driverCount));
      continue;
    }
    bool taken = false;
    for (int e = 0; e < placed; ++e) taken = taken || race.groupAssignment[e] == chosen;
    if (!taken) {
      clearHintRow();
      return chosen;
    }
    refuseTypedValue("Fahrer " + std::to_string(chosen) + " ist schon eingeteilt");
  }
}

static_assert(kDriverFields == kDriverFieldCount, "a driver has the same fields in both files");

// Driver position `position` of the table takes the fields of the record.
void takeDriver(RaceModel& race, int position, const DriverRecord& record) {
  for (int f = 1; f <= kDriverFields; ++f) driverAt(race, position)[f - 1] = driverField(record, f);
}

// Waits for Return, as a typed line that is not used.
void waitForReturn() { plat::readLine(0); }

// ---- the free-race tick menu ----

constexpr int kDriversOnSinglePage = 19;
constexpr int kDriversPerPage = 17;

struct TickPage {
  MenuEntries entries;
  int count = 0;        // entries in the menu
  int firstDriver = 1;  // driver of entry 1
  int drivers = 0;      // driver entries on this page
  int nextEntry = 0;    // paging entries (0 when absent)
  int previousEntry = 0;
  int doneEntry = 0;
};

TickPage buildPage(const RaceModel& race, int page, int pages, int driverCount) {
  TickPage p;
  bool paged = pages > 1;
  int perPage = paged ? kDriversPerPage : kDriversOnSinglePage;
  p.firstDriver = page * perPage + 1;
  p.drivers = driverCount - page * perPage < perPage ? driverCount - page * perPage : perPage;
  for (int e = 1; e <= p.drivers; ++e) {
    const DriverFields& d = driverAt(race, p.firstDriver + e - 1);
    Text title = d[kFieldStartNumber].empty() ? Text("-- leer --") : driverName(d);
    uint8_t x = 5, y = static_cast<uint8_t>(e + 4);
    if (e == 19) {
      x = 45;  // a second column, clear of the names of the first
      y = 5;
    }
    p.entries[e] = {cutTo(title, 36), x, y, ""};
  }
  p.count = p.drivers;
  if (paged) {
    p.nextEntry = ++p.count;
    p.entries[p.nextEntry] = {"Weitere Fahrer >>", 60, 20, Text("Die nächsten Fahrer zeigen"_cp)};
    p.previousEntry = ++p.count;
    p.entries[p.previousEntry] = {"<< Vorige Fahrer", 60, 22, "Die vorigen Fahrer zeigen"};
  }
  p.doneEntry = ++p.count;
  p.entries[p.doneEntry] = {"FERTIG - Weiter", 60, 24,
                            "Wenn alle Fahrer fuer diesen Lauf ausgewaehlt sind"};
  return p;
}

void drawTicks(const TickPage& p, const std::array<bool, kMaxDrivers>& ticked) {
  for (int e = 1; e <= p.drivers; ++e) {
    bool on = ticked[p.firstDriver + e - 2];
    writeAt(p.entries[e].x - 2, p.entries[e].y, on ? "\xfb" : " ");
  }
}

void drawPage(const TickPage& p, int page, int pages, const std::array<bool, kMaxDrivers>& ticked) {
  clearBlock(1, 4, 24, 80);
  if (pages > 1)
    writeAt(60, 5, "Seite " + std::to_string(page + 1) + " von " + std::to_string(pages));
  for (int e = 1; e <= p.count; ++e) writeAt(p.entries[e].x, p.entries[e].y, p.entries[e].title);
  drawTicks(p, ticked);
}

// The start number selects the lap key and names the finalists: 1..50, each once. Empty
// when every occupied slot has such a number, else the message.
Text startNumberProblem(const DriverFile& file) {
  std::array<int, kMaxStartNumber + 1> slotOfNumber{};
  for (int s = 1; s <= kDriverSlots; ++s) {
    const DriverRecord& record = driverSlot(file, s);
    if (!slotOccupied(record)) continue;
    int number = parseInteger(record.startNumber);
    if (takeConversionStatus() != 0 || number < 1 || number > kMaxStartNumber)
      return "Platz " + std::to_string(s) + ": Startnummer nicht zwischen 1 und 50";
    if (slotOfNumber[number] != 0)
      return "Startnummer " + std::to_string(number) + " doppelt vergeben";
    slotOfNumber[number] = s;
  }
  return {};
}

}  // namespace

bool chooseDriverFile(DriverFile& file) {
  for (;;) {
    Text name = chooseFile("*.dat");
    if (name.empty() || !fileExists(name)) return false;
    // A hand-edited file may hold longer fields than the editor types: a race keeps 79.
    DriverFileReadResult r = readDriverFile(name, file, kMaxText);
    if (r.status == DriverFileStatus::ok) {
      // A race of no drivers (a mistyped name makes an empty file in starter) is refused
      // before anything is saved.
      Text problem = highestOccupiedSlot(file) == 0
                         ? Text("Die Fahrerdatei enthält keine Fahrer"_cp)
                         : startNumberProblem(file);
      if (problem.empty()) return true;
      errorBox(problem);
    } else if (r.status == DriverFileStatus::notDriverFile) {
      errorBox("Leider keine Datei mit Fahrerdaten");
    } else {
      errorBox(damagedDriverFileMessage(r.line));
    }
  }
}

void takeDriversForRace(RaceModel& race, const DriverFile& file, RaceMode mode) {
  clearDriverTable(race);
  if (mode == RaceMode::Free) {
    for (int s = 1; s <= kDriverSlots; ++s) takeDriver(race, s, driverSlot(file, s));
    race.driverCount = static_cast<uint8_t>(highestOccupiedSlot(file));
    return;
  }
  // Group race: only occupied slots are offered, so a gap loses no driver.
  int n = 0;
  for (int s = 1; s <= kDriverSlots; ++s) {
    const DriverRecord& record = driverSlot(file, s);
    if (!slotOccupied(record)) continue;
    takeDriver(race, ++n, record);
  }
  race.driverCount = static_cast<uint8_t>(n);
}

void computeGroupSizes(int driverCount, int groupCount, std::array<uint8_t, kMaxGroups>& sizes) {
  sizes.fill(0);
  if (groupCount < 1) return;
  if (groupCount > kMaxGroups) groupCount = kMaxGroups;
  int k = 0;
  for (int i = 0; i < driverCount; ++i) {
    if (++k > groupCount) k = 1;
    ++sizes[k - 1];
  }
}

int readWholeNumberAt(int x, int y, std::string_view prompt, int lo, int hi, int maxLength) {
  for (;;) {
    std::string line = readLineAfterPrompt(x, y, static_cast<int>(prompt.size()) + maxLength + 1,
                                           prompt, maxLength);
    int v = parseInteger(line);
    if (takeConversionStatus() == 0 && v >= lo && v <= hi) {
      clearHintRow();
      return v;
    }
    refuseTypedValue(wholeNumberHint(lo, hi));
  }
}

bool assignDriversToGroups(RaceModel& race) {
  int n = race.driverCount;
  int g = wholeNumberOf(race.settings.groupCount);
  if (g < 1) g = 1;
  if (g > kMaxGroups) g = kMaxGroups;

  clearWindow();
  writeColouredAt(27, 2, 14, "Die gesamten Fahrer des Rennens");
  writeAt(10, 7, "Insgesamt " + std::to_string(n) + " Fahrer");
  computeGroupSizes(n, g, race.groupSizes);
  // Rows 11..24 hold 14 groups; further groups stand in a second column.
  for (int j = 1; j <= g; ++j)
    writeAt(j <= 14 ? 10 : 45, (j - 1) % 14 + 11,
            std::to_string(j) + ". Gruppe : " + std::to_string(race.groupSizes[j - 1]) + " Fahrer");
  // A run times and ranks at most 20 drivers: the drivers of a larger group beyond the 20th
  // could only beep. The first group is the largest.
  if (race.groupSizes[0] > kMaxRankedDrivers) {
    errorBox("Mehr als 20 Fahrer in einer Gruppe: mehr Gruppen wählen"_cp);
    return false;
  }
  gotoXY(10, 9);
  waitForReturn();

  clearWindow();
  for (int j = 1; j <= n; ++j) writeListEntry(race, j, n);
  race.groupAssignment.fill(0);
  int placed = 0;
  for (int j = 1; j <= g; ++j) {
    clearBlock(56, 6, 22, 22);
    drawFrame(55, 5, 78, 23, kFrameSingle, false, realToText(j, 2, 0) + " Gruppe", {});
    for (int k = 1; k <= race.groupSizes[j - 1]; ++k) {
      Text prompt = std::to_string(j) + " Gruppe, " + std::to_string(k) + " Fahrer : ";
      int chosen = readUnplacedDriver(race, prompt, n, placed);
      race.groupAssignment[placed++] = static_cast<uint8_t>(chosen);
      blankListEntry(chosen, n);
      // More than 16 in a group: the frame starts over from its top row.
      int row = (k - 1) % 16 + 7;
      if (k > 16 && row == 7) clearBlock(56, 6, 22, 22);
      const DriverFields& d = driverAt(race, chosen);
      writeSpaces(57, row, 21);
      writeAt(57, row, cutTo(d[kFieldStartNumber] + " " + driverName(d), 21));
    }
  }
  gotoXY(50, 24);
  waitForReturn();
  return askYesNo(30, 15, "", "Speichern");
}

namespace {

// The tick menu over the n drivers of the table, paged when they do not fit one page; ends
// with its "FERTIG" entry. An empty slot cannot be ticked, nor more than 20 drivers.
void tickRunDrivers(RaceModel& race, int n, std::array<bool, kMaxDrivers>& ticked) {
  clearWindow();
  writeColouredAt(20, 2, 10, "Waehlen Sie die Namen der Fahrer aus");
  int tickCount = 0;
  bool paged = n > kDriversOnSinglePage;
  int pages = paged ? (n + kDriversPerPage - 1) / kDriversPerPage : 1;
  int page = 0;
  TickPage p = buildPage(race, page, pages, n);
  drawPage(p, page, pages, ticked);
  int current = 1;
  for (;;) {
    int choice = runMenu(p.entries, p.count, current, false);
    if (choice == 0) {
      current = 1;
      continue;
    }
    current = choice;
    if (choice == p.doneEntry) return;
    if (choice == p.nextEntry || choice == p.previousEntry) {
      page = choice == p.nextEntry ? (page + 1) % pages : (page + pages - 1) % pages;
      p = buildPage(race, page, pages, n);
      drawPage(p, page, pages, ticked);
      current = choice == p.nextEntry ? p.nextEntry : p.previousEntry;
      continue;
    }
    int driver = p.firstDriver + choice - 1;
    bool& tick = ticked[driver - 1];
    if (driverAt(race, driver)[kFieldStartNumber].empty() ||
        (!tick && tickCount >= kMaxRunDrivers)) {
      beepOnce();  // an empty slot takes no part; a run holds at most 20 drivers
    } else {
      tick = !tick;
      tickCount += tick ? 1 : -1;
    }
    drawTicks(p, ticked);
  }
}

// The run's title, typed until it holds no "@": the protocol ends the run record with
// title "@" minutes.
Text readRunTitle() {
  const Text titlePrompt = "Titel dieses Laufes : ";
  for (;;) {
    // A long title runs on into row 11: a refused one is cleared there too.
    writeSpaces(1, 11, 80);
    Text title = readLineAfterPrompt(10, 10, 71, titlePrompt, static_cast<int>(kMaxText));
    if (title.find('@') == Text::npos) {
      clearHintRow();
      return title;
    }
    refuseTypedValue("Der Titel darf kein @ enthalten");
  }
}

}  // namespace

void chooseRunDrivers(RaceModel& race) {
  int n = race.driverCount;
  std::array<bool, kMaxDrivers> ticked{};
  tickRunDrivers(race, n, ticked);

  int runDrivers = 0;
  for (int j = 1; j <= n; ++j) {
    if (!ticked[j - 1]) continue;
    ++runDrivers;
    std::swap(driverAt(race, runDrivers), driverAt(race, j));
  }
  race.runDriverCount = static_cast<uint8_t>(runDrivers);

  clearWindow();
  race.runTitle = readRunTitle();
  race.runMinutes = readWholeNumberAt(10, 12, "Fahrzeit (in Minuten) : ", 1, 999, 3);
}
