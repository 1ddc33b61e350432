// Measures the timing run's polling loop on this machine, in real time: light-barrier samples
// per second and the gaps between them, CPU time per second of wall time, the share of
// interruptions of 0.2 ms seen, and the delay from a key's arrival to the clock reading that
// stamps its lap.
//
//   timing_bench [seconds per scenario, default 10]
//
// Keys come from a key source that makes each key available at a set monotonic time and
// wakes a waiting reader at once, as the terminal's poll() does.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bahnio/bahnio.h"
#include "cputime.h"
#include "platform/clock.h"
#include "platform/port/port.h"
#include "platform/runtime.h"
#include "platform/terminal/keyboard.h"
#include "racefiles/racemodel.h"
#include "samplegaps.h"
#include "textui/screen.h"
#include "zeitnahm/program.h"

namespace {

int64_t nowMicros() { return plat::monotonicMicros(); }

struct TimedKey {
  int64_t atMicros;
  plat::PcKey key;
  bool lapKey;
  bool marksStart;
  bool marksEnd;
};

class BenchKeySource : public plat::KeySource {
 public:
  const TimingProgram* program = nullptr;  // the run being measured
  std::vector<TimedKey> keys;
  std::size_t next = 0;
  // Results.
  std::vector<int64_t> stampDelays;  // clock reading of the stamping pass minus arrival
  int64_t wallStart = 0, wallEnd = 0, cpuStart = 0, cpuEnd = 0;
  int64_t samplesAtStart = 0, samplesAtEnd = 0, contactsAtStart = 0, contactsAtEnd = 0;

  bool keyWaiting() override { return next < keys.size() && nowMicros() >= keys[next].atMicros; }

  bool waitForKey(int64_t timeoutMicros) override {
    if (keyWaiting()) return true;
    if (timeoutMicros <= 0 || next >= keys.size()) return false;
    int64_t until = std::min(nowMicros() + timeoutMicros, keys[next].atMicros);
    plat::sleepMicros(until - nowMicros());
    return keyWaiting();
  }

  plat::PcKey readKey() override {
    notePreviousLap();
    while (!keyWaiting()) {
      if (next >= keys.size()) {
        std::fprintf(stderr, "bench key list exhausted\n");
        std::exit(3);
      }
      plat::sleepMicros(std::max<int64_t>(1, keys[next].atMicros - nowMicros()));
    }
    const TimedKey& k = keys[next++];
    if (k.marksStart) {
      wallStart = nowMicros();
      cpuStart = cpuMicros();
    }
    if (k.marksEnd) {
      wallEnd = nowMicros();
      cpuEnd = cpuMicros();
      samplesAtEnd = program->timing.barrierSamples;
      contactsAtEnd = program->timing.contactsSeen;
    }
    lastWasLap_ = k.lapKey;
    lastArrival_ = k.atMicros;
    return k.key;
  }

 private:
  // The loop stamps a key's lap after reading it; the next read sees the stamp.
  void notePreviousLap() {
    if (lastWasLap_) stampDelays.push_back(program->timing.lastKeyPassMicros - lastArrival_);
    lastWasLap_ = false;
  }
  bool lastWasLap_ = false;
  int64_t lastArrival_ = 0;
};

// Status bit 7 low for pulseMicros at the start of every periodMicros: short interruptions
// of the barrier at a known rate.
class PulsePort : public plat::PortBackend {
 public:
  PulsePort(int64_t periodMicros, int64_t pulseMicros)
      : period_(periodMicros), pulse_(pulseMicros), origin_(nowMicros()) {}
  void write(uint16_t, uint8_t) override {}
  uint8_t read(uint16_t) override {
    int64_t phase = (nowMicros() - origin_) % period_;
    return phase < pulse_ ? 0x00 : 0x80;
  }
  const char* name() const override { return "pulse"; }
  // Interruptions that began within [from, to).
  int64_t pulsesBetween(int64_t from, int64_t to) const {
    auto count = [&](int64_t t) { return (t - origin_ + period_ - 1) / period_; };
    return count(to) - count(from);
  }

