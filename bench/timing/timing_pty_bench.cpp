// The timing run on the real terminal backend, driven through a pseudo-terminal, against a
// floor: a small program that only sleeps on the same sample grid (barrier on: the 180 us
// grid with the same timer slack; barrier off: one wait of the loop's idle length on the terminal
// per pass, the length of one frame of the running clocks). Without the barrier also against
// a clock floor: the same waits, and after each the three running clocks (time of day, run
// time, time to go, in hundredths) written to its terminal, the lap keys read as they come,
// and with the live page a page of its size replaced once a second: the least a program
// showing the run's clocks (and its page) and taking its keys must do. For the barrier on and
// off, and the live page on and off: CPU share of the running program (presenting included) as a
// ratio to the floors, barrier samples per second, and the delay from a key byte written to the
// terminal to the clock reading that stamps its lap. With a lap counter (barrier off, a pty the
// bench plays the counter on): the delay from a passage frame written to the counter to the lap
// counted (told to the run's event sink, which writes the journal, and drawn on the run screen in
// the same pass), median and 99th percentile, and the CPU of that run against the same floor.
//
//   timing_pty_bench [seconds per scenario, default 30] [on|off|both|device: the scenarios]
//                    [rounds, default 3]
//   timing_pty_bench journal [seconds per run, default 20] [rounds, default 3]
//     the run journal off and on, in turn, for both barrier settings (page off)
//
// The program runs itself as the child on the pty ("--child", "--sleeper"); both sides read
// the same system-wide monotonic clock, so send times and stamp times compare directly.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bahnio/bahnio.h"
#include "cputime.h"
#include "platform/clock.h"
#include "platform/port/port.h"
#include "platform/runtime.h"
#include "platform/serial/frames.h"
#include "platform/terminal/keyboard.h"
#include "racefiles/racemodel.h"
#include "samplegaps.h"
#include "textui/screen.h"
#include "zeitnahm/livepage.h"
#include "zeitnahm/program.h"
#include "zeitnahm/runjournal.h"

namespace {

int64_t nowMicros() { return plat::monotonicMicros(); }

// Passes keys through from the terminal and notes, for each lap key, the clock reading of
// the pass that stamped it (visible when the next key is read).
class NotingKeys : public plat::KeySource {
 public:
  NotingKeys(const TimingProgram& p, plat::KeySource* inner) : p_(p), inner_(inner) {}
  std::vector<int64_t> stamps;
  int64_t startWall = 0, startCpu = 0, endWall = 0, endCpu = 0;
  int64_t samplesAtEnd = 0;

  bool keyWaiting() override { return inner_->keyWaiting(); }
  bool waitForKey(int64_t t) override { return inner_->waitForKey(t); }
  bool waitForKeyOrFd(int fd, int64_t t) override { return inner_->waitForKeyOrFd(fd, t); }
  plat::PcKey readKey() override {
    if (lastWasLap_) stamps.push_back(p_.timing.lastKeyPassMicros);
    plat::PcKey k = inner_->readKey();
    lastWasLap_ = k.ch == '1';
    if (k.ch == 13 && startWall == 0) {
      startWall = nowMicros();
      startCpu = cpuMicros();
    } else if (k.ch == 13 && endWall == 0) {
      endWall = nowMicros();
      endCpu = cpuMicros();
      samplesAtEnd = p_.timing.barrierSamples;
    }
    return k;
  }

