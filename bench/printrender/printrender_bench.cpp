// "ALLE" of the largest protocol the race data holds (99 runs of 20 drivers with 100 laps
// each) as a PDF, beside the print spooler's text filter on the same text.
//   printrender_bench [pairs, default 7]
// (a) In this process: the time of each step (layout, PDF drawing, file), best of 3.
// (b) Interleaved pairs of fresh processes: this program's own render step (stream file in,
//     PDF file out, as a printout does it) against texttopdf (cups-filters) on the text of
//     the same pages, with the same page breaks and lines a page. Printed: wall time and
//     peak memory of both, and the ratios min and median (goals: time < 1, memory <= 2).
// texttopdf is looked for in /usr/lib/cups/filter (apt-get install cups-filters); without
// it (b) says so. The processes are started from a small parent that has not yet touched
// the stream, so the peaks are the children's own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/printer/render/pdfwriter.h"
#include "platform/printer/render/streamlayout.h"
#include "tests/printrender/liststream.h"

namespace {

constexpr int kRuns = 99;
constexpr int kDrivers = 20;
constexpr int kLaps = 100;
constexpr const char* kTextToPdf = "/usr/lib/cups/filter/texttopdf";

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

// The pages as plain text: each run at its 10-cpi column, a form feed between pages.
struct PlainText {
  std::string text;
  int columns = 0;
  int linesPerPage = 0;
};

PlainText plainText(const plat::PageModel& model) {
  PlainText plain;
  std::vector<std::string> lines;
  std::size_t next = 0;
  for (int page = 1; page <= model.pageCount; ++page) {
    lines.clear();
    for (; next < model.runs.size() && model.runs[next].page == page; ++next) {
      const plat::TextRun& run = model.runs[next];
      if (lines.size() < static_cast<std::size_t>(run.line)) lines.resize(run.line);
      std::string& line = lines[run.line - 1];
      std::size_t column = static_cast<std::size_t>(run.xUnits / plat::kPicaCellUnits);
      if (line.size() < column) line.resize(column, ' ');
      line += run.text;
    }
    plain.linesPerPage = std::max(plain.linesPerPage, static_cast<int>(lines.size()));
    for (const std::string& line : lines) {
      plain.columns = std::max(plain.columns, static_cast<int>(line.size()));
      plain.text += line + "\n";
    }
    if (page < model.pageCount) plain.text += "\f";
  }
  return plain;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The render step of a printout in a process of its own.
int renderFile(const char* streamPath, const char* pdfPath) {
  std::string pdf, message;
  if (!plat::renderStreamPdf(readFile(streamPath), pdf, message) ||
      !plat::writePdfFile(pdf, pdfPath, message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  return 0;
}

// Writes the stream, its plain text and the texttopdf options into folder; in a child, so
// that this process stays small for the measured ones it starts.
bool prepare(const std::string& folder) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::string stream = allRunsStream();
    PlainText plain = plainText(plat::layOutStream(stream));
    // The same sheet: A4, the text's lines a page and its longest line across 8 inches.
    char options[160];
    std::snprintf(options, sizeof options,
                  "PageSize=A4 page-top=36 page-bottom=36 page-left=9 page-right=9 wrap=false "
                  "cpi=%.3f lpi=%.3f",
                  plain.columns / 8.0, plain.linesPerPage / ((841.8898 - 72.0) / 72.0));
    bool written = writeFile(folder + "/alle.prn", stream) &&
                   writeFile(folder + "/alle.txt", plain.text) &&
                   writeFile(folder + "/options", options);
    _exit(written ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Measured {
  double seconds = -1;
  long peakKb = 0;
};

// Runs argv with standard output to outPath; wall time and peak memory.
Measured runChild(const std::vector<std::string>& argv, const std::string& outPath) {
  Measured m;
  int64_t start = plat::monotonicMicros();
  pid_t pid = fork();
  if (pid < 0) return m;
  if (pid == 0) {
    if (!outPath.empty() && std::freopen(outPath.c_str(), "w", stdout) == nullptr) _exit(126);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    m.seconds = secondsSince(start);
    m.peakKb = usage.ru_maxrss;
  }
  return m;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double minimum(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

bool sideBySide(const std::string& folder, int pairs) {
  if (access(kTextToPdf, X_OK) != 0) {
    std::printf("(b) %s not installed: no comparison (apt-get install cups-filters)\n", kTextToPdf);
    return false;
  }
  std::string self;
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) self.assign(exe, static_cast<std::size_t>(n));
  const std::vector<std::string> ours{self, "--render", folder + "/alle.prn", folder + "/alle.pdf"};
  // A filter's arguments: job, user, title, copies, options, file.
  const std::vector<std::string> theirs{
      kTextToPdf, "1", "bench", "ALLE", "1", readFile(folder + "/options"), folder + "/alle.txt"};
  std::vector<double> timeRatios, memoryRatios, ourSeconds, theirSeconds;
  long ourPeak = 0, theirPeak = 0;
  for (int i = 0; i < pairs; ++i) {
    Measured a, b;
    if (i % 2 == 0) {
      a = runChild(ours, "");
      b = runChild(theirs, folder + "/texttopdf.pdf");
    } else {
      b = runChild(theirs, folder + "/texttopdf.pdf");
      a = runChild(ours, "");
    }
    if (a.seconds <= 0 || b.seconds <= 0) continue;
    timeRatios.push_back(a.seconds / b.seconds);
    memoryRatios.push_back(static_cast<double>(a.peakKb) / static_cast<double>(b.peakKb));
    ourSeconds.push_back(a.seconds);
    theirSeconds.push_back(b.seconds);
    ourPeak = std::max(ourPeak, a.peakKb);
    theirPeak = std::max(theirPeak, b.peakKb);
  }
  if (timeRatios.empty()) {
    std::printf("(b) the render step or texttopdf failed\n");
    return false;
  }
  std::printf("(b) stream -> PDF against texttopdf on the same text, %zu interleaved pairs\n",
              timeRatios.size());
  std::printf("    options given texttopdf: %s\n", readFile(folder + "/options").c_str());
  std::printf(
      "    time: ours %.3f s, texttopdf %.3f s (medians); ratio min %.2f median %.2f "
      "(goal < 1)\n",
      median(ourSeconds), median(theirSeconds), minimum(timeRatios), median(timeRatios));
  std::printf(
      "    peak memory: ours %.1f MB, texttopdf %.1f MB (largest); ratio min %.2f median "
      "%.2f (goal <= 2)\n",
      static_cast<double>(ourPeak) / 1024.0, static_cast<double>(theirPeak) / 1024.0,
      minimum(memoryRatios), median(memoryRatios));
  return median(timeRatios) < 1.0 && median(memoryRatios) <= 2.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--render") return renderFile(argv[2], argv[3]);
  int pairs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
  char folder[] = "/tmp/printrender_bench.XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  if (!prepare(folder)) {
    std::printf("stream and text not written to %s\n", folder);
    return 1;
  }
  bool met = sideBySide(folder, pairs);

  std::string stream = readFile(std::string(folder) + "/alle.prn");
  std::string path = std::string(folder) + "/alle.pdf";
  double best[4] = {1e9, 1e9, 1e9, 1e9};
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
    double figures[4] = {layout, render, secondsSince(writeStart), secondsSince(start)};
    for (int i = 0; i < 4; ++i) best[i] = std::min(best[i], figures[i]);
  }
  std::printf(
      "(a) ALLE, %d runs x %d drivers x %d laps: stream %.1f MB, %zu text runs, %d pages, PDF "
      "%.1f MB\n    in this process, best of 3: layout %.3f s, PDF drawing %.3f s, file %.3f s, "
      "in all %.3f s\n",
      kRuns, kDrivers, kLaps, static_cast<double>(stream.size()) / 1e6, model.runs.size(),
      model.pageCount, static_cast<double>(pdf.size()) / 1e6, best[0], best[1], best[2], best[3]);
  std::string cleanup = std::string("rm -rf '") + folder + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "%s left behind\n", folder);
  std::printf("goals %s\n", met ? "met" : "MISSED");
  return met ? 0 : 1;
}
