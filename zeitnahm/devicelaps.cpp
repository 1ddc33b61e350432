// The track device in the timing run; the lap it stamps is counted by countDeviceLap.
#include "devicelaps.h"

#include <algorithm>
#include <string>

#include "bahnio/lapcount.h"
#include "platform/clock.h"
#include "program.h"
#include "textui/boxes.h"
#include "textui/screen.h"

namespace {

constexpr int kPassagesPerPoll = 8;
// A control unit answers only what it is asked, at most every 2 ms: the loop wakes for it.
constexpr int64_t kControlUnitWaitMicros = 2000;
constexpr int64_t kPollingDelaySliceMicros = 2000;

LapCounting& counting(TimingProgram& p) { return p.timing.lapCounting; }

int rankedDrivers(const TimingProgram& p) {
  return std::min<int>(p.race.runDriverCount, kMaxRankedDrivers);
}

// Row 25 holds the frame's bottom line; the device's line stands on it while there is one.
void showDeviceStatus(TimingProgram& p) {
  std::string text;
  if (!lapCountingStatusChanged(counting(p), text)) return;
  writeCharRow(3, 25, 76, kFrameDouble);
  if (!text.empty()) writeColouredAt(4, 25, 12, " " + text.substr(0, 72) + " ");
}

void closeDevice(TimingProgram& p) {
  counting(p).device.reset();
  counting(p).shownStatus.clear();
}

}  // namespace

void openDeviceCounting(TimingProgram& p) {
  LapCounting& lc = counting(p);
  bool opened = openLapCounting(lc);
  if (lc.fileState == LapSourceFileState::Invalid)
    errorBox("Mit der Datei " + std::string(kLapSourceFileName) + " stimmt was nicht");
  if (opened) showDeviceStatus(p);
}

void pollDeviceBeforeStart(TimingProgram& p) {
  LapCounting& lc = counting(p);
  if (!lc.device) return;
  CountedPassage none[kPassagesPerPoll];
  pollLapCounting(lc, rankedDrivers(p), 0, none, kPassagesPerPoll);
  showDeviceStatus(p);
}

void delayPollingDevice(TimingProgram& p, int milliseconds) {
  if (!counting(p).device) {
    plat::delayMs(milliseconds);
    return;
  }
  int64_t left = int64_t{milliseconds} * 1000;
  while (left > 0) {
    pollDeviceBeforeStart(p);
    int64_t slice = std::min(left, kPollingDelaySliceMicros);
    plat::sleepMicros(slice);
    left -= slice;
  }
  pollDeviceBeforeStart(p);
}

bool waitForKeyOrDevice(TimingProgram& p, int64_t micros, plat::KeySource* from) {
  const std::unique_ptr<plat::TrackDevice>& device = counting(p).device;
  if (!device) return from != nullptr ? from->waitForKey(micros) : plat::waitForKey(micros);
  if (counting(p).settings.source.kind == plat::LapSourceKind::ControlUnit)
    micros = std::min(micros, kControlUnitWaitMicros);
  int fd = device->waitDescriptor();
  return from != nullptr ? from->waitForKeyOrFd(fd, micros) : plat::waitForKeyOrFd(fd, micros);
}

void showDeviceLamps(TimingProgram& p, bool red, bool yellow, bool green) {
  if (plat::LightOutput* lights = lapCountingLights(counting(p)))
    lights->showLamps(red, yellow, green);
}

void showDeviceRemaining(TimingProgram& p, int minutes, int seconds) {
  if (plat::LightOutput* lights = lapCountingLights(counting(p)))
    lights->showRemaining(minutes, seconds);
}

void showDeviceLaps(TimingProgram& p, int position) {
  plat::LightOutput* lights = lapCountingLights(counting(p));
  if (lights == nullptr || position < 1 || position > kMaxRankedDrivers) return;
  lights->showLaps(p.timing.places[position - 1], p.timing.startNumbers[position - 1],
                   p.race.slots[position - 1].laps);
}

void startDeviceCounting(TimingProgram& p) { startLapCounting(counting(p)); }

void pollDeviceLaps(TimingProgram& p) {
  LapCounting& lc = counting(p);
  if (!lc.device) return;
  CountedPassage got[kPassagesPerPoll];
  int n = pollLapCounting(lc, rankedDrivers(p), p.timing.runTime, got, kPassagesPerPoll);
  for (int i = 0; i < n; ++i) countDeviceLap(p, got[i].position, got[i].runTime);
  showDeviceStatus(p);
}

void endDeviceCounting(TimingProgram& p) {
  LapCounting& lc = counting(p);
  if (!lc.device) return;
  CountedPassage got[plat::kMaxPassagesPerPoll];
  int n = endLapCounting(lc, rankedDrivers(p), p.timing.runTime, got, plat::kMaxPassagesPerPoll);
  for (int i = 0; i < n; ++i) countDeviceLap(p, got[i].position, got[i].runTime);
  closeDevice(p);
}

void abortDeviceCounting(TimingProgram& p) {
  LapCounting& lc = counting(p);
  if (!lc.device) return;
  CountedPassage ignored[plat::kMaxPassagesPerPoll];
  endLapCounting(lc, rankedDrivers(p), p.timing.runTime, ignored, plat::kMaxPassagesPerPoll);
  closeDevice(p);
}