 private:
  const TimingProgram& p_;
  plat::KeySource* inner_;
  bool lastWasLap_ = false;
};

// Passes the run's events on to the journal (when there is one) and notes when each device
// lap is in it: its line written, the run screen drawn right after in the same pass.
class NotingSink : public RunEventSink {
 public:
  RunEventSink* inner = nullptr;
  std::vector<int64_t> deviceLaps;
  void runStarted(const TimingProgram& p) override {
    if (inner) inner->runStarted(p);
  }
  void lapCounted(const TimingProgram& p, int i, TimeHundredths t, bool contact) override {
    if (inner) inner->lapCounted(p, i, t, contact);
  }
  void deviceLapCounted(const TimingProgram& p, int i, TimeHundredths t) override {
    if (inner) inner->deviceLapCounted(p, i, t);
    deviceLaps.push_back(nowMicros());
  }
  void contactQueued(const TimingProgram& p, TimeHundredths at) override {
    if (inner) inner->contactQueued(p, at);
  }
  void contactDropped(const TimingProgram& p) override {
    if (inner) inner->contactDropped(p);
  }
  void runExpired(const TimingProgram& p) override {
    if (inner) inner->runExpired(p);
  }
  void runEnded(const TimingProgram& p) override {
    if (inner) inner->runEnded(p);
  }
  void penaltyEntered(const TimingProgram& p, int i, int laps) override {
    if (inner) inner->penaltyEntered(p, i, laps);
  }
};

void writeFigures(const char* outPath, int64_t startWall, int64_t endWall, int64_t startCpu,
                  int64_t endCpu, int64_t samples, const std::vector<int64_t>& stamps) {
  if (std::FILE* f = std::fopen(outPath, "w")) {
    std::fprintf(f, "%lld %lld %lld %lld %lld\n", static_cast<long long>(startWall),
                 static_cast<long long>(endWall), static_cast<long long>(startCpu),
                 static_cast<long long>(endCpu), static_cast<long long>(samples));
    for (int64_t s : stamps) std::fprintf(f, "%lld\n", static_cast<long long>(s));
    std::fclose(f);
  }
}

int child(const char* outPath, bool barrier, bool page, bool journal) {
  char name[] = "timing_pty_bench";
  char* argv[] = {name, nullptr};
  startTextProgram(1, argv);
  initTrackHardware();
  std::string error;
  auto* meter = new SampleGapMeter(plat::makeSimulatedPort(portBase, "", "", error));
  plat::usePortBackend(meter);
  auto program = std::make_unique<TimingProgram>();
  TimingProgram& p = *program;
  RaceModel& race = p.race;
  defaultKeyTable(p.keyTable);
  static NotingKeys keys(p, plat::currentKeySource());
  plat::setKeySource(&keys);
  clearDriverTable(race);
  race.mode = RaceMode::Free;
  race.settings.trackLength = "100";
  race.settings.lightBarrier = barrier ? "J" : "N";
  race.settings.trafficLight = "N";
  race.settings.digitalDisplay = "N";
  race.runMinutes = 10;
  race.runTitle = "Messlauf";
  // Twelve drivers, as on a club evening; the lap key of driver 1 is pressed.
  for (int i = 0; i < 12; ++i) {
    race.drivers[i][kFieldStartNumber] = std::to_string(i + 1);
    race.drivers[i][kFieldLastName] = "Mess" + std::to_string(i + 1);
  }
  race.driverCount = race.runDriverCount = 12;
  if (page) {
    setenv("ZV_LIVEPAGE", "1", 1);
    openLivePage(p.livePage, std::string(outPath) + ".pro");
  } else {
    setenv("ZV_LIVEPAGE", "0", 1);
    openLivePage(p.livePage, "");
  }
  setColours(15, 1, true);
  static NotingSink sink;
  p.events = &sink;
  drawRunScreen(p);
  // The journal as zeitnahm keeps it: beside a protocol in the figures' folder.
  RunJournal runJournal;
  if (journal) {
    p.flow.protocolName = std::string(outPath) + ".pro";
    p.race.nextRun = 1;
    if (!runJournal.open(p)) std::fprintf(stderr, "the journal could not be opened\n");
    sink.inner = &runJournal;
  }
  runTiming(p);
  p.events = nullptr;
  runJournal.finish();
  writeFigures(outPath, keys.startWall, keys.endWall, keys.startCpu, keys.endCpu, keys.samplesAtEnd,
               keys.stamps);
  if (std::FILE* f = std::fopen((std::string(outPath) + ".dev").c_str(), "w")) {
    for (int64_t t : sink.deviceLaps) std::fprintf(f, "%lld\n", static_cast<long long>(t));
    std::fclose(f);
  }
  if (std::FILE* f = std::fopen((std::string(outPath) + ".gaps").c_str(), "w")) {
    meter->report(f, "  ");
    std::fclose(f);
  }
  unlink((std::string(outPath) + ".html").c_str());
  plat::endProgram(0);
}

// The clock floor: waits as the loop without the barrier does and, when a frame is due,
// writes the three running clocks to its terminal in one write, where the run screen has
// them; the lap keys the run gets come here too, and end the wait to be read.
int clockWriter(const char* outPath, int seconds, bool page) {
  termios tio{};
  if (tcgetattr(STDIN_FILENO, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(STDIN_FILENO, TCSANOW, &tio);
  }
  int64_t startWall = plat::monotonicMicros(), startCpu = cpuMicros();
  int64_t end = startWall + int64_t{seconds} * 1000000;
  int64_t passes = 0, nextFrame = startWall, nextPage = startWall;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  char frame[128];
  // With the live page: a page of its size once a second (the run rewrites its page within a
  // second of a lap, and laps come every 250 ms), replaced whole: a new file renamed over it.
  const std::string pageText(2000, 'x'), pagePath = std::string(outPath) + ".html",
                                         pageTemp = std::string(outPath) + ".html.neu";
  for (int64_t now = startWall; now < end; now = plat::monotonicMicros(), ++passes) {
    if (page && now >= nextPage) {
      int fd = open(pageTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || write(fd, pageText.data(), pageText.size()) < 0) break;
      close(fd);
      if (std::rename(pageTemp.c_str(), pagePath.c_str()) != 0) break;
      nextPage = now + 1000000;
    }
    if (now >= nextFrame) {
      // The texts as the run makes them.
      auto run = static_cast<TimeHundredths>((now - startWall) / 10000);
      int n = std::snprintf(frame, sizeof frame, "\x1b[3;69H%s\x1b[23;23H%s\x1b[24;23H%s",
                            durationText(run + 3600 * 100 * 14).c_str(), durationText(run).c_str(),
                            durationText(seconds * 100 - run).c_str());
      if (write(STDOUT_FILENO, frame, static_cast<std::size_t>(n)) < 0) break;
      nextFrame = now + kIdleWaitMicros;
    }
    int64_t wait = nextFrame - plat::monotonicMicros();
    if (wait < 0) wait = 0;
    timespec ts{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000 * 1000)};
    char keys[64];
    if (ppoll(&p, 1, &ts, nullptr) > 0 && read(STDIN_FILENO, keys, sizeof keys) <= 0) break;
  }
  writeFigures(outPath, startWall, plat::monotonicMicros(), startCpu, cpuMicros(), passes, {});
  unlink(pagePath.c_str());
  return 0;
}

// The floor: sleeps on the timing loop's grid for the given time and does nothing else.
int sleeper(const char* outPath, bool barrier, int seconds) {
  constexpr int64_t kSamplePeriodMicros = 180;
  constexpr int kIdleWaitMillis = static_cast<int>(kIdleWaitMicros / 1000);
  int64_t startWall = plat::monotonicMicros(), startCpu = cpuMicros();
  int64_t end = startWall + int64_t{seconds} * 1000000;
  int64_t passes = 0;
  if (barrier) {
    plat::setFineTimerSlack(true);
    for (int64_t next = startWall; next < end; next += kSamplePeriodMicros, ++passes)
      plat::sleepUntilMicros(next);
  } else {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    while (plat::monotonicMicros() < end) {
      poll(&p, 1, kIdleWaitMillis);
      ++passes;
    }
  }
  writeFigures(outPath, startWall, plat::monotonicMicros(), startCpu, cpuMicros(), passes, {});
  return 0;
}

// Reads whatever the child drew, so its writes never block.
void drain(int master) {
  char buffer[65536];
  while (read(master, buffer, sizeof buffer) > 0) {}
}

// The floors' terminals, read on while keys are sent to the run's.
int g_otherMaster = -1;
int g_clockMaster = -1;

// The lap counter the bench plays: the master side of a pty, the run's ZV_LAPSOURCE.
struct Counter {
  int master = -1;
  int slave = -1;  // held open, so the master never sees a hang-up
  std::string source;
  std::string seen;
  int64_t raceStart = -1;  // when "%I&" came: device time 0
};
Counter g_counter;

bool openCounter(Counter& c) {
  c = Counter{};
  c.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (c.master < 0 || grantpt(c.master) != 0 || unlockpt(c.master) != 0) return false;
  const char* name = ptsname(c.master);
  if (name == nullptr) return false;
  c.slave = open(name, O_RDWR | O_NOCTTY);
  termios tio{};
  if (c.slave < 0 || tcgetattr(c.slave, &tio) != 0) return false;
  cfmakeraw(&tio);
  tcsetattr(c.slave, TCSANOW, &tio);
  c.source = std::string("zround:") + name;
  return true;
}

void closeCounter(Counter& c) {
  if (c.master >= 0) close(c.master);
  if (c.slave >= 0) close(c.slave);
  c = Counter{};
}

// Answers the greeting and notes the race start.
void serviceCounter(Counter& c) {
  if (c.master < 0) return;
  char buffer[4096];
  ssize_t n;
  while ((n = read(c.master, buffer, sizeof buffer)) > 0) {
    c.seen.append(buffer, static_cast<std::size_t>(n));
    std::size_t at;
    while ((at = c.seen.find('&')) != std::string::npos) {
      std::string frame = c.seen.substr(0, at + 1);
      c.seen.erase(0, at + 1);
      if (frame.find("%C&") != std::string::npos) {
        std::string ack = plat::zroundAck();
        if (write(c.master, ack.data(), ack.size()) < 0) std::perror("write");
      }
      if (frame.find("%I&") != std::string::npos) c.raceStart = nowMicros();
    }
    if (c.seen.size() > 1024) c.seen.clear();
  }
}

void sendAt(int master, int64_t at, const char* bytes) {
  while (nowMicros() < at) {
    drain(master);
    if (g_otherMaster >= 0) drain(g_otherMaster);
    if (g_clockMaster >= 0) drain(g_clockMaster);
    serviceCounter(g_counter);
    pollfd p{master, POLLIN, 0};
    int64_t left = at - nowMicros();
    poll(&p, 1, left > 2000 ? 1 : 0);
  }
  if (write(master, bytes, std::strlen(bytes)) < 0) std::perror("write");
}

struct Figures {
  double wallSeconds = 0, cpuShare = 0, samplesPerSecond = 0;
  double stampMedianMicros = -1, stampMaxMicros = -1;
  double deviceMedianMicros = -1, deviceP99Micros = -1;
  int deviceLaps = 0;
  std::string gaps;
  bool ok = false;
};

std::string selfPath() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = '\0';
  return self;
}

