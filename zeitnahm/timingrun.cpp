// One timed run: start, countdown, traffic light, the polling loop and the penalty laps.
// Run times come from the monotonic clock anchored at the start, so midnight or a clock
// step during a run cannot spoil lap times. The loop sleeps between light-barrier samples
// instead of spinning, and the screen is presented at most every 20 ms.
#include "timingrun.h"

#include <algorithm>
#include <cstdint>

#include "announcements.h"
#include "devicelaps.h"
#include "livepage.h"
#include "platform/clock.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"
#include "program.h"
#include "racefiles/ranking.h"
#include "racefiles/speed.h"
#include "textui/boxes.h"
#include "textui/helpers.h"
#include "textui/menu.h"
#include "textui/typedvalue.h"

Text durationText(TimeHundredths t) {
  int h, m, s, hs;
  splitHundredths(t, h, m, s, hs);
  return formatTime(h, m, s, hs, true, true);
}

namespace {

using plat::kHundredthsPerDay;
using plat::kHundredthsPerMinute;
// The traffic light shows red and yellow this long before green; green goes out again 30
// seconds into the run.
constexpr int kRedYellowMs = 6000;
constexpr TimeHundredths kGreenLitHundredths = 3000;
// Light-barrier samples lie on a fixed grid of the monotonic clock, some 5,500 a second, so
// an interruption of 0.2 ms is seen; a pass that takes longer (a screen update) does not
// stretch the gap to the next sample, and the grid does not drift.
constexpr int64_t kSamplePeriodMicros = 180;
constexpr int kSignalPulseMs = 200;

// The average speed in the six places of its column (66 to 71), two decimals. A speed too
// wide for them (a lap key pressed just after the start) is shown as a whole number; the
// field is always written in full, so no digit of a wider earlier value is left standing.
Text speedText(double speedKmh) {
  constexpr std::size_t kSpeedPlaces = 6;
  Text text = realToText(speedKmh, 3, 2);
  if (text.size() > kSpeedPlaces) text = realToText(speedKmh, 3, 0);
  if (text.size() > kSpeedPlaces) text = Text(kSpeedPlaces, '*');
  text.resize(kSpeedPlaces, ' ');
  return text;
}

// The same of a time of day, wrapped at midnight.
Text timeOfDayText(TimeHundredths t) {
  t %= kHundredthsPerDay;
  if (t < 0) t += kHundredthsPerDay;
  return durationText(t);
}

TimeHundredths timeOfDayNow() {
  plat::TimeOfDay t = plat::timeOfDay();
  return composeHundredths(t.hour, t.minute, t.second, t.hundredth);
}

// Chain positions of the four display digits, leftmost first.
constexpr int kDigitPositions[4] = {kChainDigit1, kChainDigit2, kChainDigit3, kChainDigit4};

// A digit of the display: sent only when it differs from what that position shows.
void sendDigit(TimingProgram& p, int slot, int value) {
  if (p.timing.lastDigits[slot] == value) return;
  p.timing.lastDigits[slot] = value;
  showDigit(kDigitPositions[slot], value);
}

void darkenAllDigits(TimingProgram& p) {
  for (int k = 0; k < 4; ++k) {
    showDigit(kDigitPositions[k], kDarkDigit);
    p.timing.lastDigits[k] = kDarkDigit;
  }
}

// Minutes and seconds on the four digits; a zero in the tens of minutes is dark.
void showMinutesSeconds(TimingProgram& p, int minutes, int seconds) {
  sendDigit(p, 3, seconds % 10);
  sendDigit(p, 2, seconds / 10);
  sendDigit(p, 1, minutes % 10);
  int tens = minutes / 10;
  sendDigit(p, 0, tens == 0 ? kDarkDigit : tens);
}

// The traffic-light picture of the run screen, as the lamps on the track are; drawn once a
// question box is gone when one covers it.
void showLamps(TimingProgram& p, bool red, bool yellow, bool green) {
  p.timing.lamps = {red, yellow, green};
  showDeviceLamps(p, red, yellow, green);
  if (!p.timing.questionOpen) drawTrafficLight(p, red, yellow, green);
}

void setBitIfClear(int position) {
  if (chainImage[position] == 0) setChainBit(position);
}

// ---- phases before the run ----

bool waitForStart(TimingProgram& p) {
  for (;;) {
    writeColouredAt(53, 24, 14, "Startzeit : " + timeOfDayText(timeOfDayNow()));
    pollDeviceBeforeStart(p);
    if (waitForKeyOrDevice(p, plat::frameWaitMicros())) {
      KeyCode key = readKeyCode();
      return key != kKeyEsc;
    }
  }
}

// The last minutes before the start on the display. False when Escape aborted it.
bool countdown(TimingProgram& p) {
  setChainBit(kChainDisplayEnable);
  darkenAllDigits(p);
  int32_t preRunMinutes = wholeNumberOf(p.race.settings.preRunMinutes);
  int64_t targetMicros = plat::monotonicMicros() +
                         int64_t{preRunMinutes} * kHundredthsPerMinute * plat::kMicrosPerHundredth;
  bool aborted = false;
  TimeHundredths shown = -1;
  int pageSecond = -1;  // the live page shows the coming run, rewritten once a second
  for (;;) {
    TimeHundredths remaining = static_cast<TimeHundredths>(
        (targetMicros - plat::monotonicMicros()) / plat::kMicrosPerHundredth);
    if (remaining < 0) remaining = 0;
    if (remaining / 100 != pageSecond) {
      pageSecond = remaining / 100;
      writeCountdownPage(p, remaining);
    }
    int h, m, s, hs;
    splitHundredths(remaining, h, m, s, hs);
    if (remaining != shown) {
      writeAt(4, 23, "Zeit bis zum Start : " + formatTime(h, m, s, hs, true, true));
      shown = remaining;
    }
    if (m < 5) {
      setBitIfClear(kChainRed);
      showDeviceLamps(p, true, false, false);
    }
    showMinutesSeconds(p, m, s);
    showDeviceRemaining(p, h * 60 + m, s);
    if (h == 0 && m == 0 && s == 0) break;
    pollDeviceBeforeStart(p);
    if (waitForKeyOrDevice(p, plat::frameWaitMicros()) && readKeyCode() == kKeyEsc) {
      aborted = true;
      break;
    }
  }
  writeSpaces(4, 23, 32);
  if (aborted) {
    showCursor();
    clearChain();
    setChainBit(kChainRed);
    showDeviceLamps(p, true, false, false);
    return false;
  }
  return true;
}

void startSequence(TimingProgram& p) {
  darkenAllDigits(p);
  if (!settingIsYes(p.race.settings.trafficLight)) return;
  setChainBit(kChainRed);
  setChainBit(kChainYellow);
  showLamps(p, true, true, false);
  // Shown for the whole wait; a present moments before would throttle this one away.
  delayPollingDevice(p, plat::kPollPresentIntervalMs);
  plat::presentScreen(plat::PresentReason::Poll);
  delayPollingDevice(p, kRedYellowMs - plat::kPollPresentIntervalMs);
  clearChainBit(kChainRed);
  clearChainBit(kChainYellow);
  setChainBit(kChainGreen);
  setChainBit(kChainSignal);
  // The device's green goes with the chain's, before the pulse: the cars go now.
  showDeviceLamps(p, false, false, true);
  delayPollingDevice(p, kSignalPulseMs);
  clearChainBit(kChainSignal);
  showLamps(p, false, false, true);
  p.timing.greenPending = true;
}

// ---- the running phase ----

// Run time and pass clock from the monotonic clock.
void readPassClock(TimingProgram& p) {
  p.timing.passMicros = plat::monotonicMicros();
  p.timing.runTime = static_cast<TimeHundredths>((p.timing.passMicros - p.timing.startMicros) /
                                                 plat::kMicrosPerHundredth);
}

// Ends the signal pulse of the expiry once its time is up (also while a question waits).
void endSignalPulseWhenDue(TimingProgram& p) {
  if (p.timing.signalEndsMicros >= 0 && p.timing.passMicros >= p.timing.signalEndsMicros) {
    clearChainBit(kChainSignal);
    p.timing.signalEndsMicros = -1;
  }
}

// The signal line off at once when the run ends within a pulse.
void endSignalPulse(TimingProgram& p) {
  if (p.timing.signalEndsMicros >= 0) clearChainBit(kChainSignal);
  p.timing.signalEndsMicros = -1;
}

// Time of day of the current pass (anchored at the start, never wrapped).
TimeHundredths passTimeOfDay(const TimingProgram& p) { return p.race.startTime + p.timing.runTime; }

// False (with a beep) when the queue is full and the contact is ignored.
bool addContact(TimingProgram& p, TimeHundredths at) {
  if (p.timing.contacts.length >= kMaxQueuedContacts) {
    beep(1);
    return false;
  }
  if (p.events != nullptr) p.events->contactQueued(p, at);
  applyContact(p, at);
  if (!p.timing.questionOpen) writeContactMark(p, p.timing.contacts.length, true);
  return true;
}

void dropNewestContact(TimingProgram& p) {
  ContactQueue& q = p.timing.contacts;
  if (q.length == 0) return;
  beep(1);
  if (p.events != nullptr) p.events->contactDropped(p);
  if (!p.timing.questionOpen) writeContactMark(p, q.length, false);
  applyContactDropped(p);
}

void showExpiry() { writeColouredAt(6, 24, 12, "-- Zeit abgelaufen --            "); }

// Also while a question is open: the lamps change on time, the screen once the box is gone.
void expire(TimingProgram& p) {
  if (p.events != nullptr) p.events->runExpired(p);
  applyExpiry(p);
  setChainBit(kChainRed);
  clearChainBit(kChainYellow);
  clearChainBit(kChainGreen);
  setChainBit(kChainSignal);
  // The pulse ends in a later pass, so the barrier is sampled on meanwhile.
  p.timing.signalEndsMicros = plat::monotonicMicros() + int64_t{kSignalPulseMs} * 1000;
  // The line reaches column 38, where the red lamp stands: the picture is drawn after it.
  if (!p.timing.questionOpen) showExpiry();
  showLamps(p, true, false, false);
}

// The track outputs of the current pass: the end of the signal pulse, green out 30 s into
// the run, the expiry, the remaining time on the display. Also while a question is open.
void updateTrackOutputs(TimingProgram& p) {
  endSignalPulseWhenDue(p);
  announceClock(p);
  if (p.timing.runTime > kGreenLitHundredths && p.timing.greenPending) {
    clearChainBit(kChainGreen);
    p.timing.greenPending = false;
    showLamps(p, false, false, false);  // the picture follows the lamp on the track
  }
  TimeHundredths remaining = p.timing.durationHundredths - p.timing.runTime;
  if (remaining < 0) {
    if (!p.timing.expired) expire(p);
    return;
  }
  int h, m, s, hs;
  splitHundredths(remaining, h, m, s, hs);
  if (p.timing.digitalDisplayOn) showMinutesSeconds(p, m, s);
  showDeviceRemaining(p, h * 60 + m, s);
}

void updateClocks(TimingProgram& p) {
  readPassClock(p);
  endSignalPulseWhenDue(p);
  if (p.timing.runTime == p.timing.shownRunTime) return;
  p.timing.shownRunTime = p.timing.runTime;
  refreshRunningPage(p, p.timing.passMicros);
  // Labels with the values: the countdown's line may have blanked them.
  writeAt(62, 3, "Zeit : " + timeOfDayText(passTimeOfDay(p)));
  writeAt(6, 23, "Fahrzeit       : " + durationText(p.timing.runTime));
  TimeHundredths remaining = p.timing.durationHundredths - p.timing.runTime;
  if (remaining >= 0) writeAt(6, 24, "Noch zu fahren : " + durationText(remaining));
  updateTrackOutputs(p);
}

void sampleLightBarrier(TimingProgram& p) {
  ++p.timing.barrierSamples;
  if (readLightBarrier() == 1) {
    p.timing.armed = true;
  } else if (p.timing.armed) {
    p.timing.armed = false;
    ++p.timing.contactsSeen;
    if (addContact(p, passTimeOfDay(p))) beep(1);
  }
}

// Moves the sampling grid on by one step and tells how long until that point. After a
// long delay the grid is joined again at its next point, with no burst of samples.
int64_t microsToNextSample(TimingProgram& p) {
  int64_t now = plat::monotonicMicros();
  int64_t& next = p.timing.nextSampleMicros;
  next += kSamplePeriodMicros;
  if (next <= now) next += ((now - next) / kSamplePeriodMicros + 1) * kSamplePeriodMicros;
  return next - now;
}

// The pass's one wait: until the next point of the light-barrier sampling grid, or without
// the barrier for a key or a short bound for the clocks. True when a key came. waitForKey
// waits at most the given microseconds for a key.
template <typename WaitForKey>
bool waitForNextPass(TimingProgram& p, WaitForKey waitForKey) {
  if (!p.timing.lightBarrierOn) return waitForKey(plat::frameWaitMicros());
  int64_t wait = microsToNextSample(p);
  if (plat::usingVirtualClock()) return waitForKey(wait);  // moves the virtual clock exactly
  plat::sleepUntilMicros(p.timing.nextSampleMicros);
  return waitForKey(0);  // costs no system call on a terminal while no key came
}

// Counts a lap for every driver of the run whose lap key this is; false when none has it.
bool countLapsOfKey(TimingProgram& p, KeyCode key) {
  bool counted = false;
  int n = p.race.runDriverCount < kMaxDrivers ? p.race.runDriverCount : kMaxDrivers;
  for (int i = 1; i <= n; ++i)
    if (lapKeyMatches(p.keyTable, p.timing.startNumbers[i - 1], key)) {
      countLap(p, i);
      counted = true;
    }
  return counted;
}

bool isRunLapKey(const TimingProgram& p, KeyCode key) {
  int n = p.race.runDriverCount < kMaxDrivers ? p.race.runDriverCount : kMaxDrivers;
  for (int i = 1; i <= n; ++i)
    if (lapKeyMatches(p.keyTable, p.timing.startNumbers[i - 1], key)) return true;
  return false;
}

// A lap key of this run answers a question only where nothing else could: a capital J or N
// whose small letter is a lap key too (the lap is counted first). So a driver's key never
// ends or aborts the run while another key can answer.
bool lapKeyAnswers(const TimingProgram& p, KeyCode code) {
  if (code == 'J' || code == 'N') return isRunLapKey(p, static_cast<KeyCode>(code - 'A' + 'a'));
  return false;
}

// While a question waits for its answer, the run goes on underneath: the light barrier is
// sampled on, so no car that passes meanwhile is lost, the signal pulse of the expiry ends
// on time, and every lap key counts its lap with its own time.
class SamplingKeySource : public plat::KeySource {
 public:
  SamplingKeySource(TimingProgram& p, plat::KeySource* inner) : p_(p), inner_(inner) {}
  plat::KeySource* inner() const { return inner_; }
  bool keyWaiting() override { return inner_->keyWaiting(); }
  bool waitForKey(int64_t timeoutMicros) override { return inner_->waitForKey(timeoutMicros); }
  bool waitForKeyOrFd(int fd, int64_t timeoutMicros) override {
    return inner_->waitForKeyOrFd(fd, timeoutMicros);
  }
  plat::PcKey readKey() override {
    for (;;) {
      plat::PcKey key = sampleUntilKey();
      readPassClock(p_);
      updateTrackOutputs(p_);
      KeyCode code = keyCodeOf(key);
      if (!countLapsOfKey(p_, code) || lapKeyAnswers(p_, code)) return key;
    }
  }

