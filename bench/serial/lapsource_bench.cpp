// A passage written to a simulated lap counter (the master side of a pseudo-terminal) until
// the timing run's poll (pollLapCounting) returns it as a lap: median and 99th percentile,
// with the loop polling without a pause and on a 1 ms grid; then the CPU of a loop on that
// grid with the device against the same loop without one (the sleeping floor).
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bahnio/lapcount.h"
#include "platform/serial/frames.h"
#include "platform/serial/lapsource.h"

namespace {

int64_t now() { return plat::deviceClockMicros(); }

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void sleepUntil(int64_t deadline) {
  int64_t left = deadline - now();
  if (left > 0) usleep(static_cast<useconds_t>(left));
}

struct Pty {
  int master = -1;
  std::string slave;
};

Pty openPty() {
  Pty p;
  p.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) std::exit(1);
  p.slave = ptsname(p.master);
  return p;
}

// Answers the greeting from the master side.
void answerGreeting(Pty& pty, LapCounting& counting) {
  std::string seen;
  for (int i = 0; i < 2000 && seen.find("%C&") == std::string::npos; ++i) {
    char b[64];
    ssize_t n = read(pty.master, b, sizeof b);
    if (n > 0) seen.append(b, static_cast<std::size_t>(n));
    plat::DevicePassage ignored[4];
    counting.device->poll(now(), ignored, 4);
    usleep(200);
  }
  std::string ack = plat::zroundAck();
  if (write(pty.master, ack.data(), ack.size()) < 0) std::exit(1);
}

void drain(int fd) {
  char b[256];
  while (read(fd, b, sizeof b) > 0) {}
}

std::vector<double> latencies(Pty& pty, LapCounting& counting, int passages, int64_t gridMicros) {
  static int32_t lastRunTime = 0;  // stamps keep rising across the scenarios
  std::vector<double> out;
  CountedPassage got[8];
  int64_t gridStart = now();
  for (int i = 0; i < passages; ++i) {
    drain(pty.master);
    int32_t runTime = lastRunTime += 10;
    std::string frame = plat::zroundLap(1, static_cast<uint32_t>(runTime) * 10, false);
    // Sent at a random phase of the grid, as a car passes whenever it passes.
    usleep(static_cast<useconds_t>(std::rand() % 1000));
    int64_t sent = now();
    if (write(pty.master, frame.data(), frame.size()) < 0) std::exit(1);
    // The loop's passes lie on a fixed grid, whatever the moment the car passed.
    int64_t next =
        gridMicros > 0 ? gridStart + ((sent - gridStart) / gridMicros + 1) * gridMicros : 0;
    for (;;) {
      if (gridMicros > 0) sleepUntil(next);
      if (pollLapCounting(counting, 2, runTime, got, 8) > 0) break;
      next += gridMicros;
    }
    out.push_back(static_cast<double>(now() - sent) / 1000.0);
  }
  std::sort(out.begin(), out.end());
  return out;
}

double percentile(const std::vector<double>& sorted, double p) {
  return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}

double loopCpu(LapCounting* counting, double seconds) {
  CountedPassage got[8];
  double before = cpuSeconds();
  int64_t start = now(), next = start;
  while (now() - start < static_cast<int64_t>(seconds * 1e6)) {
    if (counting != nullptr) pollLapCounting(*counting, 2, 100, got, 8);
    next += 1000;
    sleepUntil(next);
  }
  return cpuSeconds() - before;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  int passages = argc > 1 ? std::atoi(argv[1]) : 2000;
  Pty pty = openPty();
  LapCounting counting;
  defaultLapSourceSettings(counting.settings);
  counting.settings.source = {plat::LapSourceKind::ZRound, pty.slave};
  counting.device = plat::openTrackDevice(counting.settings.source, false, now());
  answerGreeting(pty, counting);
  for (int i = 0; i < 1000 && counting.device->status().state != plat::LinkState::Ready; ++i) {
    plat::DevicePassage ignored[4];
    counting.device->poll(now(), ignored, 4);
    usleep(200);
  }
  if (counting.device->status().state != plat::LinkState::Ready) {
    std::printf("lap counter did not answer on %s\n", pty.slave.c_str());
    return 1;
  }
  startLapCounting(counting);

  std::printf("passage written to the counter -> lap returned by pollLapCounting (%d passages)\n",
              passages);
  bool met = true;
  for (int64_t grid : {int64_t{0}, int64_t{1000}}) {
    std::vector<double> ms = latencies(pty, counting, passages, grid);
    double median = percentile(ms, 0.5), p99 = percentile(ms, 0.99);
    std::printf("  loop %-22s median %.3f ms   99th percentile %.3f ms   max %.3f ms\n",
                grid == 0 ? "without pause:" : "on a 1 ms grid:", median, p99, ms.back());
    met = met && median <= 1.0;
  }
  double seconds = 5.0;
  double floor = loopCpu(nullptr, seconds);
  double withDevice = loopCpu(&counting, seconds);
  std::printf(
      "CPU of %.0f s on a 1 ms grid: %.3f s with the device, %.3f s sleeping floor (%.2fx)\n",
      seconds, withDevice, floor, floor > 0 ? withDevice / floor : 0.0);
  std::printf("goal median <= 1 ms: %s\n", met ? "met" : "NOT met");
  return met ? 0 : 1;
}