 private:
  int64_t period_, pulse_, origin_;
};

std::string barrierScriptWithContactEverySecond(int seconds) {
  char path[] = "/tmp/zvbench_barrierXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "";
  std::FILE* f = fdopen(fd, "w");
  plat::TimeOfDay t = plat::timeOfDay();
  int base = composeHundredths(t.hour, t.minute, t.second, t.hundredth);
  for (int s = 0; s <= seconds + 5; ++s) {
    for (int state = 0; state < 2; ++state) {
      int at = (base + s * 100 + (state == 0 ? 50 : 55)) % 8640000;
      int h, m, sec, hs;
      splitHundredths(at, h, m, sec, hs);
      std::fprintf(f, "%02d:%02d:%02d.%02d %d\n", h, m, sec, hs, state == 0 ? 1 : 0);
    }
  }
  std::fclose(f);
  return path;
}

void prepareRace(RaceModel& race, bool lightBarrier) {
  clearDriverTable(race);
  race.mode = RaceMode::Free;
  race.settings = RaceSettings{};
  race.settings.trackLength = "100";
  race.settings.lightBarrier = lightBarrier ? "J" : "N";
  race.settings.trafficLight = "N";
  race.settings.digitalDisplay = "N";
  race.runMinutes = 10;
  race.runTitle = "Messlauf";
  race.drivers[0][kFieldStartNumber] = "1";
  race.drivers[0][kFieldLastName] = "Mess";
  race.driverCount = race.runDriverCount = 1;
}

// Enter starts, a lap key every 250 ms, Enter + J ends, then the penalty.
void scheduleKeys(BenchKeySource& source, const TimingProgram& p, int seconds) {
  source = BenchKeySource{};
  source.program = &p;
  int64_t t0 = nowMicros() + 50000;
  source.keys.push_back({t0, {13, 28}, false, true, false});
  int64_t end = t0 + int64_t{seconds} * 1000000;
  for (int64_t t = t0 + 100000; t < end - 100000; t += 250000)
    source.keys.push_back({t, {'1', 2}, true, false, false});
  source.keys.push_back({end, {13, 28}, false, false, true});
  source.keys.push_back({end + 1000, {'J', 36}, false, false, false});
  source.keys.push_back({end + 2000, {'0', 11}, false, false, false});
  source.keys.push_back({end + 3000, {13, 28}, false, false, false});
}

void report(const TimingProgram& p, const char* label, BenchKeySource& s, double pulsesSeenShare) {
  double wall = static_cast<double>(s.wallEnd - s.wallStart) / 1e6;
  double cpu = static_cast<double>(s.cpuEnd - s.cpuStart) / 1e6;
  std::sort(s.stampDelays.begin(), s.stampDelays.end());
  auto pct = [&](double share) {
    if (s.stampDelays.empty()) return 0.0;
    std::size_t i =
        std::min(s.stampDelays.size() - 1,
                 static_cast<std::size_t>(share * static_cast<double>(s.stampDelays.size())));
    return static_cast<double>(s.stampDelays[i]);
  };
  std::printf("%-34s wall %6.2f s  CPU %5.2f %% of a core", label, wall, 100.0 * cpu / wall);
  if (p.timing.lightBarrierOn)
    std::printf("  samples %8.0f /s", static_cast<double>(p.timing.barrierSamples) / wall);
  std::printf("\n%-34s key->stamp delay over %zu keys: median %.0f us, 99%% %.0f us, max %.0f us\n",
              "", s.stampDelays.size(), pct(0.5), pct(0.99),
              s.stampDelays.empty() ? 0.0 : static_cast<double>(s.stampDelays.back()));
  if (pulsesSeenShare >= 0)
    std::printf("%-34s 0.2 ms interruptions seen: %.2f %%\n", "", 100.0 * pulsesSeenShare);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (seconds < 2) seconds = 2;
  char keysPath[] = "/tmp/zvbench_keysXXXXXX";
  int fd = mkstemp(keysPath);
  if (fd >= 0) close(fd);
  setenv("ZV_KEYS", keysPath, 1);
  unsetenv("ZV_CLOCK");
  unsetenv("ZV_SCREENS");
  unsetenv("ZV_PORT_TRACE");
  setenv("ZV_PORT", "sim", 1);
  char* fakeArgv[] = {argv[0], nullptr};
  startTextProgram(1, fakeArgv);
  initTrackHardware();
  auto program = std::make_unique<TimingProgram>();
  TimingProgram& p = *program;
  defaultKeyTable(p.keyTable);
  static BenchKeySource source;
  plat::setKeySource(&source);

  std::printf("timing run, %d s per scenario\n", seconds);

  // 1. Simulated port with a scripted barrier (a contact every second), barrier on.
  {
    std::string script = barrierScriptWithContactEverySecond(seconds);
    std::string error;
    plat::PortBackend* port = plat::makeSimulatedPort(portBase, "", script, error);
    if (port == nullptr) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    auto* meter = new SampleGapMeter(port);
    plat::usePortBackend(meter);
    prepareRace(p.race, true);
    scheduleKeys(source, p, seconds);
    drawRunScreen(p);
    runTiming(p);
    report(p, "simulated port, barrier on", source, -1);
    meter->report(stdout, "                                   ");
    unlink(script.c_str());
  }
  // 2. Short interruptions (0.2 ms every 20 ms): how many the loop sees.
  {
    auto* port = new PulsePort(20000, 200);
    auto* meter = new SampleGapMeter(port);
    plat::usePortBackend(meter);
    prepareRace(p.race, true);
    scheduleKeys(source, p, seconds);
    drawRunScreen(p);
    runTiming(p);
    int64_t pulses = port->pulsesBetween(source.wallStart, source.wallEnd);
    int64_t seen = source.contactsAtEnd;  // counted from the start of the run
    double share = pulses > 0 ? static_cast<double>(seen) / static_cast<double>(pulses) : 0;
    report(p, "pulsed barrier, 0.2 ms interruptions", source, share);
    meter->report(stdout, "                                   ");
  }
  // 3. Without the light barrier.
  {
    std::string error;
    plat::usePortBackend(plat::makeSimulatedPort(portBase, "", "", error));
    prepareRace(p.race, false);
    scheduleKeys(source, p, seconds);
    drawRunScreen(p);
    runTiming(p);
    report(p, "simulated port, barrier off", source, -1);
  }
  unlink(keysPath);
  plat::endProgram(0);
}
