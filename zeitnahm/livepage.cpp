#include "livepage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files/filereplace.h"
#include "program.h"
#include "racefiles/results.h"
#include "textui/helpers.h"
#include "timingrun.h"

namespace {

// The running run's page: rewritten every 2 s for the clocks, and after a lap, but not
// sooner than 1 s after the last page (a browser reloads it every 2 s): a field of drivers
// lapping at once costs one write, not one each.
constexpr int64_t kRefreshMicros = 2000000;
constexpr int64_t kLapRewriteMicros = 1000000;
// Seconds after which the browser loads the page again: often during a run, less often
// between runs, when it changes only with the next run.
constexpr int kRunningReloadSeconds = 2;
constexpr int kBetweenRunsReloadSeconds = 10;

std::string trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string cell(std::string_view content) { return "<td>" + std::string(content) + "</td>"; }

std::string pageStart(int reloadSeconds, const std::string& heading) {
  return "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"refresh\" content=\"" +
         std::to_string(reloadSeconds) +
         "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" +
         heading +
         "</title>\n<style>\n"
         "body{font-family:sans-serif;margin:1em;background:#00a;color:#fff}\n"
         "h1{font-size:1.6em;margin:.2em 0}h2{font-size:1.3em;margin:.8em 0 .3em}\n"
         "p{margin:.2em 0;font-size:1.1em}\n"
         "table{border-collapse:collapse;font-size:1.2em}\n"
         "th,td{padding:.25em .6em;border-bottom:1px solid #66f;text-align:right}\n"
         "th{color:#ff5}td.name,th.name{text-align:left}\n"
         ".expired{color:#f55;font-weight:bold}\n"
         "</style>\n</head>\n<body>\n<h1>" +
         heading + "</h1>\n";
}

constexpr std::string_view kPageEnd = "</body>\n</html>\n";

// Row 25, once per program: the page could not be written.
void reportFailure(LivePageState& live) {
  if (live.failureReported) return;
  live.failureReported = true;
  std::string name = live.path.substr(live.path.find_last_of('/') + 1);
  Text message = " Ergebnisseite nicht geschrieben: " + name.substr(0, 40) + " ";
  writeColouredAt(3, 25, 12, message);
}

// The page replaces the old one whole, so a browser never reads half a page. No sync: the
// page is derived from the protocol, and a lap must not wait for the disk.
void writePage(LivePageState& live, const std::string& page) {
  if (plat::replaceFile(live.path, page, plat::ReplaceSync::Quick) != 0) reportFailure(live);
}

// Drivers of the run in the order of their places; drivers without a lap last.
std::array<int, kMaxRankedDrivers> positionsByPlace(const TimingProgram& p, int n) {
  std::array<int, kMaxRankedDrivers> order{};
  for (int i = 0; i < n; ++i) order[i] = i + 1;
  std::stable_sort(order.begin(), order.begin() + n, [&p](int a, int b) {
    int pa = p.timing.places[a - 1], pb = p.timing.places[b - 1];
    if (pa == 0 || pb == 0) return pa != 0 && pb == 0;
    return pa < pb;
  });
  return order;
}

// The rows of a run, or of the final result (which keeps no lap times: no best lap).
std::string standingsTable(const ResultSheet& sheet) {
  bool laps = sheet.runNumber != 0;
  std::string t =
      "<table>\n<tr><th>Platz</th><th>Nr.</th><th class=\"name\">Name</th><th>Runden</th>"
      "<th>Abzug</th><th>Wertung</th><th>Endzeit</th>";
  t += laps ? "<th>Beste Runde</th></tr>\n" : "</tr>\n";
  for (int r = 0; r < sheet.rowCount; ++r) {
    const ResultRow& row = sheet.rows[r];
    t += "<tr>" + cell(std::to_string(r + 1)) + cell(std::to_string(row.startNumber)) +
         "<td class=\"name\">" + plat::htmlText(trimmed(row.displayName)) + "</td>" +
         cell(std::to_string(row.laps)) + cell(std::to_string(row.penaltyLaps)) +
         cell(std::to_string(netLaps(row))) + cell(plat::htmlText(durationText(row.endTime)));
    if (laps) {
      TimeHundredths best = kNoBestLap;
      for (int l = 1; l <= row.laps; ++l) {
        TimeHundredths lap = lapTime(row, l);
        if (lap > 0 && lap < best) best = lap;
      }
      t += cell(best == kNoBestLap ? "" : plat::htmlText(durationText(best)));
    }
    t += "</tr>\n";
  }
  return t + "</table>\n";
}

// The event title, or a plain heading where the race has none.
std::string heading(std::string_view eventTitle) {
  std::string title = plat::htmlText(trimmed(eventTitle));
  return title.empty() ? "Ergebnisse" : title;
}

}  // namespace

std::string livePageName(const std::string& protocolName) {
  std::size_t slash = protocolName.find_last_of('/');
  std::size_t dot = protocolName.find_last_of('.');
  std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (dot == std::string::npos || dot < base) return protocolName + ".html";
  return protocolName.substr(0, dot) + ".html";
}