 private:
  // Samples on the grid of the running loop, with the same one wait per pass.
  plat::PcKey sampleUntilKey() {
    for (;;) {
      if (waitForNextPass(
              p_, [this](int64_t micros) { return waitForKeyOrDevice(p_, micros, inner_); }))
        break;
      readPassClock(p_);
      updateTrackOutputs(p_);
      refreshRunningPage(p_, p_.timing.passMicros);
      if (p_.timing.lightBarrierOn) sampleLightBarrier(p_);
      pollDeviceLaps(p_);
    }
    return inner_->readKey();
  }

  TimingProgram& p_;
  plat::KeySource* inner_;
};

// The figures of driver position i on its row: laps, the mark of a lap after expiry, last
// and best lap, speed.
void showDriverValues(const TimingProgram& p, int position) {
  int row = driverRow(position);
  const RunSlot& slot = p.race.slots[position - 1];
  if (row > kLastDriverRow || slot.laps == 0) return;
  writeAt(31, row, realToText(slot.laps, 3, 0));
  if (p.timing.finishMarked[position - 1]) writeColouredAt(35, row, 12, "\x01");
  writeAt(38, row, durationText(slot.lastLap));
  if (slot.bestLap != kNoBestLap) writeAt(52, row, durationText(slot.bestLap));
  writeAt(66, row, speedText(p.timing.speedKmh[position - 1]));
}

void showPlace(const TimingProgram& p, int position) {
  int place = p.timing.places[position - 1];
  if (place > 0 && driverRow(position) <= kLastDriverRow)
    writeAt(75, driverRow(position), realToText(place, 2, 0));
}

// Lower-case j or n a lap key of this run: the box says that only the capitals answer.
constexpr std::string_view kCapitalsOnly = " Antwort mit Umschalt";

template <typename Ask>
bool askWhileSampling(TimingProgram& p, std::string_view question, Ask ask) {
  Text asked(question);
  if (isRunLapKey(p, 'j') || isRunLapKey(p, 'n')) asked += kCapitalsOnly;
  SamplingKeySource sampling(p, plat::currentKeySource());
  plat::setKeySource(&sampling);
  p.timing.questionOpen = true;
  bool answer = ask(asked);
  p.timing.questionOpen = false;
  plat::setKeySource(sampling.inner());
  // The box put back the screen it covered: what changed meanwhile is drawn again.
  if (p.timing.expired) showExpiry();
  drawTrafficLight(p, p.timing.lamps[0], p.timing.lamps[1], p.timing.lamps[2]);
  for (int k = 1; k <= kMaxQueuedContacts; ++k)
    writeContactMark(p, k, k <= p.timing.contacts.length);
  int n = std::min<int>(p.race.runDriverCount, kMaxRankedDrivers);
  for (int i = 1; i <= n; ++i) {
    showDriverValues(p, i);
    showPlace(p, i);
  }
  return answer;
}

enum class KeyOutcome { Continue, Finished, Aborted };

KeyOutcome handleKey(TimingProgram& p, KeyCode key) {
  p.timing.lastKeyPassMicros = p.timing.passMicros;
  bool forgotten = false;
  if (key == kKeyEsc) {
    if (askWhileSampling(p, "Wirklich abbrechen ?", [](const Text& q) {
          return askYesNoColoured(24, 19, 15, 4, "W A R N U N G", q);
        })) {
      showCursor();
      if (p.race.settings.trafficLight == "J") {
        setChainBit(kChainRed);
        clearChainBit(kChainYellow);
        clearChainBit(kChainGreen);
        showDeviceLamps(p, true, false, false);
      }
      return KeyOutcome::Aborted;
    }
  }
  if (key == kKeyEnter && !p.timing.expired) {
    if (askWhileSampling(p, "Lauf beenden ?",
                         [](const Text& q) { return askYesNo(24, 5, "SICHERHEITSABFRAGE", q); })) {
      clearChain();
      setChainBit(kChainRed);
      showDeviceLamps(p, true, false, false);
    } else {
      forgotten = true;
    }
  }
  if (p.timing.lightBarrierOn) {
    if (key == kKeyBackspace) dropNewestContact(p);
    // Two cars through the barrier at once: a second contact with the same time. Before
    // the first contact there is none to copy: refused with a beep.
    if (key == kKeySpace) {
      if (p.timing.contacts.anySeen)
        addContact(p, p.timing.contacts.mostRecent);
      else
        beep(1);
    }
  }
  countLapsOfKey(p, key);
  if (key == kKeyEnter && !forgotten) return KeyOutcome::Finished;
  return KeyOutcome::Continue;
}

// ---- penalties ----

constexpr std::string_view kCorrectionHint = "F3: Runden korrigieren";

// The penalty laps typed at (x, y); F3 opens the correction screen in between.
uint8_t readPenaltyLaps(TimingProgram& p, int x, int y) {
  for (;;) {
    writeSpaces(x, y, 80 - x + 1);
    gotoXY(x, y);
    bool correct = false;
    std::string typed = plat::readLineOrStop(5, kCorrectionScan, correct);
    if (correct) {
      correctTimedRun(p);
      showCursor();
      showHintRow(kCorrectionHint);
      continue;
    }
    long value = -1;
    if (plat::parseNumberLine(typed, value) && value >= 0 && value <= 255) {
      showHintRow(kCorrectionHint);
      return static_cast<uint8_t>(value);
    }
    refuseTypedValue(wholeNumberHint(0, 255));
  }
}

}  // namespace

