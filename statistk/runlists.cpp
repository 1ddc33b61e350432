#include "runlists.h"

#include <algorithm>
#include <memory>

#include "statstate.h"
#include "textui/textui.h"

namespace {

constexpr std::string_view kNextTitle = "Weitere Läufe"_cp;
constexpr std::string_view kNextDescription = "Die nächsten Läufe zeigen"_cp;
constexpr std::string_view kPreviousTitle = "Vorherige Läufe"_cp;
constexpr std::string_view kPreviousDescription = "Die vorherigen Läufe zeigen"_cp;
constexpr std::string_view kUntitled = " (ohne Titel)";
// Longest list the screen holds above the hint row: group list entries, free-race runs.
constexpr int kWholeGroupEntries = 16;
constexpr int kWholeFreeRuns = 15;

void addEntry(RunListPage& page, std::string_view title, int column, int row,
              std::string_view description, int value) {
  ++page.count;
  page.entries[page.count] = {Text(title), static_cast<uint8_t>(column), static_cast<uint8_t>(row),
                              Text(description)};
  page.values[page.count] = value;
}

// The heat or final of run i as the group list names it.
Text groupEntryTitle(int i, int groups, int heats, bool& isFinal) {
  RunDecode d = decodeRunNumber(i, groups, heats);
  isFinal = d.isFinal;
  if (!d.isFinal) return realToText(d.heat, 2, 0) + " Vorlauf, Gruppe " + groupLetter(d.group);
  return Text(1, static_cast<char>(65 + groups - d.group)) + " - FINALE";
}

Text freeEntryTitle(int i) {
  const Text& title = stats.overview.freeRunTitles[i];
  if (title.empty()) return "Lauf " + std::to_string(i) + Text(kUntitled);
  return title.substr(0, kMaxRunTitle);
}

int lastRunOfPage(int count, int firstRun, bool paged) {
  return paged ? std::min(count, firstRun + kRunsPerPage - 1) : count;
}

// Shows pages until an entry other than a page turn is chosen.
template <typename Build>
int runPages(Build build) {
  int firstRun = 1;
  auto page = std::make_unique<RunListPage>();
  for (;;) {
    build(firstRun, *page);
    uint8_t chosen = runMenu(page->entries, page->count, 1, false);
    int value = chosen == 0 ? 0 : page->values[chosen];
    if (value == kNextPage)
      firstRun += kRunsPerPage;
    else if (value == kPreviousPage)
      firstRun -= kRunsPerPage;
    else
      return value;
  }
}

}  // namespace

void buildGroupRunPage(int count, bool withAll, int firstRun, RunListPage& page) {
  page.count = 0;
  int groups = stats.overview.groupCount;
  int heats = stats.overview.heatsPerGroup;
  bool paged = count + (withAll ? 1 : 0) + 1 > kWholeGroupEntries;
  int lastRun = lastRunOfPage(count, firstRun, paged);
  for (int i = firstRun; i <= lastRun; ++i) {
    bool isFinal = false;
    Text title = groupEntryTitle(i, groups, heats, isFinal);
    if (isFinal)
      addEntry(page, title, 30, page.count + 6, "Finallauf auswaehlen", i);
    else
      addEntry(page, title, 27, page.count + 6, "Einzelnen Lauf auswaehlen", i);
  }
  if (withAll) addEntry(page, "ALLE", 30, page.count + 6, "Alle Laeuffe auswaehlen", count + 1);
  if (paged && lastRun < count)
    addEntry(page, Text(kNextTitle), 30, page.count + 6, Text(kNextDescription), kNextPage);
  if (paged && firstRun > 1)
    addEntry(page, Text(kPreviousTitle), 30, page.count + 6, Text(kPreviousDescription),
             kPreviousPage);
  addEntry(page, "Zurueck", 30, page.count + 7, "Ohne Auswahl abbrechen", 0);
  page.frameBottom = page.count + 8;
}

void buildFreeRunPage(int count, int firstRun, RunListPage& page) {
  page.count = 0;
  bool paged = count > kWholeFreeRuns;
  int lastRun = lastRunOfPage(count, firstRun, paged);
  for (int i = firstRun; i <= lastRun; ++i)
    addEntry(page, freeEntryTitle(i), 30, page.count + 5, "", i);
  if (paged && lastRun < count)
    addEntry(page, Text(kNextTitle), 30, page.count + 5, Text(kNextDescription), kNextPage);
  if (paged && firstRun > 1)
    addEntry(page, Text(kPreviousTitle), 30, page.count + 5, Text(kPreviousDescription),
             kPreviousPage);
  int zurueckRow = page.count + 7;
  addEntry(page, "ZURUECK", 30, zurueckRow, "Ohne Auswahl zurueck", 0);
  page.frameBottom = zurueckRow + 2;
  // The frame grows to the right with a title longer than its 22 columns, up to the edge.
  std::size_t longest = 0;
  for (int k = 1; k <= page.count; ++k) longest = std::max(longest, page.entries[k].title.size());
  page.frameRight = static_cast<int>(std::clamp<std::size_t>(30 + longest, 52, 80));
}

int chooseGroupRun(int count, bool withAll) {
  return runPages([&](int firstRun, RunListPage& page) {
    buildGroupRunPage(count, withAll, firstRun, page);
    clearWindow();
    drawFrame(25, 4, 48, page.frameBottom, kFrameHalfBlocks, false, "", "");
  });
}

int chooseFreeRun(int count) {
  return runPages([&](int firstRun, RunListPage& page) {
    buildFreeRunPage(count, firstRun, page);
    clearWindow();
    drawFrame(28, 3, page.frameRight, page.frameBottom, kFrameHalfBlocks, false, "",
              " Waehlen Sie ");
  });
}
