#include "pages.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"

namespace rennserver {

namespace {

constexpr TimeHundredths kHundredthsPerDay = 8640000;
// Seconds after which a browser without scripts loads the page again.
constexpr int kNoScriptReloadSeconds = 5;

std::string trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string num(long long n) { return std::to_string(n); }

// One row of a board: a driver of the run in progress or of a recorded run.
struct BoardRow {
  int place = 0, startNumber = 0;
  Text name;
  int laps = 0, penaltyLaps = 0, netLaps = 0;
  TimeHundredths endTime = 0, lastLap = 0, bestLap = 0;
  int gapLaps = 0;
  TimeHundredths gapTime = 0;
  bool hasGapTime = false;
  bool fastest = false;  // holds the fastest lap of the run
};

struct Board {
  Text title;
  bool live = false;  // the run in progress
  std::string status;
  TimeHundredths left = -1;  // time left (running run), -1: none
  std::vector<BoardRow> rows;
};

// Gaps to the leader: net laps behind, and the time behind at the driver's own last lap.
template <class EntryOf>
void fillGaps(std::vector<BoardRow>& rows, EntryOf entryOf) {
  if (rows.empty()) return;
  const BoardRow& leader = rows[0];
  for (std::size_t i = 1; i < rows.size(); ++i) {
    BoardRow& r = rows[i];
    r.gapLaps = leader.netLaps - r.netLaps;
    if (r.laps > 0 && r.laps <= leader.laps) {
      r.gapTime = entryOf(i, r.laps) - entryOf(0, r.laps);
      r.hasGapTime = true;
    }
  }
}

Board liveBoard(const LiveRun& live, TimeHundredths now) {
  Board b;
  b.title = live.title;
  b.live = true;
  std::vector<LiveStanding> ranked = rankLive(live);
  FastestLap fast = fastestLap(live);
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const LiveStanding& s = ranked[i];
    const LiveDriver& d = live.drivers[s.position - 1];
    BoardRow r;
    r.place = static_cast<int>(i) + 1;
    r.startNumber = d.startNumber;
    r.name = d.name;
    r.laps = d.laps;
    r.penaltyLaps = d.penaltyLaps;
    r.netLaps = s.netLaps;
    r.endTime = s.endTime;
    r.lastLap = s.lastLap;
    r.bestLap = s.bestLap;
    r.fastest = fast.position == s.position;
    b.rows.push_back(r);
  }
  fillGaps(b.rows, [&](std::size_t row, int lap) {
    return live.drivers[ranked[row].position - 1].lapEntries[lap - 1];
  });
  if (live.ended)
    b.status = "Lauf beendet";
  else if (live.expired)
    b.status = "Zeit abgelaufen";
  else if (!live.started)
    b.status = "Gleich geht es los";
  else
    b.left = timeLeft(live, now);
  return b;
}

Board sheetBoard(const RecordedRun& run) {
  Board b;
  b.title = run.title;
  b.status = "Lauf beendet";
  const ResultSheet& sheet = *run.sheet;
  TimeHundredths fastestTime = 0;
  int fastestRow = -1;
  for (int i = 0; i < sheet.rowCount; ++i) {
    const ResultRow& row = sheet.rows[i];
    BoardRow r;
    r.place = i + 1;
    r.startNumber = row.startNumber;
    r.name = row.displayName;
    r.laps = row.laps;
    r.penaltyLaps = row.penaltyLaps;
    r.netLaps = netLaps(row);
    r.endTime = row.endTime;
    r.lastLap = row.laps > 0 ? lapTime(row, row.laps) : 0;
    for (int l = 1; l <= row.laps; ++l) {
      TimeHundredths t = lapTime(row, l);
      if (t > 0 && (r.bestLap == 0 || t < r.bestLap)) r.bestLap = t;
    }
    if (r.bestLap > 0 && (fastestRow < 0 || r.bestLap < fastestTime)) {
      fastestRow = i;
      fastestTime = r.bestLap;
    }
    b.rows.push_back(r);
  }
  if (fastestRow >= 0) b.rows[fastestRow].fastest = true;
  fillGaps(b.rows, [&](std::size_t row, int lap) { return sheet.rows[row].lapEntries[lap - 1]; });
  return b;
}

// The board of the run in progress, else of the last recorded run; false when neither.
bool currentBoard(const RaceState& state, TimeHundredths now, Board& board) {
  if (state.live.present) {
    board = liveBoard(state.live, now);
    return true;
  }
  if (state.recorded->runs.empty()) return false;
  board = sheetBoard(state.recorded->runs.back());
  return true;
}

std::string heading(const RaceState& state) {
  std::string title = htmlText(trimmed(state.recorded->overview.eventTitle));
  return title.empty() ? "Ergebnisse" : title;
}

std::string pageStart(const std::string& title, bool big) {
  std::string p =
      "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<noscript><meta http-equiv=\"refresh\" content=\"" +
      num(kNoScriptReloadSeconds) + "\"></noscript>\n<title>" + title +
      "</title>\n<style>\n"
      "body{font-family:sans-serif;margin:.6em;background:#00a;color:#fff}\n"
      "h1{font-size:1.5em;margin:.2em 0;color:#ff5}h2{font-size:1.25em;margin:.8em 0 .3em}\n"
      "p{margin:.2em 0;font-size:1.1em}a{color:#5ff}\n"
      ".wrap{overflow-x:auto}table{border-collapse:collapse;font-size:1.1em}\n"
      "th,td{padding:.25em .5em;border-bottom:1px solid #55f;text-align:right;"
      "white-space:nowrap}\n"
      "th{color:#ff5}td.name,th.name{text-align:left;white-space:normal}\n"
      ".expired{color:#f55;font-weight:bold}.fastest{background:#0a0;color:#fff}\n"
      "@media (max-width:700px){body{margin:.3em}th,td{padding:.2em .25em}"
      "table{font-size:.95em}}\n"
      "@media (max-width:500px){.opt{display:none}th{font-size:.8em}}\n";
  if (big)
    p += "body{margin:1vw}h1{font-size:4vw}h2{font-size:3.2vw;margin:.3em 0}\n"
         "p.left{font-size:5vw;margin:0;color:#5ff}\n"
         "table{width:100%;font-size:3.4vw}th{font-size:2.4vw}\n"
         "@media (max-width:700px){h1{font-size:1.4em}h2{font-size:1.15em}"
         "p.left{font-size:1.6em}table{font-size:.95em}th{font-size:.75em}}\n";
  p += "</style>\n<script src=\"/live.js\" defer></script>\n</head>\n<body>\n<h1>" + title +
       "</h1>\n";
  return p;
}

constexpr std::string_view kPageEnd = "</body>\n</html>\n";

std::string cell(const std::string& content, const char* cls = nullptr) {
  if (cls != nullptr) return "<td class=\"" + std::string(cls) + "\">" + content + "</td>";
  return "<td>" + content + "</td>";
}

std::string lapOrEmpty(TimeHundredths t) { return t > 0 ? lapTimeText(t) : ""; }

std::string gapLapsText(const BoardRow& r) {
  if (r.place == 1) return "";
  return r.gapLaps == 0 ? "" : (r.gapLaps > 0 ? "+" : "") + num(r.gapLaps) + " Rd.";
}

std::string gapTimeText(const BoardRow& r) {
  // Behind on laps but ahead at the line happens only through penalty laps: no time then.
  if (r.place == 1 || !r.hasGapTime || r.gapTime < 0) return "";
  return "+" + lapTimeText(r.gapTime);
}

std::string statusLine(const Board& b, bool big) {
  if (b.left >= 0)
    return std::string("<p class=\"left\">Noch zu fahren: <span id=\"rest\" data-rest=\"") +
           num(b.left) + "\">" + clockText(b.left).substr(3) + "</span></p>\n";
  if (b.status.empty()) return "";
  return std::string("<p class=\"") + (big ? "left " : "") +
         (b.live && b.status != "Gleich geht es los" ? "expired" : "") + "\">" + b.status +
         "</p>\n";
}

std::string boardTable(const Board& b, int maxRows) {
  std::string t =
      "<div class=\"wrap\"><table>\n<tr><th>Platz</th><th class=\"opt\">Nr.</th>"
      "<th "
      "class=\"name\">Name</th><th>Runden</th><th>Rückstand</th><th>Zeit</th><th>Letzte</"
      "th><th>Beste</th></tr>\n";
  int shown = 0;
  for (const BoardRow& r : b.rows) {
    if (shown++ == maxRows) break;
    t += "<tr>" + cell(num(r.place)) + cell(num(r.startNumber), "opt") +
         cell(htmlText(trimmed(r.name)), "name") + cell(num(r.netLaps)) + cell(gapLapsText(r)) +
         cell(gapTimeText(r)) + cell(lapOrEmpty(r.lastLap)) +
         cell(lapOrEmpty(r.bestLap), r.fastest ? "fastest" : nullptr) + "</tr>\n";
  }
  return t + "</table></div>\n";
}

// The standings of a recorded run or of the final result, as the result lists show them.
std::string standingsTable(const ResultSheet& sheet, bool withBest) {
  std::string t =
      "<div class=\"wrap\"><table>\n<tr><th>Platz</th><th>Nr.</th><th class=\"name\">Name</th>"
      "<th class=\"opt\">Runden</th><th class=\"opt\">Abzug</th><th>Wertung</th><th>Endzeit</th>";
  t += withBest ? "<th>Beste</th></tr>\n" : "</tr>\n";
  for (int i = 0; i < sheet.rowCount; ++i) {
    const ResultRow& row = sheet.rows[i];
    t += "<tr>" + cell(num(i + 1)) + cell(num(row.startNumber)) +
         cell(htmlText(trimmed(row.displayName)), "name") + cell(num(row.laps), "opt") +
         cell(num(row.penaltyLaps), "opt") + cell(num(netLaps(row))) +
         cell(lapOrEmpty(row.endTime));
    if (withBest) {
      TimeHundredths best = 0;
      for (int l = 1; l <= row.laps; ++l) {
        TimeHundredths lap = lapTime(row, l);
        if (lap > 0 && (best == 0 || lap < best)) best = lap;
      }
      t += cell(lapOrEmpty(best));
    }
    t += "</tr>\n";
  }
  return t + "</table></div>\n";
}

void jsonTimes(std::string& j, const char* key, const TimeHundredths* entries, int count,
               bool differences) {
  j += "\"";
  j += key;
  j += "\":[";
  for (int l = 0; l < count; ++l) {
    if (l > 0) j += ',';
    j += num(differences ? entries[l] - (l > 0 ? entries[l - 1] : 0) : entries[l]);
  }
  j += "]";
}

std::string sheetRowsJson(const ResultSheet& sheet, bool withLaps) {
  std::string j = "[";
  for (int i = 0; i < sheet.rowCount; ++i) {
    const ResultRow& r = sheet.rows[i];
    if (i > 0) j += ',';
    j += "{\"platz\":" + num(i + 1) + ",\"startnummer\":" + num(r.startNumber) +
         ",\"name\":" + jsonString(trimmed(r.displayName)) + ",\"runden\":" + num(r.laps) +
         ",\"strafrunden\":" + num(r.penaltyLaps) + ",\"wertung\":" + num(netLaps(r)) +
         ",\"endzeit\":" + num(r.endTime);
    if (withLaps) {
      j += ',';
      jsonTimes(j, "eintraege", r.lapEntries.data(), r.laps, false);
      j += ',';
      jsonTimes(j, "rundenzeiten", r.lapEntries.data(), r.laps, true);
      j += ",\"lichtschranke\":[";
      for (int l = 0; l < r.laps; ++l)
        j += std::string(l > 0 ? "," : "") + (r.confirmed[l] ? "true" : "false");
      j += "]";
    }
    j += "}";
  }
  return j + "]";
}

std::string runJsonOf(const RecordedRun& run) {
  return "{\"nummer\":" + num(run.sheet->runNumber) +
         ",\"titel\":" + jsonString(trimmed(run.title)) +
         ",\"datum\":" + jsonString(trimmed(run.sheet->dateText)) +
         ",\"startzeit\":" + jsonString(run.sheet->startTimeText) +
         ",\"fahrer\":" + sheetRowsJson(*run.sheet, true) + "}";
}

const char* kindName(LiveEventKind kind) {
  switch (kind) {
    case LiveEventKind::Start: return "start";
    case LiveEventKind::Lap: return "runde";
    case LiveEventKind::Expiry: return "ablauf";
    case LiveEventKind::End: return "ende";
    case LiveEventKind::Penalty: return "strafe";
  }
  return "neu";
}

}  // namespace

