// Figures of the results program on the largest protocol the data model holds: a group
// race of 3 groups of 20 drivers, 32 heats each and the 3 finals (99 runs), 100 laps for
// every driver in every run.
//   ergebnis_bench [path/to/ergebnis] [repetitions]
// (a) "ALLE" to a file printer, start to end; (b) the last run on the screen headless.
// Goal: under 1 s each.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/racewriter.h"

namespace {

constexpr int kGroups = 3;
constexpr int kHeats = 32;
constexpr int kGroupSize = 20;
constexpr int kLaps = 100;

double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void writeLargestRace(const std::string& path) {
  racewriter::RacePlan plan;
  plan.groupSizes.assign(kGroups, kGroupSize);
  plan.heats = kHeats;
  plan.eventTitle = "Grosser Preis der Bahn";
  plan.heatMinutes = plan.finalMinutes = "20";
  for (int i = 0; i < kGroups * kGroupSize; ++i)
    plan.drivers.push_back(
        {i % 50 + 1, "Vorname" + std::to_string(i), "Nachname" + std::to_string(i)});
  for (int r = 1; r <= kGroups * (kHeats + 1); ++r) {
    int group = (r - 1) % kGroups;
    racewriter::Run run(kGroupSize);
    for (int k = 0; k < kGroupSize; ++k) {
      run[k].driver = group * kGroupSize + k;
      run[k].penaltyLaps = k % 3;
      for (int l = 0; l < kLaps; ++l)
        run[k].lapEntries.push_back((l % 2 ? -1 : 1) * (l + 1) * (900 + k * 7 + r));
    }
    plan.runs.push_back(std::move(run));
  }
  racewriter::writeRace(path, plan);
}

// Runs ergebnis in dir with the key lines; returns the wall time in ms, or -1.
double timedRun(const std::string& program, const std::string& dir, const std::string& target,
                const std::vector<std::string>& keys, const std::string& printer) {
  std::string keyFile = dir + "/keys";
  {
    std::ofstream out(keyFile);
    for (const std::string& k : keys) out << k << "\n";
  }
  double start = nowMs();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("ZV_KEYS", keyFile.c_str(), 1);
    setenv("ZV_PRINTER", ("file:" + printer).c_str(), 1);
    unsetenv("ZV_SCREENS");
    execl(program.c_str(), program.c_str(), target.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double ms = nowMs() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s min %8.1f ms   median %8.1f ms   (goal < 1000 ms)\n", what, ms.front(),
              ms[ms.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = argc > 1 ? argv[1] : ZV_BIN_DIR "/ergebnis";
  int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  char folder[] = "/tmp/ergebnis-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::string dir = folder;
  std::string protocol = dir + "/gross.pro";
  writeLargestRace(protocol);
  std::remove((protocol + ".buff").c_str());
  struct stat st {};
  stat(protocol.c_str(), &st);
  std::printf("protocol: 99 runs x 20 drivers x 100 laps, %lld bytes\n",
              static_cast<long long>(st.st_size));

  std::string printer = dir + "/drucker.prn";
  // The chooser's first file; End = "Zurueck", Up = "Endergebniss", Up = "ALLE".
  const std::vector<std::string> allKeys = {"Enter", "End", "Up", "Up", "Enter"};
  // The chooser; seven pages on to the last, where run 99 stands above "ALLE"; its two
  // screen pages.
  std::vector<std::string> lastRunKeys = {"Enter"};
  for (int k = 0; k < 7; ++k) lastRunKeys.push_back("PgDn");
  for (const char* k : {"End", "Up", "Up", "Up", "Enter", "Enter", "Enter"})
    lastRunKeys.push_back(k);

  std::vector<double> all, screen;
  long long printedBytes = 0;
  for (int k = 0; k < repetitions; ++k) {
    std::remove(printer.c_str());
    all.push_back(timedRun(program, dir, "PRINTER", allKeys, printer));
    stat(printer.c_str(), &st);
    printedBytes = st.st_size;
    screen.push_back(timedRun(program, dir, "SCREEN", lastRunKeys, printer));
  }
  std::printf("printout of ALLE: %lld bytes\n", printedBytes);
  report("ergebnis PRINTER, ALLE to a file printer:", all);
  report("ergebnis SCREEN, last run (headless):", screen);
  std::remove(printer.c_str());
  std::remove(protocol.c_str());
  std::remove((dir + "/keys").c_str());
  rmdir(dir.c_str());
  bool failed = std::find(all.begin(), all.end(), -1.0) != all.end() ||
                std::find(screen.begin(), screen.end(), -1.0) != screen.end();
  if (failed) std::printf("a run of ergebnis failed\n");
  return failed ? 1 : 0;
}
