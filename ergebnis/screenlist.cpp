#include "screenlist.h"

#include <algorithm>

#include "textui/helpers.h"
#include "timetexts.h"

namespace {

// The name column runs from column 21 to the bar at column 47.
constexpr std::size_t kScreenNameWidth = 26;
constexpr std::string_view kPagingHint = " - Enter / Bild ab: weiter, Bild auf: zurück"_cp;

void drawPage(const ResultSheet& sheet, std::string_view title1, std::string_view title2, int page,
              int pageCount) {
  int first = page * kScreenRowsPerPage;
  int n = std::min(kScreenRowsPerPage, sheet.rowCount - first);
  drawFrame(2, 4, 79, n + 7, kFrameDouble, true, "", "");
  for (int x : {9, 19, 47, 56, 64}) writeCharColumn(x, 5, n + 2, 179);
  writeCharRow(3, 6, 76, 205);
  writeCentred(1, 80, 1, title1, false, false);
  writeCentred(1, 80, 2, title2, false, false);
  if (pageCount > 1)
    writeCentred(1, 80, 3,
                 "Seite " + std::to_string(page + 1) + " von " + std::to_string(pageCount) +
                     Text(kPagingHint),
                 false, false);
  writeAt(4, 5, "Rang");
  writeAt(11, 5, "Strtnr.");
  writeAt(21, 5, "Name");
  writeAt(49, 5, "Runden");
  writeAt(58, 5, "Abzug");
  writeAt(66, 5, "Endzeit");
  for (int i = 0; i < n; ++i) {
    const ResultRow& row = sheet.rows[first + i];
    int y = i + 7;
    writeAt(3, y, realToText(first + i + 1, 4, 0));
    writeAt(11, y, realToText(row.startNumber, 4, 0));
    writeAt(21, y, std::string_view(row.displayName).substr(0, kScreenNameWidth));
    writeAt(49, y, realToText(row.laps, 4, 0));
    writeAt(58, y, realToText(row.penaltyLaps, 4, 0));
    writeAt(66, y, endTimeText(row.endTime));
  }
}

}  // namespace

void showSheet(const ResultSheet& sheet, std::string_view title1, std::string_view title2) {
  int pageCount = std::max(1, (sheet.rowCount + kScreenRowsPerPage - 1) / kScreenRowsPerPage);
  int page = 0;
  hideCursor();
  for (;;) {
    drawPage(sheet, title1, title2, page, pageCount);
    KeyCode key = readKeyCode();
    if (key == kKeyEnter && page == pageCount - 1) break;
    if ((key == kKeyEnter || key == kKeyPgDn) && page < pageCount - 1) ++page;
    if (key == kKeyPgUp && page > 0) --page;
  }
  showCursor();
}
