// Renders "ALLE" of the largest protocol the race data holds (99 runs of 20 drivers with 100
// laps each) from the printer stream to a PDF file, and prints the time of each step and in
// all (goal: under 2 s). The stream is generated in the layout the result lists send.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/printer/render/pdfwriter.h"
#include "platform/printer/render/streamlayout.h"
#include "tests/printrender/liststream.h"

namespace {

constexpr int kRuns = 99;
constexpr int kDrivers = 20;
constexpr int kLaps = 100;

std::string allRunsStream() {
  std::string stream;
  for (int r = 1; r <= kRuns; ++r) {
    zvtest::ListSheet sheet;
    sheet.eventTitle = "Grosser Preis der Bahn";
    sheet.runTitle = std::to_string((r - 1) % 9 + 1) + " Vorlauf, Gruppe " +
                     static_cast<char>('A' + (r - 1) / 9);
    sheet.dateText = "01.05.1994";
    sheet.startTimeText = "09:05:07";
    for (int d = 1; d <= kDrivers; ++d) {
      zvtest::ListRow row{d, " Fahrer" + std::to_string(d) + " Vorname", kLaps, d % 3, 0, {}};
      for (int l = 0; l < kLaps; ++l) {
        int lap = 550 + (d * 37 + l * 11 + r) % 150;
        row.lapTimes.push_back({lap, (l + d) % 17 != 0});
        row.endTimeHundredths += lap;
      }
      sheet.rows.push_back(row);
    }
    stream += zvtest::runListStream(sheet);
  }
  return stream;
}

double secondsSince(int64_t startMicros) {
  return static_cast<double>(plat::monotonicMicros() - startMicros) / 1e6;
}

}  // namespace

int main() {
  std::string stream = allRunsStream();
  char folder[] = "/tmp/printrender_bench.XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  std::string path = std::string(folder) + "/alle.pdf";

  double best[4] = {1e9, 1e9, 1e9, 1e9};
  double firstTotal = 0;  // with finding the font, as a program's one printout pays it
  plat::PageModel model;
  std::string pdf, message;
  for (int round = 0; round < 3; ++round) {
    int64_t start = plat::monotonicMicros();
    model = plat::layOutStream(stream);
    double layout = secondsSince(start);
    int64_t renderStart = plat::monotonicMicros();
    if (!plat::renderPdf(model, pdf, message)) {
      std::printf("%s\n", message.c_str());
      return 1;
    }
    double render = secondsSince(renderStart);
    int64_t writeStart = plat::monotonicMicros();
    if (!plat::writePdfFile(pdf, path, message)) {
      std::printf("%s\n", message.c_str());
      return 1;
    }
    double write = secondsSince(writeStart);
    double total = secondsSince(start);
    if (round == 0) firstTotal = total;
    double figures[4] = {layout, render, write, total};
    for (int i = 0; i < 4; ++i) best[i] = std::min(best[i], figures[i]);
  }
  std::printf(
      "ALLE, %d runs x %d drivers x %d laps: stream %.1f MB, %zu text runs, %d pages, PDF %.1f "
      "MB\n",
      kRuns, kDrivers, kLaps, static_cast<double>(stream.size()) / 1e6, model.runs.size(),
      model.pageCount, static_cast<double>(pdf.size()) / 1e6);
  std::printf(
      "best of 3: layout %.3f s, PDF drawing %.3f s, file %.3f s, in all %.3f s; first round %.3f "
      "s (goal < 2 s)\n",
      best[0], best[1], best[2], best[3], firstTotal);
  ::unlink(path.c_str());
  ::rmdir(folder);
  return firstTotal < 2.0 ? 0 : 1;
}