struct PtyChild {
  pid_t pid = -1;
  int master = -1;
  std::string outPath;
};

// This program again as a child on an 80 x 25 pty, with the figures file as its second
// argument.
PtyChild startOnPty(std::vector<std::string> args) {
  PtyChild c;
  char outPath[] = "/tmp/zvbench_ptyXXXXXX";
  int fd = mkstemp(outPath);
  if (fd >= 0) close(fd);
  c.outPath = outPath;
  std::string self = selfPath();
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  c.pid = forkpty(&c.master, nullptr, nullptr, &size);
  if (c.pid < 0) {
    std::perror("forkpty");
    return c;
  }
  if (c.pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("ZV_KEYS");
    unsetenv("ZV_CLOCK");
    unsetenv("ZV_SCREENS");
    setenv("ZV_PORT", "sim", 1);
    if (g_counter.master >= 0)
      setenv("ZV_LAPSOURCE", g_counter.source.c_str(), 1);
    else
      unsetenv("ZV_LAPSOURCE");
    args.insert(args.begin() + 1, c.outPath);
    std::vector<char*> argv{self.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(self.c_str(), argv.data());
    _exit(127);
  }
  fcntl(c.master, F_SETFL, fcntl(c.master, F_GETFL) | O_NONBLOCK);
  return c;
}

// Waits for the child to end and reads its figures; sent are the send times of the lap keys,
// passages those of the counter's passage frames.
Figures collect(PtyChild& c, const std::vector<int64_t>& sent, int seconds,
                const std::vector<int64_t>& passages = {}) {
  Figures figures;
  int status = 0;
  for (int waited = 0; waitpid(c.pid, &status, WNOHANG) == 0 && waited < (seconds + 10) * 1000;
       ++waited) {
    drain(c.master);
    usleep(1000);
  }
  close(c.master);
  std::FILE* f = std::fopen(c.outPath.c_str(), "r");
  long long startWall = 0, endWall = 0, startCpu = 0, endCpu = 0, samples = 0;
  std::vector<int64_t> stamps;
  if (f == nullptr || std::fscanf(f, "%lld %lld %lld %lld %lld", &startWall, &endWall, &startCpu,
                                  &endCpu, &samples) != 5) {
    std::fprintf(stderr, "the child left no results (exit status %d)\n", status);
    if (f != nullptr) std::fclose(f);
    unlink(c.outPath.c_str());
    return figures;
  }
  long long s;
  while (std::fscanf(f, "%lld", &s) == 1) stamps.push_back(s);
  std::fclose(f);
  unlink(c.outPath.c_str());
  std::string devPath = c.outPath + ".dev";
  if (std::FILE* d = std::fopen(devPath.c_str(), "r")) {
    std::vector<int64_t> delays;
    long long t;
    for (std::size_t i = 0; std::fscanf(d, "%lld", &t) == 1; ++i)
      if (i < passages.size()) delays.push_back(t - passages[i]);
    std::fclose(d);
    unlink(devPath.c_str());
    std::sort(delays.begin(), delays.end());
    figures.deviceLaps = static_cast<int>(delays.size());
    if (!delays.empty()) {
      figures.deviceMedianMicros = static_cast<double>(delays[delays.size() / 2]);
      figures.deviceP99Micros = static_cast<double>(delays[delays.size() * 99 / 100]);
    }
  }
  std::string gapsPath = c.outPath + ".gaps";
  if (std::FILE* g = std::fopen(gapsPath.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, g) != nullptr) figures.gaps += line;
    std::fclose(g);
    unlink(gapsPath.c_str());
  }
  figures.wallSeconds = static_cast<double>(endWall - startWall) / 1e6;
  figures.cpuShare = static_cast<double>(endCpu - startCpu) / 1e6 / figures.wallSeconds;
  figures.samplesPerSecond = static_cast<double>(samples) / figures.wallSeconds;
  std::vector<int64_t> delays;
  for (std::size_t i = 0; i < stamps.size() && i < sent.size(); ++i)
    delays.push_back(stamps[i] - sent[i]);
  std::sort(delays.begin(), delays.end());
  if (!delays.empty()) {
    figures.stampMedianMicros = static_cast<double>(delays[delays.size() / 2]);
    figures.stampMaxMicros = static_cast<double>(delays.back());
  }
  figures.ok = true;
  return figures;
}