void enterPenalties(TimingProgram& p) {
  clearWindow();
  showCursor();
  writeColouredAt(35, 3, 15, "Abzugsrunden eingeben");
  writeColouredAt(35, 4, 15, "---------------------");
  // Lap keys typed after the end, before this entry appeared, are no penalties: dropped.
  plat::currentKeySource()->dropTypedAhead();
  showHintRow(kCorrectionHint);
  int row = 11;
  for (int i = 1; i <= p.race.runDriverCount; ++i) {
    if (row > 24) {  // more drivers than rows (row 25 holds the hint): start below the heading
      clearBlock(1, 11, 24, 80);
      row = 11;
    }
    const DriverFields& d = driverAt(p.race, i);
    Text prompt = d[kFieldStartNumber] + ", " + driverName(d) + " : ";
    prompt = Text(std::string_view(prompt).substr(0, 60));
    writeAt(10, row, prompt);
    int x = 10 + static_cast<int>(prompt.size());
    if (p.timing.penaltyKept[i - 1]) {  // typed before the program died: shown, not asked
      writeAt(x, row, std::to_string(p.race.slots[i - 1].penaltyLaps));
      ++row;
      continue;
    }
    uint8_t laps = readPenaltyLaps(p, x, row);
    if (p.events != nullptr) p.events->penaltyEntered(p, i, laps);
    p.race.slots[i - 1].penaltyLaps = laps;
    notePenaltyTyped(p, i, laps);
    ++row;
  }
  showCursor();
}