void openLivePage(LivePageState& live, const std::string& protocolName) {
  live = LivePageState{};
  const char* setting = std::getenv("ZV_LIVEPAGE");
  if (setting == nullptr || std::strcmp(setting, "0") != 0) {
    live.protocolPath = protocolName;
    live.path = livePageName(protocolName);
  }
}

void noteLapForLivePage(TimingProgram& p) {
  if (p.livePage.path.empty()) return;
  p.livePage.lapPending = true;
  refreshRunningPage(p, plat::monotonicMicros());
}

namespace {

// The page of the run: during the countdown (untilStart 0 or more) the coming run with the
// time to its start, else the running run with its clocks.
void writeRunPage(TimingProgram& p, TimeHundredths untilStart) {
  if (p.livePage.path.empty()) return;
  p.livePage.lastWriteMicros = plat::monotonicMicros();
  p.livePage.lapPending = false;
  Text title, minutes;
  runTitleAndDuration(p, title, minutes);
  std::string page = pageStart(kRunningReloadSeconds, heading(p.race.settings.eventTitle));
  page += "<h2>" + plat::htmlText(trimmed(title)) + "</h2>\n";
  TimeHundredths remaining = p.race.runMinutes * plat::kHundredthsPerMinute - p.timing.runTime;
  if (untilStart >= 0) {
    page += "<p>Zeit bis zum Start: " + plat::htmlText(durationText(untilStart)) + "</p>\n";
    page += "<p>Fahrzeit: " + plat::htmlText(trimmed(minutes)) + " Minuten</p>\n";
  } else {
    page += "<p>Fahrzeit: " + plat::htmlText(durationText(p.timing.runTime)) + "</p>\n";
    if (p.timing.expired || remaining < 0)
      page += "<p class=\"expired\">Zeit abgelaufen</p>\n";
    else
      page += "<p>Noch zu fahren: " + plat::htmlText(durationText(remaining)) + "</p>\n";
  }
  page +=
      "<table>\n<tr><th>Platz</th><th>Nr.</th><th class=\"name\">Name</th><th>Runden</th>"
      "<th>Letzte Runde</th><th>Beste Runde</th><th>km/h</th></tr>\n";
  int n = std::min<int>(p.race.runDriverCount, kMaxRankedDrivers);
  for (int position : positionsByPlace(p, n)) {
    if (position == 0) break;
    const RunSlot& slot = p.race.slots[position - 1];
    const DriverFields& d = driverAt(p.race, position);
    int place = p.timing.places[position - 1];
    bool laps = slot.laps > 0;
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.2f", p.timing.speedKmh[position - 1]);
    page += "<tr>" + cell(place > 0 ? std::to_string(place) : "") +
            cell(plat::htmlText(trimmed(d[kFieldStartNumber]))) + "<td class=\"name\">" +
            plat::htmlText(trimmed(driverName(d))) + "</td>" + cell(std::to_string(slot.laps)) +
            cell(laps ? plat::htmlText(durationText(slot.lastLap)) : "") +
            cell(slot.bestLap != kNoBestLap ? plat::htmlText(durationText(slot.bestLap)) : "") +
            cell(laps ? speed : "") + "</tr>\n";
  }
  page += "</table>\n";
  page += kPageEnd;
  writePage(p.livePage, page);
}

}  // namespace

void writeRunningPage(TimingProgram& p) { writeRunPage(p, -1); }

void writeCountdownPage(TimingProgram& p, TimeHundredths untilStart) {
  writeRunPage(p, untilStart < 0 ? 0 : untilStart);
}

void refreshRunningPage(TimingProgram& p, int64_t nowMicros) {
  if (p.livePage.path.empty()) return;
  int64_t since = nowMicros - p.livePage.lastWriteMicros;
  if (p.livePage.lastWriteMicros >= 0 &&
      since < (p.livePage.lapPending ? kLapRewriteMicros : kRefreshMicros))
    return;
  writeRunningPage(p);
}

void writeResultsPage(LivePageState& live) {
  if (live.path.empty()) return;
  RaceOverview overview;
  if (loadRaceOverview(live.protocolPath, overview).status != ResultStatus::Ok) return;
  std::string page = pageStart(kBetweenRunsReloadSeconds, heading(overview.eventTitle));
  auto sheetHolder = std::make_unique<ResultSheet>();  // some 80 kB: not on the stack
  ResultSheet& sheet = *sheetHolder;
  if (overview.mode == RaceMode::Group &&
      loadFinalResult(live.protocolPath, sheet).status == ResultStatus::Ok)
    page += "<h2>Endergebnis</h2>\n" + standingsTable(sheet);
  if (overview.lastRun > 0 &&
      loadRun(live.protocolPath, overview.lastRun, sheet).status == ResultStatus::Ok) {
    page += "<h2>" + plat::htmlText(trimmed(runTitle(overview, overview.lastRun))) + "</h2>\n";
    page += "<p>Gestartet" + plat::htmlText(sheet.dateText) + " um " +
            plat::htmlText(sheet.startTimeText) + "</p>\n";
    page += standingsTable(sheet);
  } else if (overview.lastRun == 0) {
    page += "<p>Noch kein Lauf gefahren</p>\n";
  }
  page += kPageEnd;
  writePage(live, page);
}
