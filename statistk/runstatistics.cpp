// The table of one run: laps, penalty laps, best and slowest lap and average speed per driver.
#include <cmath>

#include "racefiles/speed.h"
#include "rundata.h"
#include "runreplay.h"
#include "textui/textui.h"

namespace {

// Driver rows one page of the table holds: the frame's bottom row is the screen's last.
constexpr int kDriversPerPage = 17;

void writeDriverRow(const RunDriverData& d, int y, double trackLengthM) {
  writeAt(3, y, d.displayName.substr(0, 16));
  writeAt(22, y, realToText(d.laps, 3, 0) + "-" + std::to_string(d.penaltyLaps));
  if (d.laps == 0) return;
  LapExtremes x = lapExtremes(d);
  writeAt(32, y, realToText(x.bestLap, 2, 0) + "|");
  writeAt(35, y, lapDurationText(lapDuration(d, x.bestLap)));
  writeAt(46, y, realToText(x.slowestLap, 2, 0) + "|");
  writeAt(49, y, lapDurationText(lapDuration(d, x.slowestLap)));
  double kmh = 0;
  if (averageSpeedKmh(d, trackLengthM, kmh)) writeAt(kmh < 10 ? 61 : 60, y, realToText(kmh, 2, 2));
}

// One page: drivers first .. first + rows - 1 on rows 8 ...
void drawTablePage(int r, int first, int rows, int pages) {
  clearWindow();
  writeCentred(1, 80, 2, stats.settings.eventTitle, false, false);
  writeCentred(1, 80, 3, statisticsRunTitle(r), false, false);
  if (pages > 1) {
    int page = (first - 1) / kDriversPerPage + 1;
    writeCentred(1, 80, 4, "Seite " + std::to_string(page) + " von " + std::to_string(pages), false,
                 false);
  }
  drawFrame(2, 5, 79, rows + 8, kFrameDouble, false, "", "");
  writeAt(4, 6, "Name");
  writeAt(22, 6, "Runden");
  writeAt(32, 6, "Beste Runde");
  writeAt(46, 6, "Schl. Runde");
  writeAt(60, 6, "km/h");
  for (int x : {20, 30, 44, 58, 66}) writeCharColumn(x, 6, rows + 2, 179);
  writeCharRow(3, 7, 76, 196);
  double trackLengthM = parseReal(stats.settings.trackLength);
  takeConversionStatus();
  for (int i = 0; i < rows; ++i)
    writeDriverRow(runData.drivers[first - 1 + i], i + 8, trackLengthM);
}

}  // namespace

TimeHundredths lapDuration(const RunDriverData& d, int k) {
  if (k < 1 || k > d.laps) return 0;
  return lapEntry(d, k) - lapEntry(d, k - 1);
}

LapExtremes lapExtremes(const RunDriverData& d) {
  LapExtremes x;
  if (d.laps == 0) return x;
  if (d.laps == 1) return {1, 1};
  // Lap 1 counts for the best lap only when there are just two.
  x.bestLap = d.laps == 2 ? 1 : 2;
  x.slowestLap = 2;
  for (int k = x.bestLap + 1; k <= d.laps; ++k)
    if (lapDuration(d, k) < lapDuration(d, x.bestLap)) x.bestLap = k;
  for (int k = 3; k <= d.laps; ++k)
    if (lapDuration(d, k) > lapDuration(d, x.slowestLap)) x.slowestLap = k;
  return x;
}

bool averageSpeedKmh(const RunDriverData& d, double trackLengthM, double& kmh) {
  TimeHundredths last = lapEntry(d, d.laps);
  if (d.laps == 0 || last <= 0) return false;
  kmh = ::averageSpeedKmh(d.laps, trackLengthM, last);
  return true;
}

Text lapDurationText(TimeHundredths duration) {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  splitHundredths(duration, hours, minutes, seconds, hundredths);
  return realToText(minutes, 2, 0) + ":" + realToText(seconds, 2, 0) + ":" +
         realToText(hundredths, 2, 0);
}

void showRunStatistics(int r) {
  int n = runData.driverCount;
  int pages = n <= kDriversPerPage ? 1 : (n + kDriversPerPage - 1) / kDriversPerPage;
  for (int page = 1; page <= pages; ++page) {
    int first = (page - 1) * kDriversPerPage + 1;
    drawTablePage(r, first, std::min(kDriversPerPage, n - first + 1), pages);
    hideCursor();
    readKeysUntil(kKeyEnter);
    showCursor();
  }
  releaseRunData();
}
