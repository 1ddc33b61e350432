#include "printlist.h"

#include <algorithm>

#include "platform/printer/printer.h"
#include "platform/runtime.h"
#include "textui/boxes.h"
#include "textui/filechecks.h"
#include "textui/helpers.h"
#include "textui/menu.h"
#include "timetexts.h"

using namespace std::string_view_literals;

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr int kLineWidth = 79;
constexpr int kInnerWidth = 77;
// Double width: a title of 37 characters and its lead fill the 77 columns inside the bars.
constexpr std::size_t kWideTitleLength = 37;
// The name column of the table runs from column 20 to column 46.
constexpr std::size_t kTableNameWidth = 27;
// "Name : " and the name on an 80-column line.
constexpr std::size_t kDetailNameWidth = 72;
constexpr int kLapTimesPerLine = 8;

constexpr std::string_view kNlqOn = "\x1bx1"sv;
constexpr std::string_view kNlqOff = "\x1bx0"sv;
constexpr std::string_view kWideOn = "\x1bW\x01"sv;
constexpr std::string_view kWideOff = "\x1bW\x00"sv;
constexpr std::string_view kUnderlineOn = "\x1b-\x01"sv;
constexpr std::string_view kUnderlineOff = "\x1b-\x00"sv;
constexpr std::string_view kTableHeading =
    "| Rang | Startnr. | Name                      | Runden | Abzug | Endzeit      |";

struct Stream {
  std::string bytes;
  void put(std::string_view s) { bytes += s; }
  void line(std::string_view s = "") {
    bytes += s;
    bytes += kLineEnd;
  }
  void blanks(int k) {
    if (k > 0) bytes.append(static_cast<std::size_t>(k), ' ');
  }
};

Text rule() { return Text(kLineWidth, '-'); }
Text boxedBlankLine() { return "|" + Text(kInnerWidth, ' ') + "|"; }
Text number(int value) { return std::to_string(value); }

// Lines 1 to 8: the boxed heading with the event title and the double-width title.
void heading(Stream& out, std::string_view eventTitle, std::string_view title,
             bool nlqEndsEventTitle) {
  out.line(
      "\x1b"
      "A\x07");
  out.line(rule());
  out.line(boxedBlankLine());
  int length = static_cast<int>(eventTitle.size());
  int lead = 40 - length / 2;
  out.put("|");
  out.put(kNlqOn);
  out.blanks(lead);
  out.put(eventTitle);
  if (nlqEndsEventTitle) out.put(kNlqOff);
  out.blanks(kInnerWidth - length - lead);
  out.line("|");
  out.line(boxedBlankLine());
  title = title.substr(0, std::min(title.size(), kWideTitleLength));
  int titleLength = static_cast<int>(title.size());
  int titleLead = 40 - titleLength;
  out.put("|");
  out.blanks(titleLead);
  out.put(kNlqOn);
  out.put(kWideOn);
  out.put(kUnderlineOn);
  out.put(title);
  out.put(kUnderlineOff);
  out.put(kNlqOff);
  out.put(kWideOff);
  out.blanks(kInnerWidth - 2 * titleLength - titleLead);
  out.line("|");
  out.line(boxedBlankLine());
  out.line(rule());
}

// The table: rule, heading, rule, line spacing 9/72, one line per row, closing rule.
void table(Stream& out, const ResultSheet& sheet) {
  out.line(rule());
  out.line(kTableHeading);
  out.line(rule());
  out.put(
      "\x1b"
      "A\x09");
  for (int i = 0; i < sheet.rowCount; ++i) {
    const ResultRow& row = sheet.rows[i];
    std::string_view name = row.displayName;
    name = name.substr(0, std::min(name.size(), kTableNameWidth));
    out.put("| " + realToText(i + 1, 4, 0) + " | " + realToText(row.startNumber, 5, 0) + "    |");
    out.put(name);
    out.blanks(static_cast<int>(kTableNameWidth - name.size()));
    out.line("| " + realToText(row.laps, 5, 0) + "  |" + realToText(row.penaltyLaps, 5, 0) +
             "  | " + endTimeText(row.endTime) + "  |");
  }
  out.line(rule());
}