// One timed run and its floor at the same time, so both see the same machine: the floor
// sleeps through the run's measured span (from its start key to its end key). With a clock
// floor asked for (barrier off), that runs beside them too.
void runWithFloor(bool barrier, bool page, int seconds, Figures& run, Figures& floor,
                  bool journal = false, bool device = false, Figures* clockFloor = nullptr) {
  if (device && !openCounter(g_counter)) std::perror("pty for the counter");
  PtyChild r = startOnPty(
      {"--child", std::to_string(barrier), std::to_string(page), std::to_string(journal)});
  int64_t t0 = nowMicros() + 1000000;  // time for the terminal to be taken over
  sendAt(r.master, t0 - 10000, "");
  int counterFd = g_counter.master;  // the floor gets no counter
  g_counter.master = -1;
  PtyChild f = startOnPty({"--sleeper", std::to_string(barrier), std::to_string(seconds)});
  PtyChild c;
  if (clockFloor != nullptr)
    c = startOnPty({"--clock", std::to_string(seconds), std::to_string(page)});
  g_counter.master = counterFd;
  g_otherMaster = f.master;
  g_clockMaster = c.master;
  std::vector<int64_t> sent, passages;
  sendAt(r.master, t0, "\r");
  int64_t end = t0 + int64_t{seconds} * 1000000;
  for (int64_t t = t0 + 200000; t < end - 200000; t += 250000) {
    sendAt(r.master, t, "1");
    sent.push_back(nowMicros());
    if (c.master >= 0 && write(c.master, "1", 1) < 0) std::perror("write");
    if (g_counter.master < 0 || g_counter.raceStart < 0) continue;
    // Between two keys, a passage of lane 2 (driver 2) stamped the moment it is written.
    sendAt(r.master, t + 125000, "");
    int64_t written = nowMicros();
    std::string frame =
        plat::zroundLap(2, static_cast<uint32_t>((written - g_counter.raceStart) / 1000), false);
    if (write(g_counter.master, frame.data(), frame.size()) < 0) std::perror("write");
    passages.push_back(written);
  }
  sendAt(r.master, end, "\r");
  sendAt(r.master, end + 100000, "J");
  for (int i = 0; i < 12; ++i) {
    sendAt(r.master, end + 200000 + i * 100000, "0");
    sendAt(r.master, end + 250000 + i * 100000, "\r");
  }
  g_otherMaster = -1;
  g_clockMaster = -1;
  floor = collect(f, {}, seconds);
  if (clockFloor != nullptr) *clockFloor = collect(c, {}, seconds);
  run = collect(r, sent, seconds, passages);
  closeCounter(g_counter);
}

