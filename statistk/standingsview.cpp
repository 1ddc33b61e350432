#include "standingsview.h"

#include <cstdio>

#include "platform/cp437.h"
#include "racefiles/results.h"
#include "textui/helpers.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One field, quoted when it holds ";", a quote or a line end; a text a spreadsheet would
// take for a formula gets an apostrophe inside its quotes, so that it shows as text. NUL and
// control bytes never reach the file (as in ergebnis's table).
std::string csvField(std::string_view cp437) {
  std::string utf8 = plat::cp437ToUtf8(plat::withoutControlBytes(cp437));
  bool formula = !utf8.empty() && std::string_view("=+-@\t\r").find(utf8[0]) != std::string::npos;
  if (!formula && utf8.find_first_of(";\"\r\n") == std::string::npos) return utf8;
  std::string quoted = formula ? "\"'" : "\"";
  for (char c : utf8) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string csvSeconds(int64_t t) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld,%02lld", t < 0 ? "-" : "",
                static_cast<long long>(std::llabs(t) / 100),
                static_cast<long long>(std::llabs(t) % 100));
  return text;
}

}  // namespace

Text standingName(const StandingRow& row) {
  Text name = displayName(row.standing.identityLine);
  std::size_t first = name.find_first_not_of(' ');
  return first == Text::npos ? Text() : name.substr(first);
}

Text groupText(const StandingRow& row) {
  return Text(1, groupLetter(row.group)) + " " + std::to_string(row.groupPlace);
}

Text heatsText(const StandingRow& row) {
  return std::to_string(row.heatsDriven) + "-" + std::to_string(row.heatsStruck);
}

Text totalTimeText(int64_t hundredths) {
  int64_t t = std::max<int64_t>(0, hundredths);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", static_cast<long long>(t / 6000),
                static_cast<long long>(t / 100 % 60), static_cast<long long>(t % 100));
  return text;
}

Text standingsSubtitle(const RaceStandings& s) {
  int heats = s.groupCount * s.heatsPerGroup;
  if (s.heatsCounted == 0) return "noch kein Vorlauf gefahren";
  return "nach " + std::to_string(s.heatsCounted) + " von " + std::to_string(heats) +
         Text(" Vorläufen, "_cp) + std::to_string(s.heatsDropped) + " gestrichen";
}

std::vector<std::string> standingsTableLines(const RaceStandings& s) {
  std::vector<std::string> lines;
  lines.push_back(std::string(kByteOrderMark) +
                  "Platz;Startnummer;Name;Gruppe;Gruppenplatz;Vorläufe;Gestrichen;Runden;Abzug;"
                  "Netto;Zeit;Finale");
  for (int place = 1; place <= s.driverCount; ++place) {
    const StandingRow& row = s.rows[place - 1];
    const FinalsStanding& st = row.standing;
    std::string line = std::to_string(place) + ";" +
                       std::to_string(startNumberOf(st.identityLine)) + ";" +
                       csvField(standingName(row)) + ";" + groupLetter(row.group) + ";" +
                       std::to_string(row.groupPlace) + ";" + std::to_string(row.heatsDriven) +
                       ";" + std::to_string(row.heatsStruck) + ";" + std::to_string(st.lapsTotal) +
                       ";" + std::to_string(st.penaltyTotal) + ";" + std::to_string(netTotal(st)) +
                       ";" + csvSeconds(st.timeTotal) + ";" + finalLetterOfPlace(s, place);
    lines.push_back(std::move(line));
  }
  return lines;
}
