// The timing run on the real terminal backend, driven through a pseudo-terminal: CPU share of
// the running program (ncurses presenting included), barrier samples per second and the gaps
// between them, and the delay from a key byte written to the terminal to the clock reading
// that stamps its lap.
//
//   timing_pty_bench [seconds, default 10]
//
// The program runs itself as the child on the pty ("--child"); both sides read the same
// system-wide monotonic clock, so send times and stamp times compare directly.
#include <fcntl.h>
#include <pty.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bahnio.h"
#include "clock.h"
#include "keyboard.h"
#include "racemodel.h"
#include "port.h"
#include "runtime.h"
#include "cputime.h"
#include "samplegaps.h"
#include "screen.h"
#include "timingrun.h"

namespace {

int64_t nowMicros() { return plat::monotonicMicros(); }

// Passes keys through from the terminal and notes, for each lap key, the clock reading of
// the pass that stamped it (visible when the next key is read).
class NotingKeys : public plat::KeySource {
 public:
  explicit NotingKeys(plat::KeySource* inner) : inner_(inner) {}
  std::vector<int64_t> stamps;
  int64_t startWall = 0, startCpu = 0, endWall = 0, endCpu = 0;
  int64_t samplesAtEnd = 0;

  bool keyWaiting() override { return inner_->keyWaiting(); }
  bool waitForKey(int64_t t) override { return inner_->waitForKey(t); }
  plat::PcKey readKey() override {
    if (lastWasLap_) stamps.push_back(timing.lastKeyPassMicros);
    plat::PcKey k = inner_->readKey();
    lastWasLap_ = k.ch == '1';
    if (k.ch == 13 && startWall == 0) {
      startWall = nowMicros();
      startCpu = cpuMicros();
    } else if (k.ch == 13 && endWall == 0) {
      endWall = nowMicros();
      endCpu = cpuMicros();
      samplesAtEnd = timing.barrierSamples;
    }
    return k;
  }

 private:
  plat::KeySource* inner_;
  bool lastWasLap_ = false;
};

int child(const char* outPath) {
  char name[] = "timing_pty_bench";
  char* argv[] = {name, nullptr};
  startTextProgram(1, argv);
  initTrackHardware();
  std::string error;
  auto* meter = new SampleGapMeter(plat::makeSimulatedPort(portBase, "", "", error));
  plat::usePortBackend(meter);
  defaultKeyTable(keyTable);
  static NotingKeys keys(plat::currentKeySource());
  plat::setKeySource(&keys);
  clearDriverTable();
  race.mode = RaceMode::Free;
  race.settings.trackLength = "100";
  race.settings.lightBarrier = "J";
  race.settings.trafficLight = "N";
  race.settings.digitalDisplay = "N";
  race.runMinutes = 10;
  race.runTitle = "Messlauf";
  race.drivers[0][kFieldStartNumber] = "1";
  race.drivers[0][kFieldLastName] = "Mess";
  race.driverCount = race.runDriverCount = 1;
  setColours(15, 1, true);
  drawRunScreen();
  runTiming();
  if (std::FILE* f = std::fopen(outPath, "w")) {
    std::fprintf(f, "%lld %lld %lld %lld %lld\n", static_cast<long long>(keys.startWall),
                 static_cast<long long>(keys.endWall), static_cast<long long>(keys.startCpu),
                 static_cast<long long>(keys.endCpu), static_cast<long long>(keys.samplesAtEnd));
    for (int64_t s : keys.stamps) std::fprintf(f, "%lld\n", static_cast<long long>(s));
    std::fclose(f);
  }
  if (std::FILE* f = std::fopen((std::string(outPath) + ".gaps").c_str(), "w")) {
    meter->report(f, "  ");
    std::fclose(f);
  }
  plat::endProgram(0);
}

// Reads whatever the child drew, so its writes never block.
void drain(int master) {
  char buffer[65536];
  while (read(master, buffer, sizeof buffer) > 0) {
  }
}

void sendAt(int master, int64_t at, const char* bytes) {
  while (nowMicros() < at) {
    drain(master);
    pollfd p{master, POLLIN, 0};
    int64_t left = at - nowMicros();
    poll(&p, 1, left > 2000 ? 1 : 0);
  }
  if (write(master, bytes, std::strlen(bytes)) < 0) std::perror("write");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return child(argv[2]);
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (seconds < 2) seconds = 2;

  char outPath[] = "/tmp/zvbench_ptyXXXXXX";
  int fd = mkstemp(outPath);
  if (fd >= 0) close(fd);
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("ZV_KEYS");
    unsetenv("ZV_CLOCK");
    unsetenv("ZV_SCREENS");
    setenv("ZV_PORT", "sim", 1);
    execl(self, self, "--child", outPath, static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  std::vector<int64_t> sent;
  int64_t t0 = nowMicros() + 1000000;  // time for the terminal to be taken over
  sendAt(master, t0, "\r");
  int64_t end = t0 + int64_t{seconds} * 1000000;
  for (int64_t t = t0 + 200000; t < end - 200000; t += 250000) {
    sendAt(master, t, "1");
    sent.push_back(nowMicros());
  }
  sendAt(master, end, "\r");
  sendAt(master, end + 100000, "J");
  sendAt(master, end + 200000, "0");
  sendAt(master, end + 300000, "\r");
  int status = 0;
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0 && waited < 5000; ++waited) {
    drain(master);
    usleep(1000);
  }

  std::FILE* f = std::fopen(outPath, "r");
  long long startWall = 0, endWall = 0, startCpu = 0, endCpu = 0, samples = 0;
  std::vector<int64_t> stamps;
  if (f == nullptr || std::fscanf(f, "%lld %lld %lld %lld %lld", &startWall, &endWall, &startCpu,
                                  &endCpu, &samples) != 5) {
    std::fprintf(stderr, "the child left no results (exit status %d)\n", status);
    return 1;
  }
  long long s;
  while (std::fscanf(f, "%lld", &s) == 1) stamps.push_back(s);
  std::fclose(f);
  unlink(outPath);
  std::string gapsPath = std::string(outPath) + ".gaps";
  std::string gaps;
  if (std::FILE* g = std::fopen(gapsPath.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, g) != nullptr) gaps += line;
    std::fclose(g);
    unlink(gapsPath.c_str());
  }

  double wall = static_cast<double>(endWall - startWall) / 1e6;
  std::printf("terminal on a pty, barrier on, %d s\n", seconds);
  std::printf("  CPU %.2f %% of a core, samples %.0f /s\n",
              100.0 * static_cast<double>(endCpu - startCpu) / 1e6 / wall,
              static_cast<double>(samples) / wall);
  std::vector<int64_t> delays;
  for (std::size_t i = 0; i < stamps.size() && i < sent.size(); ++i)
    delays.push_back(stamps[i] - sent[i]);
  std::sort(delays.begin(), delays.end());
  if (!delays.empty())
    std::printf("  key byte -> stamp over %zu keys: median %lld us, max %lld us\n", delays.size(),
                static_cast<long long>(delays[delays.size() / 2]),
                static_cast<long long>(delays.back()));
  std::fputs(gaps.c_str(), stdout);
  return 0;
}