// What one page of the running run costs, written here 200 times over (the run writes one
// at most every second, and every two seconds for the clocks).
void measurePageWrite() {
  char folderTemplate[] = "/tmp/zvbench_pageXXXXXX";
  std::string folder = mkdtemp(folderTemplate);
  auto program = std::make_unique<TimingProgram>();
  TimingProgram& p = *program;
  RaceModel& race = p.race;
  clearDriverTable(race);
  race.mode = RaceMode::Free;
  race.runTitle = "Messlauf";
  race.runMinutes = 10;
  for (int i = 0; i < 12; ++i) {
    race.drivers[i][kFieldStartNumber] = std::to_string(i + 1);
    race.drivers[i][kFieldLastName] = "Mess" + std::to_string(i + 1);
    race.slots[i].laps = static_cast<uint8_t>(10 + i);
    race.slots[i].lastLap = 523 + i;
    race.slots[i].bestLap = 498 + i;
    p.timing.places[i] = 12 - i;
  }
  race.driverCount = race.runDriverCount = 12;
  setenv("ZV_LIVEPAGE", "1", 1);
  openLivePage(p.livePage, folder + "/messlauf.pro");
  constexpr int kWrites = 200;
  int64_t wall = nowMicros(), cpu = cpuMicros();
  for (int i = 0; i < kWrites; ++i) writeRunningPage(p);
  double cpuPerWrite = static_cast<double>(cpuMicros() - cpu) / kWrites;
  double wallPerWrite = static_cast<double>(nowMicros() - wall) / kWrites;
  std::printf(
      "live page: one write %.0f us CPU, %.0f us wall; at most one write a second: "
      "%.3f %% of a core\n",
      cpuPerWrite, wallPerWrite, cpuPerWrite / 1e4);
  unlink(p.livePage.path.c_str());
  rmdir(folder.c_str());
  unsetenv("ZV_LIVEPAGE");
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The journal off and on side by side: for each barrier setting, rounds of one run without
// and one with the journal, each beside its own floor; medians of the rounds.
int journalComparison(int seconds, int rounds) {
  std::printf(
      "run journal on a pty, %d s per run, %d rounds, 12 drivers, a lap key every 250 ms "
      "(each lap one journal line)\n",
      seconds, rounds);
  std::printf("%-12s %-8s %9s %9s %7s %6s %14s\n", "barrier", "journal", "CPU %", "floor %",
              "ratio", "goal", "key->stamp us");
  // The timing run's own goals, and the journal's: on as off within the noise of the rounds.
  constexpr double kJournalRatioTolerance = 0.05;
  constexpr double kJournalStampToleranceMicros = 50;
  bool timingMet = true, journalMet = true;
  for (int barrier = 1; barrier >= 0; --barrier) {
    double goal = 1.15;  // of the floor, as the timing runs
    std::vector<double> ratio[2], cpu[2], floorCpu[2], stamp[2], stampMax[2];
    for (int round = 0; round < rounds; ++round)
      for (int journal = 0; journal <= 1; ++journal) {
        Figures f, floor, clock;
        runWithFloor(barrier != 0, false, seconds, f, floor, journal != 0, false,
                     barrier != 0 ? nullptr : &clock);
        const Figures& goalFloor = barrier != 0 ? floor : clock;
        if (!f.ok || !goalFloor.ok) {
          journalMet = false;
          continue;
        }
        ratio[journal].push_back(f.cpuShare / goalFloor.cpuShare);
        cpu[journal].push_back(100.0 * f.cpuShare);
        floorCpu[journal].push_back(100.0 * goalFloor.cpuShare);
        stamp[journal].push_back(f.stampMedianMicros);
        stampMax[journal].push_back(f.stampMaxMicros);
      }
    for (int journal = 0; journal <= 1; ++journal) {
      if (ratio[journal].empty()) continue;
      bool ok = medianOf(ratio[journal]) <= goal && medianOf(stamp[journal]) <= 400;
      timingMet = timingMet && ok;
      std::printf("%-12s %-8s %9.2f %9.2f %7.2f %6.2f %6.0f / %5.0f%s\n", barrier ? "on" : "off",
                  journal ? "on" : "off", medianOf(cpu[journal]), medianOf(floorCpu[journal]),
                  medianOf(ratio[journal]), goal, medianOf(stamp[journal]),
                  *std::max_element(stampMax[journal].begin(), stampMax[journal].end()),
                  ok ? "" : "  MISSED");
    }
    if (ratio[0].empty() || ratio[1].empty()) continue;
    double ratioDelta = medianOf(ratio[1]) - medianOf(ratio[0]);
    double stampDelta = medianOf(stamp[1]) - medianOf(stamp[0]);
    bool ok = ratioDelta <= kJournalRatioTolerance && stampDelta <= kJournalStampToleranceMicros;
    journalMet = journalMet && ok;
    std::printf("%-12s journal on - off: ratio %+.3f, key->stamp median %+.0f us%s\n", "",
                ratioDelta, stampDelta, ok ? "" : "  MISSED");
  }
  std::printf(
      "(medians of the rounds; key->stamp: median / largest; timing goals: CPU ratio to the "
      "floor as shown, median <= 400 us; journal goal: on - off at most %+.2f and %+.0f us)\n",
      kJournalRatioTolerance, kJournalStampToleranceMicros);
  std::printf("timing goals %s\njournal goal %s\n", timingMet ? "met" : "MISSED",
              journalMet ? "met" : "MISSED");
  return journalMet ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "--child") == 0)
    return child(argv[2], std::atoi(argv[3]) != 0, std::atoi(argv[4]) != 0,
                 argc > 5 && std::atoi(argv[5]) != 0);
  if (argc > 1 && std::strcmp(argv[1], "journal") == 0)
    return journalComparison(argc > 2 ? std::max(2, std::atoi(argv[2])) : 20,
                             argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
  if (argc == 5 && std::strcmp(argv[1], "--clock") == 0)
    return clockWriter(argv[2], std::atoi(argv[3]), std::atoi(argv[4]) != 0);
  if (argc == 5 && std::strcmp(argv[1], "--sleeper") == 0)
    return sleeper(argv[2], std::atoi(argv[3]) != 0, std::atoi(argv[4]));
  int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  if (seconds < 2) seconds = 2;
  const char* only = argc > 2 ? argv[2] : "";
  int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

  std::printf(
      "timing run on a pty, %d s per scenario, %d rounds, 12 drivers, a lap key every 250 ms\n",
      seconds, rounds);
  measurePageWrite();
  // The scenarios in turn, round after round, so that a change of the machine's load meets
  // all of them alike; each run beside its own floor.
  struct Scenario {
    bool barrier, page, device = false;
    std::vector<double> ratios, cpu, floor, stampMedian, stampMax, samples;
    // Barrier off: ratios and floor are those of the clock floor, these of the sleeping one.
    std::vector<double> sleepRatios, sleepFloor;
    std::vector<double> deviceMedian, deviceP99;
    int deviceLaps = 0;
    std::string gaps;
  };
  std::vector<Scenario> scenarios;
  bool deviceOnly = std::strcmp(only, "device") == 0;
  for (int barrier = 1; barrier >= 0 && !deviceOnly; --barrier) {
    if ((std::strcmp(only, "on") == 0 && !barrier) || (std::strcmp(only, "off") == 0 && barrier))
      continue;
    for (int page = 0; page <= 1; ++page) scenarios.push_back({barrier != 0, page != 0});
  }
  if (deviceOnly || only[0] == '\0') scenarios.push_back({false, false, true});
  bool met = true;
  for (int round = 0; round < rounds; ++round) {
    for (Scenario& sc : scenarios) {
      Figures f, floor, clock;
      runWithFloor(sc.barrier, sc.page, seconds, f, floor, sc.device, sc.device,
                   sc.barrier ? nullptr : &clock);
      if (!f.ok || !floor.ok || (!sc.barrier && !clock.ok)) {
        met = false;
        continue;
      }
      const Figures& goalFloor = sc.barrier ? floor : clock;
      sc.ratios.push_back(f.cpuShare / goalFloor.cpuShare);
      sc.floor.push_back(100.0 * goalFloor.cpuShare);
      if (!sc.barrier) {
        sc.sleepRatios.push_back(f.cpuShare / floor.cpuShare);
        sc.sleepFloor.push_back(100.0 * floor.cpuShare);
      }
      sc.cpu.push_back(100.0 * f.cpuShare);
      sc.stampMedian.push_back(f.stampMedianMicros);
      sc.stampMax.push_back(f.stampMaxMicros);
      sc.samples.push_back(sc.barrier ? f.samplesPerSecond : 0.0);
      if (sc.device) {
        sc.deviceMedian.push_back(f.deviceMedianMicros);
        sc.deviceP99.push_back(f.deviceP99Micros);
        sc.deviceLaps += f.deviceLaps;
      }
      sc.gaps = f.gaps;
    }
  }
  std::printf("%-24s %7s %8s %11s %6s %11s %14s\n", "scenario", "CPU %", "floor %", "ratio min/med",
              "goal", "samples/s", "key->stamp us");
  for (const Scenario& sc : scenarios) {
    if (sc.ratios.empty()) continue;
    double goal = 1.15;  // of the floor, as the median of the rounds
    double ratio = medianOf(sc.ratios);
    double stamp = medianOf(sc.stampMedian);
    // With a counter no floor reads its frames: its ratio is shown, its goal is the passage
    // on the run screen and in the journal within a millisecond, as the median.
    bool ok = (sc.device || ratio <= goal) && stamp <= 400;
    if (sc.device) ok = ok && sc.deviceLaps > 0 && medianOf(sc.deviceMedian) <= 1000;
    met = met && ok;
    char label[64];
    std::snprintf(label, sizeof label, "barrier %s, page %s%s", sc.barrier ? "on " : "off",
                  sc.page ? "on " : "off", sc.device ? ", counter" : "");
    std::printf("%-24s %7.2f %8.2f %5.2f/%5.2f %6.2f %11.0f %6.0f / %5.0f%s\n", label,
                medianOf(sc.cpu), medianOf(sc.floor),
                *std::min_element(sc.ratios.begin(), sc.ratios.end()), ratio, goal,
                medianOf(sc.samples), stamp,
                *std::max_element(sc.stampMax.begin(), sc.stampMax.end()), ok ? "" : "  MISSED");
    if (sc.barrier) std::fputs(sc.gaps.c_str(), stdout);
    if (!sc.sleepRatios.empty())
      std::printf("  beside a floor that only sleeps (%.2f %%): ratio %.2f/%.2f\n",
                  medianOf(sc.sleepFloor),
                  *std::min_element(sc.sleepRatios.begin(), sc.sleepRatios.end()),
                  medianOf(sc.sleepRatios));
    if (sc.device)
      std::printf("  passage -> lap counted: median %.0f us, 99th percentile %.0f us (%d laps)\n",
                  medianOf(sc.deviceMedian), medianOf(sc.deviceP99), sc.deviceLaps);
  }
  std::printf(
      "(CPU and floor: medians of the rounds; the floor with the barrier sleeps on its grid, "
      "without it is the clock floor; key->stamp: median / largest; goals: CPU ratio to the "
      "floor as shown (not with the counter, whose frames no floor reads), median <= 400 us; "
      "passage -> lap: median <= 1000 us)\n");
  std::printf("goals %s\n", met ? "met" : "MISSED");
  return met ? 0 : 1;
}