bool applyContact(TimingProgram& p, TimeHundredths at) {
  ContactQueue& q = p.timing.contacts;
  if (q.length >= kMaxQueuedContacts) return false;
  q.times[q.length++] = at;
  q.mostRecent = at;
  q.anySeen = true;
  return true;
}

void applyContactDropped(TimingProgram& p) {
  if (p.timing.contacts.length > 0) --p.timing.contacts.length;
}

void applyExpiry(TimingProgram& p) {
  p.timing.expired = true;
  p.timing.greenPending = false;
}

namespace {

// The slot's side of a lap: its entry, total, last and best lap, speed.
void recordLap(TimingProgram& p, int position, TimeHundredths runTime, TimeHundredths passage,
               LapEntry entry) {
  RunSlot& slot = p.race.slots[position - 1];
  ++slot.laps;
  slot.lapEntries[slot.laps - 1] = entry;
  slot.totalTime = runTime;
  slot.lastLap = passage - slot.previousPassage;
  slot.previousPassage = passage;

  TimeHundredths sinceStart = passage - p.race.startTime;
  // A lap at the very start instant has no speed yet.
  double speedKmh = 0.0;
  if (sinceStart > 0) speedKmh = averageSpeedKmh(slot.laps, p.timing.trackLengthMetres, sinceStart);
  p.timing.speedKmh[position - 1] = speedKmh;
  // A lap of no length (two keys on one contact, or on a contact and its copy) is kept
  // in the protocol but is no best lap: it could never be beaten.
  if (slot.lastLap > 0 && slot.bestLap > slot.lastLap) slot.bestLap = slot.lastLap;
}

}  // namespace

