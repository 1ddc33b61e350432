// The final groups on the screen: one column of 25 characters per final, lowest final on
// the left, headed by its letter. More finals than three columns, or more drivers than the
// 19 rows below a heading, go on further pages, each left with Enter.
#include <algorithm>

#include "finals.h"
#include "textui/screen.h"

namespace {

constexpr int kColumnsPerPage = 3;
constexpr int kColumnWidth = 25;
constexpr int kFirstDriverRow = 7;
constexpr int kRowsPerColumn = 25 - kFirstDriverRow + 1;

// One column on the screen: up to 19 drivers of one final, from slot firstSlot (0-based).
struct FinalColumn {
  int final = 0;
  int firstSlot = 0;
  int count = 0;
  bool continued = false;  // a further column of the same final
};

struct ColumnPlan {
  std::array<FinalColumn, kMaxDrivers + kMaxGroups> columns;
  int count = 0;
};

ColumnPlan planColumns() {
  ColumnPlan plan;
  const FinalsState& finals = finalsState();
  int slot = 0;
  for (int f = 1; f <= finals.groupCount; ++f) {
    int left = finals.groupSizes[f - 1];
    bool continued = false;
    do {
      int n = std::min(left, kRowsPerColumn);
      plan.columns[plan.count++] = {f, slot, n, continued};
      slot += n;
      left -= n;
      continued = true;
    } while (left > 0);
  }
  return plan;
}

void drawColumn(const FinalColumn& column, int position, bool rightmost) {
  const FinalsState& finals = finalsState();
  int x = position * kColumnWidth;
  Text heading = Text(1, groupLetter(finals.groupCount - column.final + 1)) + "-FINALE";
  if (column.continued) heading += " (Forts.)";
  writeColouredAt(x + 5, 5, 2, heading);
  // A line runs up to the next column, less one blank; the rightmost up to column 79.
  std::size_t room = rightmost ? static_cast<std::size_t>(79 - (x + 3) + 1) : kColumnWidth - 1;
  for (int r = 0; r < column.count; ++r) {
    const Text& line = finals.standings[column.firstSlot + r].identityLine;
    writeAt(x + 3, kFirstDriverRow + r, std::string_view(line).substr(0, room));
  }
}

}  // namespace

void showFinalGroups() {
  ColumnPlan plan = planColumns();
  int pages = (plan.count + kColumnsPerPage - 1) / kColumnsPerPage;
  for (int page = 0; page < pages; ++page) {
    clearWindow();
    hideCursor();
    int first = page * kColumnsPerPage;
    int shown = std::min(kColumnsPerPage, plan.count - first);
    for (int c = 0; c < shown; ++c) drawColumn(plan.columns[first + c], c, c == shown - 1);
    if (pages > 1)
      writeCentred(1, 80, 2,
                   "Seite " + std::to_string(page + 1) + " von " + std::to_string(pages) +
                       " - weiter mit <Return>",
                   false, false);
    readKeysUntil(kKeyEnter);
  }
  showCursor();
}
