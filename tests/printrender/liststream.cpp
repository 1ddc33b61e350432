#include "liststream.h"

#include <cstdio>

namespace zvtest {
namespace {

const std::string kLineEnd = "\r\n";
const std::string kRule = std::string(79, '-') + kLineEnd;
const std::string kEmptyFrameLine = "|" + std::string(77, ' ') + "|" + kLineEnd;

std::string code(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::string blanks(int count) { return count > 0 ? std::string(count, ' ') : std::string(); }

std::string rightAligned(int value, int width) {
  std::string digits = std::to_string(value);
  return blanks(width - static_cast<int>(digits.size())) + digits;
}

int length(const std::string& s) { return static_cast<int>(s.size()); }

// Lines 1 to 8 of both lists: the frame with the event title and the double-width title.
std::string frame(const ListSheet& sheet, const std::string& title, bool nlqOffAfterEvent) {
  int j = 40 - length(sheet.eventTitle) / 2;
  int k = 40 - length(title);
  std::string s = code({27, 65, 7}) + kLineEnd + kRule + kEmptyFrameLine;
  s += "|" + code({27, 120, 49}) + blanks(j) + sheet.eventTitle +
       (nlqOffAfterEvent ? code({27, 120, 48}) : "") + blanks(77 - length(sheet.eventTitle) - j) +
       "|" + kLineEnd;
  s += kEmptyFrameLine;
  s += "|" + blanks(k) + code({27, 120, 49, 27, 87, 1, 27, 45, 1}) + title +
       code({27, 45, 0, 27, 120, 48, 27, 87, 0}) + blanks(77 - 2 * length(title) - k) + "|" +
       kLineEnd;
  return s + kEmptyFrameLine + kRule;
}

std::string table(const ListSheet& sheet) {
  std::string s = kRule;
  s +=
      "| Rang | Startnr. | Name" + blanks(22) + "| Runden | Abzug |" + " Endzeit      |" + kLineEnd;
  s += kRule + code({27, 65, 9});
  int place = 0;
  for (const ListRow& row : sheet.rows) {
    std::string name = row.name + blanks(27 - length(row.name));
    s += "| " + rightAligned(++place, 4) + " | " + rightAligned(row.startNumber, 5) + "    |" +
         name + "| " + rightAligned(row.laps, 5) + "  |" + rightAligned(row.penaltyLaps, 5) +
         "  | " + timeText(row.endTimeHundredths) + "  |" + kLineEnd;
  }
  return s;
}

}  // namespace

ListSheet sampleHeat() {
  ListSheet sheet;
  sheet.eventTitle = "Sommercup 94";
  sheet.runTitle = "1 Vorlauf, Gruppe A";
  sheet.dateText = "01.05.1994";
  sheet.startTimeText = "09:05:07";
  sheet.rows = {
      {7,
       std::string(" Meier Hans"),
       10,
       0,
       59912,
       {{605, true},
        {598, true},
        {611, false},
        {590, true},
        {602, true},
        {599, true},
        {600, true},
        {597, true},
        {6010, true},
        {5000, false}}},
      {12,
       std::string(" M\x81ller Eva"),
       9,
       1,
       60250,
       {{620, true},
        {615, true},
        {633, true},
        {640, true},
        {612, true},
        {611, true},
        {700, true},
        {623, true},
        {627, false}}},
  };
  return sheet;
}

std::string timeText(int hundredths) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", hundredths / 360000 % 100,
                hundredths % 360000 / 6000, hundredths % 6000 / 100, hundredths % 100);
  return text;
}

std::string runListStream(const ListSheet& sheet) {
  std::string s = " " + frame(sheet, sheet.runTitle, false);
  s += code({27, 83, 1}) + "vom " + sheet.dateText + blanks(59 - (length(sheet.dateText) + 4)) +
       "Startzeit : " + sheet.startTimeText + kLineEnd;
  s += code({27, 84}) + kLineEnd + kLineEnd + kLineEnd;
  s += code({27, 120, 49, 27, 87, 1}) + "               PLATZIERUNG" + kLineEnd;
  s += code({27, 120, 48, 27, 87, 0}) + kLineEnd + kLineEnd;
  s += table(sheet);
  s += kRule + kLineEnd + kLineEnd;
  s += code({27, 120, 49, 27, 87, 1}) + "             EINZELERGEBNISSE" + kLineEnd;
  s += code({27, 120, 48, 27, 87, 0}) + kLineEnd;
  int place = 0;
  for (const ListRow& row : sheet.rows) {
    s += code({27, 120, 1, 27, 52}) + "Rang : " + std::to_string(++place) + kLineEnd;
    s += "Startnummer : " + std::to_string(row.startNumber) + kLineEnd;
    s += "Name : " + row.name + kLineEnd;
    s += "Runden : " + std::to_string(row.laps) + kLineEnd;
    s += "Abzugsrunden : " + std::to_string(row.penaltyLaps) + kLineEnd + kLineEnd;
    s += code({27, 53, 27, 120, 0});
    for (std::size_t i = 0; i < row.lapTimes.size(); ++i) {
      if (i > 0 && i % 8 == 0) s += kLineEnd;
      s += timeText(row.lapTimes[i].timeHundredths).substr(3, 8) +
           (row.lapTimes[i].confirmed ? "  " : "* ");
    }
    s += kLineEnd + kLineEnd + kLineEnd;
  }
  return s + "(* = Unbestaetigte Zeit)" + kLineEnd;
}

std::string finalResultStream(const ListSheet& sheet) {
  std::string s = " " + frame(sheet, "ENDERGEBNISS", true);
  s += code({27, 83, 1}) + "vom " + sheet.dateText + kLineEnd;
  s += code({27, 84}) + kLineEnd + kLineEnd + kLineEnd + kLineEnd + kLineEnd;
  return s + table(sheet) + kRule;
}

}  // namespace zvtest
