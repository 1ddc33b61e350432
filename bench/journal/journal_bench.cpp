// What one journal event costs the timing loop, beside its floor: the same number of bare
// write() calls of lines of the same length to a file opened the same way (O_APPEND). Also
// the whole process's CPU time per second while laps come at race pace, with the background
// sync on, against the same pace with bare writes.
//
//   journal_bench [folder for the files, default /tmp] [seconds at race pace, default 10]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "racefiles/journal.h"

namespace {

int64_t nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t cpuMicros() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec +
         u.ru_stime.tv_usec;
}

struct Figures {
  double medianUs = 0, p99Us = 0, maxUs = 0;
};

Figures figuresOf(std::vector<int64_t>& nanos) {
  std::sort(nanos.begin(), nanos.end());
  Figures f;
  f.medianUs = static_cast<double>(nanos[nanos.size() / 2]) / 1000.0;
  f.p99Us = static_cast<double>(nanos[nanos.size() * 99 / 100]) / 1000.0;
  f.maxUs = static_cast<double>(nanos.back()) / 1000.0;
  return f;
}

JournalHeader header(const std::string& protocol) {
  JournalHeader h;
  h.protocolName = protocol;
  h.runNumber = 1;
  h.mode = RaceMode::Group;
  h.driverCount = 20;
  for (int i = 0; i < 20; ++i) h.identityLines[i] = std::to_string(i + 1) + ",Fahrer,Name";
  return h;
}

// Event k of a run of 20 drivers: their laps in turn.
void lapEvent(JournalWriter& w, int k) {
  journalLap(w, k % 20 + 1, k / 20 + 1, false, 1000 + k, 3600000 + 1000 + k, 1000 + k);
}

const char kLine[] = "123 RUNDE 7 12 K 65432 3665432 65432 0123ABCD\r\n";

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "/tmp";
  int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  const std::string protocol = folder + "/zv_journal_bench.pro";
  const std::string plain = folder + "/zv_journal_bench.plain";
  constexpr int kEvents = 2000;  // 20 drivers x 100 laps: the most a run can journal

  // 1. Cost per event, one after the other.
  std::vector<int64_t> journalNanos, plainNanos;
  for (int round = 0; round < 5; ++round) {
    unlink(journalPathOf(protocol).c_str());
    unlink(plain.c_str());
    JournalWriter w;
    if (openJournal(w, header(protocol)) != 0) {
      std::fprintf(stderr, "journal cannot be created in %s\n", folder.c_str());
      return 1;
    }
    journalStart(w, "01.05.1994", 3600000);
    int fd = open(plain.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    for (int k = 0; k < kEvents; ++k) {
      int64_t t0 = nowNanos();
      lapEvent(w, k);
      int64_t t1 = nowNanos();
      if (write(fd, kLine, sizeof kLine - 1) < 0) return 1;
      int64_t t2 = nowNanos();
      journalNanos.push_back(t1 - t0);
      plainNanos.push_back(t2 - t1);
    }
    close(fd);
    closeJournal(w);
  }
  Figures j = figuresOf(journalNanos), p = figuresOf(plainNanos);
  std::printf("per event (us)        median    p99     max\n");
  std::printf("  journal event      %7.2f %7.2f %7.1f\n", j.medianUs, j.p99Us, j.maxUs);
  std::printf("  bare write()       %7.2f %7.2f %7.1f\n", p.medianUs, p.p99Us, p.maxUs);

  // 2. CPU per second of wall time at race pace: 20 laps a second (20 cars, 1 s laps).
  auto pace = [&](bool journal) {
    unlink(journalPathOf(protocol).c_str());
    unlink(plain.c_str());
    JournalWriter w;
    int fd = -1;
    if (journal) {
      openJournal(w, header(protocol));
      journalStart(w, "01.05.1994", 3600000);
    } else {
      fd = open(plain.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    int64_t cpu0 = cpuMicros(), wall0 = nowNanos();
    for (int k = 0; k < seconds * 20; ++k) {
      if (journal) {
        lapEvent(w, k % kEvents);
      } else if (write(fd, kLine, sizeof kLine - 1) < 0) {
        std::exit(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    double share = static_cast<double>(cpuMicros() - cpu0) /
                   (static_cast<double>(nowNanos() - wall0) / 1000.0);
    if (journal)
      closeJournal(w);
    else
      close(fd);
    return share * 100.0;
  };
  double journalShare = pace(true), plainShare = pace(false);
  std::printf("CPU share at 20 laps/s over %d s: journal with sync %.3f %%, bare writes %.3f %%\n",
              seconds, journalShare, plainShare);
  unlink(journalPathOf(protocol).c_str());
  unlink(plain.c_str());
  return 0;
}
