// Times one sendChain (50 port writes) through the simulated port, with and without the
// shared live-view page, and through ppdev where a parallel port exists; then measures the
// delay from a latch in one process to the live view noticing it in another, with the
// viewer waiting between looks as bahnsicht does.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bahnio/bahnio.h"
#include "platform/clock.h"
#include "platform/port/port.h"
#include "platform/port/portview.h"

namespace {

constexpr int64_t kViewerPollMicros = 20000;  // bahnsicht looks once per frame of its screen

double nanosPerSend(int sends) {
  chainImage.fill(0);
  int64_t start = plat::monotonicNanosNow();
  for (int i = 0; i < sends; ++i) {
    chainImage[17 + (i & 3)] = static_cast<uint8_t>(i & 1);
    sendChain();
  }
  return static_cast<double>(plat::monotonicNanosNow() - start) / sends;
}

void timeSimulated(const char* label, const std::string& view) {
  std::string error;
  plat::PortBackend* port = plat::makeSimulatedPort(888, view, "", error);
  if (port == nullptr) {
    std::printf("%s: %s\n", label, error.c_str());
    return;
  }
  plat::usePortBackend(port);
  nanosPerSend(10000);  // warm up
  double best = 1e18;
  for (int round = 0; round < 5; ++round) best = std::min(best, nanosPerSend(200000));
  std::printf("sendChain, %-28s %8.1f ns  (%.2f ns per port write)\n", label, best, best / 50);
  plat::usePortBackend(nullptr);
}

// Base address of the first parallel port the parport driver knows, 0 when none.
unsigned firstParportBase() {
  DIR* dir = opendir("/proc/sys/dev/parport");
  if (dir == nullptr) return 0;
  unsigned base = 0;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.rfind("parport", 0) != 0 || name.size() == 7) continue;
    if (std::FILE* f = std::fopen(("/proc/sys/dev/parport/" + name + "/base-addr").c_str(), "r")) {
      if (std::fscanf(f, "%u", &base) != 1) base = 0;
      std::fclose(f);
    }
    if (base != 0) break;
  }
  closedir(dir);
  return base;
}

void timePpdev() {
  unsigned base = firstParportBase();
  if (base == 0) {
    std::printf("sendChain, ppdev:                     no /dev/parport on this machine\n");
    return;
  }
  setenv("ZV_PORT", "auto", 1);
  plat::openPort(static_cast<uint16_t>(base));
  if (plat::portBackendName() != "ppdev") {
    std::printf("sendChain, ppdev:                     port at %u cannot be claimed\n", base);
    plat::closePort();
    return;
  }
  portBase = static_cast<uint16_t>(base);
  double best = 1e18;
  for (int round = 0; round < 3; ++round) best = std::min(best, nanosPerSend(2000));
  std::printf("sendChain, ppdev at %-4u             %8.1f ns  (%.2f us per port write)\n", base,
              best, best / 50 / 1000);
  plat::closePort();
  portBase = 888;
}

void measureViewDelay(int latches) {
  char dirTemplate[] = "/tmp/zv-port-bench-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) return;
  std::string view = std::string(dirTemplate) + "/bahn.view";
  std::string error;
  plat::PortViewPage* page = plat::mapPortView(view, error);
  if (page == nullptr) {
    std::printf("live view: %s\n", error.c_str());
    return;
  }
  int results[2];
  if (pipe(results) != 0) return;
  pid_t viewer = fork();
  if (viewer == 0) {
    // The viewer: looks at the page, then waits as bahnsicht waits for a key.
    close(results[0]);
    uint64_t seen = plat::readPortView(*page).latchCount;
    for (int got = 0; got < latches;) {
      plat::PortViewSnapshot s = plat::readPortView(*page);
      if (s.latchCount != seen) {
        int64_t delay = plat::monotonicNanosNow() - s.latchMonotonicNanos;
        seen = s.latchCount;
        ++got;
        if (write(results[1], &delay, sizeof delay) != sizeof delay) _exit(1);
        continue;
      }
      plat::sleepMicros(kViewerPollMicros);
    }
    _exit(0);
  }
  close(results[1]);
  plat::PortBackend* port = plat::makeSimulatedPort(888, view, "", error);
  plat::usePortBackend(port);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> gapMicros(8000, 30000);
  std::vector<int64_t> delays;
  for (int i = 0; i < latches; ++i) {
    plat::sleepMicros(gapMicros(random));
    chainImage[17] = static_cast<uint8_t>(i & 1);
    sendChain();
    int64_t delay = 0;
    if (read(results[0], &delay, sizeof delay) != sizeof delay) break;
    delays.push_back(delay);
  }
  waitpid(viewer, nullptr, 0);
  plat::usePortBackend(nullptr);
  plat::unmapPortView(page);
  unlink(view.c_str());
  rmdir(dirTemplate);
  if (delays.empty()) return;
  std::sort(delays.begin(), delays.end());
  auto ms = [&](double q) {
    return static_cast<double>(
               delays[static_cast<std::size_t>(q * static_cast<double>(delays.size() - 1))]) /
           1e6;
  };
  std::printf(
      "live view, latch to viewer (%zu latches, viewer waits %lld ms between looks):\n"
      "  median %.2f ms, 90%% %.2f ms, 99%% %.2f ms, max %.2f ms\n"
      "  (bahnsicht looks when its next frame is due, and shows what it saw in that frame)\n",
      delays.size(), static_cast<long long>(kViewerPollMicros / 1000), ms(0.5), ms(0.9), ms(0.99),
      ms(1.0));
}

}  // namespace

int main() {
  portBase = 888;
  chainLength = 24;
  timeSimulated("simulated, no live view:", "");
  char dirTemplate[] = "/tmp/zv-port-bench-XXXXXX";
  if (mkdtemp(dirTemplate) != nullptr) {
    std::string view = std::string(dirTemplate) + "/bahn.view";
    timeSimulated("simulated, live view page:", view);
    unlink(view.c_str());
    rmdir(dirTemplate);
  }
  timePpdev();
  measureViewDelay(200);
  return 0;
}
