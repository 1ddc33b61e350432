#include "csvexport.h"

#include <algorithm>
#include <vector>

#include "allruns.h"
#include "platform/cp437.h"
#include "platform/files/textfile.h"
#include "racefiles/correction.h"
#include "textui/filechecks.h"
#include "textui/menu.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kFinalResultTitle = "Endergebniss";

using Fields = std::vector<std::string>;

// One line of the file, filled with empty fields to width so that every row has as many.
std::string rowOf(const Fields& fields, std::size_t width) {
  std::string line;
  for (std::size_t i = 0; i < std::max(width, fields.size()); ++i) {
    if (i > 0) line += ';';
    if (i < fields.size()) line += csvField(fields[i]);
  }
  return line;
}

Fields headingFields(int lapColumns) {
  Fields fields = {"Lauf",  "Titel", "Platz",   "Startnummer", "Name",      "Runden",
                   "Abzug", "Netto", "Endzeit", "Beste Runde", "Korrigiert"};
  for (int lap = 1; lap <= lapColumns; ++lap) fields.push_back("Runde " + std::to_string(lap));
  return fields;
}

// The rows of one sheet; run 0 is the final result (no run number, no lap times).
// "ja" in the column Korrigiert of every row of a run corrected after it was recorded.
using CorrectedRuns = std::array<bool, kMaxRunNumber + 1>;

void appendSheetRows(std::vector<Fields>& rows, const ResultSheet& sheet, std::string_view title,
                     const CorrectedRuns& corrected, int& lapColumns) {
  bool runCorrected = sheet.runNumber > 0 && sheet.runNumber <= kMaxRunNumber &&
                      corrected[static_cast<std::size_t>(sheet.runNumber)];
  for (int i = 0; i < sheet.rowCount; ++i) {
    const ResultRow& row = sheet.rows[i];
    Text name = row.displayName;
    name.erase(0, name.find_first_not_of(' '));
    TimeHundredths best = 0;
    Fields lapFields;
    if (sheet.runNumber > 0) {
      for (int lap = 1; lap <= row.laps && lap <= kMaxLapsPerRun; ++lap) {
        TimeHundredths t = lapTime(row, lap);
        if (lap == 1 || t < best) best = t;
        lapFields.push_back(csvSeconds(t));
      }
    }
    Fields fields = {sheet.runNumber > 0 ? std::to_string(sheet.runNumber) : "",
                     csvText(title),
                     std::to_string(i + 1),
                     std::to_string(row.startNumber),
                     csvText(name),
                     std::to_string(row.laps),
                     std::to_string(row.penaltyLaps),
                     std::to_string(netLaps(row)),
                     csvSeconds(row.endTime),
                     lapFields.empty() ? "" : csvSeconds(best),
                     runCorrected ? "ja" : ""};
    fields.insert(fields.end(), lapFields.begin(), lapFields.end());
    lapColumns = std::max(lapColumns, static_cast<int>(lapFields.size()));
    rows.push_back(std::move(fields));
  }
}

// The rows of the choice; false with message set when the protocol refuses.
bool collectRows(const RunChoice& choice, std::vector<Fields>& rows, int& lapColumns,
                 Text& message) {
  static ResultSheet sheet;
  const std::string& path = ergebnis.protocolPath;
  const CorrectedRuns corrected = correctedRunsOf(path);
  ResultLoad load;
  if (choice.kind == ChoiceKind::Run) {
    load = loadRun(path, choice.runNumber, sheet);
    if (load.status == ResultStatus::Ok)
      appendSheetRows(rows, sheet, runTitle(ergebnis.race, choice.runNumber), corrected,
                      lapColumns);
  } else if (choice.kind == ChoiceKind::FinalResult) {
    load = loadFinalResult(path, sheet);
    if (load.status == ResultStatus::Ok)
      appendSheetRows(rows, sheet, kFinalResultTitle, corrected, lapColumns);
  } else {
    RunWalk walk;
    load = beginRunWalk(walk, path);
    if (load.status == ResultStatus::Ok) {
      while (nextRunSheet(walk, sheet, load))
        appendSheetRows(rows, sheet, runTitle(ergebnis.race, sheet.runNumber), corrected,
                        lapColumns);
      endRunWalk(walk);
    }
  }
  message = load.message;
  return load.status == ResultStatus::Ok;
}

// The end of a long path, so that row 25 shows the file's own name.
Text pathForRow(std::string_view message, std::string_view fileSystemPath) {
  const Text path = shownFileName(fileSystemPath);
  std::size_t room = kMaxText - message.size();
  if (path.size() <= room) return Text(message) + Text(path);
  return Text(message) + "..." + Text(path.substr(path.size() - (room - 3)));
}

}  // namespace

Text tableFileName(const std::string& protocolPath, const RunChoice& choice) {
  Text stem = withoutExtension(protocolPath);
  if (choice.kind == ChoiceKind::Run) {
    Text number = std::to_string(choice.runNumber);
    if (number.size() < 2) number.insert(0, "0");
    stem += "_lauf" + number;
  } else if (choice.kind == ChoiceKind::FinalResult) {
    stem += "_ende";
  } else {
    stem += "_alle";
  }
  return storedName(stem + ".csv");
}

std::string csvText(std::string_view cp437) {
  std::size_t first = cp437.find_first_not_of('\0');
  std::string utf8 = plat::cp437ToUtf8(plat::withoutControlBytes(cp437));
  if (first == std::string_view::npos ||
      std::string_view("=+-@\t\r").find(cp437[first]) == std::string_view::npos)
    return utf8;
  return "'" + utf8;
}

std::string csvField(std::string_view utf8) {
  if (utf8.find_first_of(";\"\r\n") == std::string_view::npos && !utf8.starts_with('\''))
    return std::string(utf8);
  std::string quoted = "\"";
  for (char c : utf8) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string csvSeconds(TimeHundredths t) {
  std::string sign = t < 0 ? "-" : "";
  long long magnitude = t < 0 ? -static_cast<long long>(t) : t;
  std::string hundredths = std::to_string(magnitude % 100);
  if (hundredths.size() < 2) hundredths.insert(0, "0");
  return sign + std::to_string(magnitude / 100) + "," + hundredths;
}

void exportTable(const RunChoice& choice) {
  if (choice.kind == ChoiceKind::None) return;
  std::vector<Fields> rows;
  int lapColumns = 0;
  Text message;
  Text file = tableFileName(ergebnis.protocolPath, choice);
  if (collectRows(choice, rows, lapColumns, message)) {
    plat::TextOutput out;
    int code = plat::beginTextOutput(out, file);
    if (code == 0) {
      Fields heading = headingFields(lapColumns);
      plat::writeTextLine(out, Text(kByteOrderMark) + rowOf(heading, 0));
      for (const Fields& row : rows) plat::writeTextLine(out, rowOf(row, heading.size()));
      code = plat::commitTextOutput(out);
    }
    message = code == 0 ? pathForRow("Tabelle gespeichert: ", file)
                        : pathForRow("Tabelle nicht gespeichert: ", file);
  }
  showHintRow(message);
  readKeysUntil(kKeyEnter);
  clearHintRow();
}