void singleResult(Stream& out, const ResultRow& row, int place) {
  out.put(
      "\x1b"
      "x\x01\x1b"
      "4");
  out.line("Rang : " + number(place));
  out.line("Startnummer : " + number(row.startNumber));
  std::string_view name = row.displayName;
  out.line("Name : " + Text(name.substr(0, std::min(name.size(), kDetailNameWidth))));
  out.line("Runden : " + number(row.laps));
  out.line("Abzugsrunden : " + number(row.penaltyLaps));
  out.line();
  out.put(
      "\x1b"
      "5\x1b"
      "x\x00"sv);
  for (int lap = 1; lap <= row.laps && lap <= kMaxLapsPerRun; ++lap) {
    if (lap > 1 && (lap - 1) % kLapTimesPerLine == 0) out.line();
    out.put(lapTimeText(lapTime(row, lap)));
    out.put(row.confirmed[lap - 1] ? "  " : "* ");
  }
  out.line();
  out.line();
  out.line();
}

// A row-25 text that fits: a long one keeps its lead up to the first ": " and the end of
// what follows (the file's own name at the end of a long path).
Text fittedForRow(std::string_view text) {
  constexpr std::size_t kRoom = 78;
  if (text.size() <= kRoom) return Text(text);
  std::size_t lead = text.find(": ");
  lead = lead == std::string_view::npos || lead + 2 + 3 >= kRoom ? 0 : lead + 2;
  std::size_t tail = kRoom - lead - 3;
  return Text(text.substr(0, lead)) + "..." + Text(text.substr(text.size() - tail));
}

}  // namespace

std::string runListBytes(const ResultSheet& sheet, std::string_view eventTitle,
                         std::string_view runTitle) {
  Stream out;
  heading(out, eventTitle, runTitle, false);
  out.put(
      "\x1b"
      "S\x01"
      "vom ");
  out.put(sheet.dateText);
  out.blanks(59 - (static_cast<int>(sheet.dateText.size()) + 4));
  out.line("Startzeit : " + sheet.startTimeText);
  out.line(
      "\x1b"
      "T");
  out.line();
  out.line();
  out.put(kNlqOn);
  out.put(kWideOn);
  out.line("               PLATZIERUNG");
  out.put(kNlqOff);
  out.put(kWideOff);
  out.line();
  out.line();
  table(out, sheet);
  out.line();
  out.line();
  out.put(kNlqOn);
  out.put(kWideOn);
  out.line("             EINZELERGEBNISSE");
  out.put(kNlqOff);
  out.put(kWideOff);
  out.line();
  for (int i = 0; i < sheet.rowCount; ++i) singleResult(out, sheet.rows[i], i + 1);
  out.line("(* = Unbestaetigte Zeit)");
  return out.bytes;
}

std::string finalResultBytes(const ResultSheet& sheet, std::string_view eventTitle) {
  Stream out;
  heading(out, eventTitle, "ENDERGEBNISS", true);
  out.put(
      "\x1b"
      "S\x01"
      "vom ");
  out.line(sheet.dateText);
  out.line(
      "\x1b"
      "T");
  for (int k = 0; k < 4; ++k) out.line();
  table(out, sheet);
  return out.bytes;
}

bool printerReady() {
  while (!plat::probePrinter(" ")) {
    if (!askYesNo(6, 23, "", "Drucker nicht betriebsbereit! Bitte einschalten. Fertig"))
      return false;
  }
  return true;
}

void finishPrinting() {
  std::string message;
  if (!plat::finishPrintout(message)) {
    errorBox("Druckauftrag nicht abgeschlossen: " + Text(cutText(shownFileName(message))));
  } else if (!message.empty()) {
    // Where the printout went (a file, a queue): row 25 until Enter.
    showHintRow(fittedForRow(shownFileName(message)));
    readKeysUntil(kKeyEnter);
    clearHintRow();
  }
}

void printStream(const std::string& bytes) {
  if (!printerReady()) {
    finishPrinting();
    clearWindow();
    writeAt(26, 10, "Programm wird abgebrochen !!!");
    readKeysUntil(kKeyEnter);
    plat::endProgram(0);
  }
  if (!plat::writePrinter(bytes)) plat::runtimeError(plat::kWriteError);
}
