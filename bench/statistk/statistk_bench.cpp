// Drawing time of one lap-curve chart and of the "ALLE" bar chart over every run of the
// largest protocol the run data holds (98 runs of 50 drivers with 100 laps each), on the
// headless graphics screen. Prints the times of the drawing alone, of the drawing with the
// PNG picture written, and of loading the run from the file.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/pngwriter.h"
#include "statistk/charts.h"
#include "statistk/protocolchoice.h"
#include "statistk/rundata.h"
#include "tests/support/racewriter.h"

namespace {

constexpr int kGroups = 2;
constexpr int kHeats = 48;
constexpr int kDriversPerGroup = 50;
constexpr int kRuns = kGroups * kHeats + kGroups;  // 98
constexpr int kRepeats = 50;

double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The race written with the suite's own writers: settings block, then one record per run,
// every driver 100 laps of 7.5 to 8.4 seconds.
bool writeLargestProtocol(const std::string& path, const std::string& notePath) {
  racewriter::RacePlan plan;
  plan.groupSizes.assign(kGroups, kDriversPerGroup);
  plan.heats = kHeats;
  plan.eventTitle = "Großer Preis"_cp;
  plan.heatMinutes = plan.finalMinutes = "15";
  plan.startTimeHundredths = 3600000;
  plan.notePath = notePath;
  for (int i = 0; i < kGroups * kDriversPerGroup; ++i)
    plan.drivers.push_back({i % kDriversPerGroup + 1, "Vorname" + std::to_string(i + 1),
                            "Nachname" + std::to_string(i + 1)});
  // Every run holds the drivers of group A.
  for (int r = 1; r <= kRuns; ++r) {
    racewriter::Run run(kDriversPerGroup);
    for (int i = 0; i < kDriversPerGroup; ++i) {
      run[i].driver = i;
      LapEntry t = 0;
      for (int k = 0; k < kMaxLapsPerRun; ++k) {
        t += 750 + (i * 7 + k * 13 + r) % 90;
        run[i].lapEntries.push_back(k % 3 == 0 ? -t : t);
      }
    }
    plan.runs.push_back(std::move(run));
  }
  return racewriter::writeRace(path, plan);
}

struct Figures {
  std::vector<double> ms;
  void add(double value) { ms.push_back(value); }
  double median() {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  }
  double worst() { return *std::max_element(ms.begin(), ms.end()); }
};

void report(const char* what, Figures f) {
  std::printf("%-44s median %7.3f ms   worst %7.3f ms   (%zu frames)\n", what, f.median(),
              f.worst(), f.ms.size());
}

}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / "statistk_bench_XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return 1;
  std::string protocol = dir + "/gross.pro";
  double started = nowMs();
  if (!writeLargestProtocol(protocol, dir + "/buff.dat")) {
    std::fprintf(stderr, "cannot write %s\n", protocol.c_str());
    return 1;
  }
  std::printf("protocol: %d runs x %d drivers x %d laps, %ju bytes, written in %.0f ms\n", kRuns,
              kDriversPerGroup, kMaxLapsPerRun,
              static_cast<uintmax_t>(std::filesystem::file_size(protocol)), nowMs() - started);

  setenv("ZV_GRAPHICS", ("png:" + dir + "/png").c_str(), 1);
  stats.protocolName = protocol;
  if (countRuns() != kRuns || !gfx::openGraphics()) {
    std::fprintf(stderr, "cannot read the protocol or open the graphics screen: %s\n",
                 gfx::graphicsFailure());
    return 1;
  }
  std::string picture = dir + "/frame.png";

  // Lap curves of the last run: 50 curves of 100 laps.
  Figures load, curves, curvesWithPng;
  for (int i = 0; i < kRepeats; ++i) {
    stats.allRunsMode = false;
    double t0 = nowMs();
    loadRunData(kRuns);
    double t1 = nowMs();
    gfx::clearGraphics();
    drawLapCurvesPicture(kRuns);
    double t2 = nowMs();
    gfx::writePng(picture, gfx::framebuffer());
    double t3 = nowMs();
    load.add(t1 - t0);
    curves.add(t2 - t1);
    curvesWithPng.add(t3 - t1);
  }

  // The "ALLE" bar chart: every run of the series drawn over the ones before.
  Figures bars, barsWithPng, seriesLoad;
  for (int i = 0; i < 3; ++i) {
    stats.allRunsMode = true;
    runData.lapScaleMax = 0;
    gfx::clearGraphics();
    BarSeries series{true, false};
    for (int r = 1; r <= kRuns; ++r) {
      double t0 = nowMs();
      loadRunData(r);
      double t1 = nowMs();
      drawBarChart(r, series);
      double t2 = nowMs();
      if (r == kRuns) gfx::writePng(picture, gfx::framebuffer());
      double t3 = nowMs();
      seriesLoad.add(t1 - t0);
      bars.add(t2 - t1);
      if (r == kRuns) barsWithPng.add(t3 - t1);
    }
  }
  gfx::closeGraphics();

  report("lap curves, drawing", curves);
  report("lap curves, drawing and PNG", curvesWithPng);
  report("lap curves, loading the run", load);
  report("ALLE bars, drawing one run", bars);
  report("ALLE bars, last run drawn and PNG", barsWithPng);
  report("ALLE bars, loading one run", seriesLoad);
  std::printf("goal: drawing under 5 ms a frame\n");
  std::filesystem::remove_all(dir);
  return 0;
}
