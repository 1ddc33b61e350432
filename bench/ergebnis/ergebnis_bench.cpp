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
#include <memory>
#include <string>
#include <vector>

#include "protocolfile.h"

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
  auto h = std::make_unique<ProtocolHeader>();
  h->mode = RaceMode::Group;
  RaceSettings& s = h->settings;
  s.groupCount = std::to_string(kGroups);
  s.heatsPerGroup = std::to_string(kHeats);
  s.heatMinutes = "20";
  s.heatsDropped = "1";
  s.finalMinutes = "20";
  s.eventTitle = "Grosser Preis der Bahn";
  s.trackLength = "179";
  s.lightBarrier = s.trafficLight = s.digitalDisplay = "N";
  s.preRunMinutes = "1";
  h->driverCount = kGroups * kGroupSize;
  h->groupCount = kGroups;
  for (int g = 0; g < kGroups; ++g) h->groupSizes[g] = kGroupSize;
  for (int i = 0; i < h->driverCount; ++i) {
    h->drivers[i][kFieldStartNumber] = std::to_string(i % 50 + 1);
    h->drivers[i][kFieldFirstName] = "Vorname" + std::to_string(i);
    h->drivers[i][kFieldLastName] = "Nachname" + std::to_string(i);
  }
  writeGroupHeader(path, *h);
  auto record = std::make_unique<RunRecord>();
  for (int r = 1; r <= kGroups * (kHeats + 1); ++r) {
    int group = (r - 1) % kGroups;
    record->driverCount = kGroupSize;
    record->dateText = "01.05.1994";
    record->startTime = 3270700;
    for (int k = 0; k < kGroupSize; ++k) {
      RunDriverResult& d = record->drivers[k];
      int driver = group * kGroupSize + k;
      d.identityLine = std::to_string(driver % 50 + 1) + ",Nachname" + std::to_string(driver) +
                       ",Vorname" + std::to_string(driver);
      d.laps = kLaps;
      d.penaltyLaps = static_cast<uint8_t>(k % 3);
      for (int l = 0; l < kLaps; ++l)
        d.lapEntries[l] = (l % 2 ? -1 : 1) * (l + 1) * (900 + k * 7 + r);
    }
    record->runNumber = static_cast<uint8_t>(r);
    record->closingLine = groupRaceClosingLine(r);
    writeRunRecord(path, *record, RaceMode::Group, path + ".buff");
  }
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
  struct stat st{};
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