bool applyLap(TimingProgram& p, int position, TimeHundredths runTime, bool contactTimed) {
  if (position < 1 || position > kMaxRankedDrivers) return false;
  RunSlot& slot = p.race.slots[position - 1];
  ContactQueue& q = p.timing.contacts;
  if (slot.laps >= kMaxLapsPerRun || (contactTimed && q.length == 0)) return false;
  if (p.timing.expired) p.timing.finishMarked[position - 1] = true;
  TimeHundredths passage = p.race.startTime + runTime;
  if (contactTimed) {  // the oldest contact leaves the queue
    passage = q.times[0];
    for (int k = 1; k < q.length; ++k) q.times[k - 1] = q.times[k];
    --q.length;
  }
  // A contact-timed lap keeps the barrier's own time, negated; the ranking goes by the pass.
  recordLap(p, position, runTime, passage, contactTimed ? -(passage - p.race.startTime) : runTime);
  return true;
}

bool applyDeviceLap(TimingProgram& p, int position, TimeHundredths runTime) {
  if (position < 1 || position > kMaxRankedDrivers || runTime <= 0 ||
      p.race.slots[position - 1].laps >= kMaxLapsPerRun)
    return false;
  // After expiry by its stamp, not by the pass that received it.
  if (runTime > p.timing.durationHundredths) p.timing.finishMarked[position - 1] = true;
  recordLap(p, position, runTime, p.race.startTime + runTime, -runTime);
  return true;
}