std::string jsonString(std::string_view cp437) {
  std::string out = "\"";
  for (char c : plat::cp437ToUtf8(cp437)) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string lapTimeText(TimeHundredths t) {
  if (t < 0) t = 0;
  int minutes = t / 6000, seconds = (t / 100) % 60, hundredths = t % 100;
  char text[32];
  if (minutes > 0)
    std::snprintf(text, sizeof text, "%d:%02d,%02d", minutes, seconds, hundredths);
  else
    std::snprintf(text, sizeof text, "%d,%02d", seconds, hundredths);
  return text;
}

std::string clockText(TimeHundredths timeOfDay) {
  if (timeOfDay < 0) timeOfDay = 0;
  int s = timeOfDay / 100;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", (s / 3600) % 100, (s / 60) % 60, s % 60);
  return text;
}

TimeHundredths runTimeAt(TimeHundredths startTime, TimeHundredths now) {
  TimeHundredths t = now - startTime;
  return t < 0 ? t + kHundredthsPerDay : t;
}

TimeHundredths timeLeft(const LiveRun& live, TimeHundredths now) {
  if (!live.started || live.expired || live.ended) return live.started ? 0 : live.minutes * 6000;
  TimeHundredths left = live.minutes * 6000 - runTimeAt(live.startTime, now);
  return left < 0 ? 0 : left;
}

std::string livePage(const RaceState& state, const RequestTarget& target, TimeHundredths now) {
  std::string page = pageStart(heading(state), false);
  if (state.recorded->protocolPath.empty())
    return page + "<p>Kein Rennen in diesem Ordner</p>\n" + std::string(kPageEnd);
  if (!state.recorded->problem.empty())
    page += "<p class=\"expired\">" + htmlText(state.recorded->problem) + "</p>\n";
  int asked = paramNumber(target, "lauf", 1, kMaxRunNumber, 0);
  if (asked > 0 && asked <= static_cast<int>(state.recorded->runs.size())) {
    const RecordedRun& run = state.recorded->runs[asked - 1];
    page += "<h2>" + htmlText(trimmed(run.title)) + "</h2>\n<p>Gestartet am " +
            htmlText(trimmed(run.sheet->dateText)) + " um " + run.sheet->startTimeText + "</p>\n" +
            standingsTable(*run.sheet, true);
  } else if (state.live.present) {
    Board b = liveBoard(state.live, now);
    page += "<h2>" + htmlText(trimmed(b.title)) + "</h2>\n" + statusLine(b, false) +
            boardTable(b, kMaxDrivers);
  } else if (state.recorded->finalResult) {
    page += "<h2>Endergebnis</h2>\n" + standingsTable(*state.recorded->finalResult, false);
  }
  if (asked == 0 && !state.live.present && !state.recorded->runs.empty() &&
      !state.recorded->finalResult) {
    const RecordedRun& run = state.recorded->runs.back();
    page += "<h2>" + htmlText(trimmed(run.title)) + "</h2>\n" + standingsTable(*run.sheet, true);
  } else if (state.recorded->runs.empty() && !state.live.present) {
    page += "<p>Noch kein Lauf gefahren</p>\n";
  }
  if (!state.recorded->runs.empty()) {
    page += "<h2>Alle Läufe</h2>\n<p>";
    for (const RecordedRun& run : state.recorded->runs)
      page += "<a href=\"/?lauf=" + num(run.sheet->runNumber) + "\">" +
              htmlText(trimmed(run.title)) + "</a><br>\n";
    page += "<a href=\"/\">Aktueller Stand</a> · <a href=\"/tv\">Großanzeige</a></p>\n";
  }
  return page + std::string(kPageEnd);
}

std::string tvPage(const RaceState& state, const RequestTarget& target, TimeHundredths now) {
  std::string page = pageStart(heading(state), true);
  Board b;
  if (!currentBoard(state, now, b))
    return page + "<h2>Noch kein Lauf gefahren</h2>\n" + std::string(kPageEnd);
  int rows = paramNumber(target, "zeilen", 1, kMaxDrivers, kMaxDrivers);
  page +=
      "<h2>" + htmlText(trimmed(b.title)) + "</h2>\n" + statusLine(b, true) + boardTable(b, rows);
  return page + std::string(kPageEnd);
}

std::string runJson(const RaceState& state, TimeHundredths now) {
  const LiveRun& live = state.live;
  if (!live.present) return "{\"lauf\":null}\n";
  std::string j = "{\"lauf\":{\"nummer\":" + num(live.runNumber) +
                  ",\"titel\":" + jsonString(trimmed(live.title)) +
                  ",\"minuten\":" + num(live.minutes) + ",\"startzeit\":" + num(live.startTime) +
                  ",\"gestartet\":" + (live.started ? "true" : "false") +
                  ",\"abgelaufen\":" + (live.expired ? "true" : "false") +
                  ",\"beendet\":" + (live.ended ? "true" : "false") +
                  ",\"restzeit\":" + num(timeLeft(live, now)) + ",\"fahrer\":[";
  std::vector<LiveStanding> ranked = rankLive(live);
  std::array<int, kMaxDrivers> placeOf{};
  for (std::size_t i = 0; i < ranked.size(); ++i)
    placeOf[ranked[i].position - 1] = static_cast<int>(i) + 1;
  for (int i = 0; i < live.driverCount; ++i) {
    const LiveDriver& d = live.drivers[i];
    if (i > 0) j += ',';
    j += "{\"platz\":" + num(placeOf[i]) + ",\"startnummer\":" + num(d.startNumber) +
         ",\"name\":" + jsonString(trimmed(d.name)) + ",\"runden\":" + num(d.laps) +
         ",\"strafrunden\":" + num(d.penaltyLaps) + ",";
    jsonTimes(j, "eintraege", d.lapEntries.data(), d.laps, false);
    j += ',';
    jsonTimes(j, "rundenzeiten", d.lapEntries.data(), d.laps, true);
    j += "}";
  }
  j += "]";
  FastestLap fast = fastestLap(live);
  if (fast.position > 0)
    j += ",\"schnellste\":{\"startnummer\":" + num(live.drivers[fast.position - 1].startNumber) +
         ",\"runde\":" + num(fast.lap) + ",\"zeit\":" + num(fast.time) + "}";
  return j + "}}\n";
}

std::string resultsJson(const RaceState& state, const RequestTarget& target) {
  const RaceOverview& o = state.recorded->overview;
  const char* mode = o.mode == RaceMode::Free      ? "frei"
                     : o.mode == RaceMode::Unknown ? ""
                                                   : "gruppen";
  std::string j = "{\"rennen\":{\"titel\":" + jsonString(trimmed(o.eventTitle)) + ",\"art\":\"" +
                  mode + "\",\"gruppen\":" + num(o.groupCount) +
                  ",\"vorlaeufe\":" + num(o.heatsPerGroup) +
                  ",\"letzterLauf\":" + num(static_cast<long long>(state.recorded->runs.size())) +
                  "},\"laeufe\":[";
  int asked = paramNumber(target, "lauf", 1, kMaxRunNumber, 0);
  bool first = true;
  for (const RecordedRun& run : state.recorded->runs) {
    if (asked != 0 && run.sheet->runNumber != asked) continue;
    if (!first) j += ',';
    first = false;
    j += runJsonOf(run);
  }
  j += "],\"endergebnis\":";
  j += state.recorded->finalResult ? sheetRowsJson(*state.recorded->finalResult, false) : "null";
  return j + "}\n";
}

std::string notFoundPage() {
  return "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>Nicht "
         "gefunden</title></head><body><p>Diese Seite gibt es nicht. <a href=\"/\">Zum "
         "Rennen</a></p></body></html>\n";
}

std::string eventMessage(const LiveRun& live, const LiveEvent& e, unsigned long id) {
  std::string data = "{\"fahrzeit\":" + num(e.runTime);
  if ((e.kind == LiveEventKind::Lap || e.kind == LiveEventKind::Penalty) && e.position >= 1 &&
      e.position <= live.driverCount) {
    const LiveDriver& d = live.drivers[e.position - 1];
    data += ",\"startnummer\":" + num(d.startNumber) + ",\"name\":" + jsonString(trimmed(d.name));
    if (e.kind == LiveEventKind::Lap) {
      TimeHundredths previous = e.lap > 1 && e.lap <= kMaxLapsPerRun ? d.lapEntries[e.lap - 2] : 0;
      data += ",\"runde\":" + num(e.lap) + ",\"rundenzeit\":" + num(e.runTime - previous);
    } else {
      data += ",\"strafrunden\":" + num(e.lap);
    }
  }
  if (e.kind == LiveEventKind::Start)
    data += ",\"lauf\":" + num(live.runNumber) + ",\"titel\":" + jsonString(trimmed(live.title));
  return "id: " + num(static_cast<long long>(id)) + "\nevent: " + kindName(e.kind) +
         "\ndata: " + data + "}\n\n";
}

std::string changeMessage(unsigned long id) {
  return "id: " + num(static_cast<long long>(id)) + "\nevent: neu\ndata: {}\n\n";
}

const std::string_view kPageScript =
    R"js(// Loads the page's body again on every event of the race and counts the time left down.
(function () {
  var busy = false, again = false, shownAt = Date.now();
  function tick() {
    var rest = document.getElementById('rest');
    if (!rest) return;
    var left = Math.max(0, Number(rest.dataset.rest) / 100 - (Date.now() - shownAt) / 1000);
    var m = Math.floor(left / 60), s = Math.floor(left % 60);
    rest.textContent = (m < 10 ? '0' : '') + m + ':' + (s < 10 ? '0' : '') + s;
  }
  function reload() {
    if (busy) { again = true; return; }
    busy = true;
    fetch(location.pathname + location.search, {cache: 'no-store'})
      .then(function (r) { return r.text(); })
      .then(function (t) {
        document.body.innerHTML = new DOMParser().parseFromString(t, 'text/html').body.innerHTML;
        shownAt = Date.now();
        tick();
      })
      .catch(function () {})
      .then(function () { busy = false; if (again) { again = false; reload(); } });
  }
  var events = new EventSource('/events');
  ['start', 'runde', 'ablauf', 'ende', 'strafe', 'neu'].forEach(function (k) {
    events.addEventListener(k, reload);
  });
  setInterval(tick, 1000);
})();
)js";

}  // namespace rennserver