void countLap(TimingProgram& p, int position) {
  if (position < 1 || position > kMaxRankedDrivers ||
      p.race.slots[position - 1].laps >= kMaxLapsPerRun) {
    beep(1);  // beyond the drivers a run can rank, or the laps a slot holds
    return;
  }
  int queued = p.timing.contacts.length;
  bool contactTimed = p.timing.lightBarrierOn && queued > 0;
  if (p.timing.lightBarrierOn && !contactTimed) beep(1);
  if (p.events != nullptr) p.events->lapCounted(p, position, p.timing.runTime, contactTimed);
  applyLap(p, position, p.timing.runTime, contactTimed);
  if (!p.timing.questionOpen) {
    if (contactTimed) writeContactMark(p, queued, false);
    showDriverValues(p, position);
  }
  rankRunSlots(p);
  noteLapForLivePage(p);
  showDeviceLaps(p, position);
  announceAfterLap(p);
}

void countDeviceLap(TimingProgram& p, int position, TimeHundredths runTime) {
  if (position < 1 || position > kMaxRankedDrivers || runTime <= 0 ||
      p.race.slots[position - 1].laps >= kMaxLapsPerRun)
    return;
  if (p.events != nullptr) p.events->deviceLapCounted(p, position, runTime);
  applyDeviceLap(p, position, runTime);
  if (!p.timing.questionOpen) showDriverValues(p, position);
  rankRunSlots(p);
  noteLapForLivePage(p);
  showDeviceLaps(p, position);
  announceAfterLap(p);
}

void rankRunSlots(TimingProgram& p) {
  int n = std::min<int>(p.race.runDriverCount, kMaxRankedDrivers);
  std::array<int, kMaxRankedDrivers> order{};
  for (int i = 0; i < n; ++i) order[i] = i + 1;
  rankByExchange(
      order.data(), n, [&p](int position) { return int{p.race.slots[position - 1].laps}; },
      [&p](int position) { return p.race.slots[position - 1].totalTime; });
  for (int k = 0; k < n; ++k) {
    int position = order[k];
    p.timing.places[position - 1] = p.race.slots[position - 1].laps > 0 ? k + 1 : 0;
    if (!p.timing.questionOpen) showPlace(p, position);
  }
}

int runTiming(TimingProgram& p) {
  soundEnabled = true;
  hideCursor();
  if (p.race.mode != RaceMode::Free) {
    RunDecode d = decodeRunNumber(p.race, p.race.nextRun);
    p.race.runMinutes =
        wholeNumberOf(d.isFinal ? p.race.settings.finalMinutes : p.race.settings.heatMinutes);
  }
  resetRunSlots(p.race, 0);
  bool barrier = p.timing.lightBarrierOn;
  p.timing = TimingRunState{};
  p.timing.lightBarrierOn = barrier;
  p.timing.durationHundredths = p.race.runMinutes * kHundredthsPerMinute;
  p.timing.digitalDisplayOn = p.race.settings.digitalDisplay == "J";
  p.timing.trackLengthMetres = parseReal(p.race.settings.trackLength);
  takeConversionStatus();
  for (int i = 1; i <= kMaxDrivers; ++i)
    p.timing.startNumbers[i - 1] = wholeNumberOf(driverAt(p.race, i)[kFieldStartNumber]);
  openDeviceCounting(p);

  if (!waitForStart(p)) {
    abortDeviceCounting(p);
    showCursor();
    return 0;
  }
  if (settingIsYes(p.race.settings.digitalDisplay) && !countdown(p)) {
    abortDeviceCounting(p);
    return 0;
  }
  startSequence(p);

  p.timing.startMicros = plat::monotonicMicros();
  startDeviceCounting(p);
  p.timing.nextSampleMicros = p.timing.startMicros;
  p.race.startTime = timeOfDayNow();
  p.race.runDateText = currentDate();
  for (RunSlot& s : p.race.slots) s.previousPassage = p.race.startTime;
  if (p.events != nullptr) p.events->runStarted(p);
  openAnnouncements(p);
  writeColouredAt(53, 24, 14, "Startzeit : " + timeOfDayText(p.race.startTime));
  writeColouredAt(53, 23, 14,
                  "Endzeit   : " + timeOfDayText(p.race.startTime + p.timing.durationHundredths));
  writeInverseAt(1, 1, "Ende mit [RETURN] ");
  writeRunningPage(p);

  if (p.timing.lightBarrierOn) plat::setFineTimerSlack(true);
  for (;;) {
    updateClocks(p);
    if (p.timing.lightBarrierOn) sampleLightBarrier(p);
    pollDeviceLaps(p);
    if (!waitForNextPass(p, [&p](int64_t micros) { return waitForKeyOrDevice(p, micros); }))
      continue;
    updateClocks(p);  // the key's stamp is the time it came
    KeyOutcome outcome = handleKey(p, keyCodeOf(plat::readWaitingPcKey()));
    if (outcome == KeyOutcome::Aborted) {
      abortDeviceCounting(p);
      endSignalPulse(p);
      plat::setFineTimerSlack(false);
      return 0;
    }
    if (outcome == KeyOutcome::Finished) break;
  }
  endSignalPulse(p);
  plat::setFineTimerSlack(false);
  endDeviceCounting(p);  // the passages stamped before the end still count
  if (p.events != nullptr) p.events->runEnded(p);
  enterPenalties(p);
  announceEnd(p);
  return 1;
}
