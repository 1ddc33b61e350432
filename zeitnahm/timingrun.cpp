// One timed run: start, countdown, traffic light, the polling loop and the penalty laps.
// Run times come from the monotonic clock anchored at the start, so midnight or a clock
// step during a run cannot spoil lap times. The loop sleeps between light-barrier samples
// instead of spinning, and the screen is presented at most every 20 ms.
#include "timingrun.h"

#include <algorithm>
#include <cstdint>

#include "livepage.h"
#include "platform/clock.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"
#include "racefiles/ranking.h"
#include "racefiles/speed.h"
#include "textui/boxes.h"
#include "textui/helpers.h"
#include "textui/menu.h"
#include "textui/typedvalue.h"

KeyTable keyTable;
TimingRunState timing;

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
// Without the light barrier the loop waits for a key this long at most per pass.
constexpr int64_t kIdleWaitMicros = 2000;
// Countdown and waiting for the start: nothing is sampled, the clock is shown.
constexpr int64_t kSlowWaitMicros = 10000;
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
void sendDigit(int slot, int value) {
  if (timing.lastDigits[slot] == value) return;
  timing.lastDigits[slot] = value;
  showDigit(kDigitPositions[slot], value);
}

void darkenAllDigits() {
  for (int k = 0; k < 4; ++k) {
    showDigit(kDigitPositions[k], kDarkDigit);
    timing.lastDigits[k] = kDarkDigit;
  }
}

// Minutes and seconds on the four digits; a zero in the tens of minutes is dark.
void showMinutesSeconds(int minutes, int seconds) {
  sendDigit(3, seconds % 10);
  sendDigit(2, seconds / 10);
  sendDigit(1, minutes % 10);
  int tens = minutes / 10;
  sendDigit(0, tens == 0 ? kDarkDigit : tens);
}

void setBitIfClear(int position) {
  if (chainImage[position] == 0) setChainBit(position);
}

// ---- phases before the run ----

bool waitForStart() {
  for (;;) {
    writeColouredAt(53, 24, 14, "Startzeit : " + timeOfDayText(timeOfDayNow()));
    if (plat::waitForKey(kSlowWaitMicros)) {
      KeyCode key = readKeyCode();
      return key != kKeyEsc;
    }
  }
}

// The last minutes before the start on the display. False when Escape aborted it.
bool countdown() {
  setChainBit(kChainDisplayEnable);
  darkenAllDigits();
  int32_t preRunMinutes = wholeNumberOf(race.settings.preRunMinutes);
  int64_t targetMicros = plat::monotonicMicros() +
                         int64_t{preRunMinutes} * kHundredthsPerMinute * plat::kMicrosPerHundredth;
  bool aborted = false;
  TimeHundredths shown = -1;
  for (;;) {
    TimeHundredths remaining = static_cast<TimeHundredths>(
        (targetMicros - plat::monotonicMicros()) / plat::kMicrosPerHundredth);
    if (remaining < 0) remaining = 0;
    int h, m, s, hs;
    splitHundredths(remaining, h, m, s, hs);
    if (remaining != shown) {
      writeAt(4, 23, "Zeit bis zum Start : " + formatTime(h, m, s, hs, true, true));
      shown = remaining;
    }
    if (m < 5) setBitIfClear(kChainRed);
    showMinutesSeconds(m, s);
    if (h == 0 && m == 0 && s == 0) break;
    if (plat::waitForKey(kSlowWaitMicros) && readKeyCode() == kKeyEsc) {
      aborted = true;
      break;
    }
  }
  writeSpaces(4, 23, 32);
  if (aborted) {
    showCursor();
    clearChain();
    setChainBit(kChainRed);
    return false;
  }
  return true;
}

void startSequence() {
  darkenAllDigits();
  if (!settingIsYes(race.settings.trafficLight)) return;
  setChainBit(kChainRed);
  setChainBit(kChainYellow);
  drawTrafficLight(true, true, false);
  // Shown for the whole wait; a present moments before would throttle this one away.
  plat::delayMs(plat::kPollPresentIntervalMs);
  plat::presentScreen(plat::PresentReason::Poll);
  plat::delayMs(kRedYellowMs - plat::kPollPresentIntervalMs);
  clearChainBit(kChainRed);
  clearChainBit(kChainYellow);
  setChainBit(kChainGreen);
  setChainBit(kChainSignal);
  plat::delayMs(kSignalPulseMs);
  clearChainBit(kChainSignal);
  drawTrafficLight(false, false, true);
  timing.greenPending = true;
}

// ---- the running phase ----

// Run time and pass clock from the monotonic clock.
void readPassClock() {
  timing.passMicros = plat::monotonicMicros();
  timing.runTime = static_cast<TimeHundredths>((timing.passMicros - timing.startMicros) /
                                               plat::kMicrosPerHundredth);
}

// Ends the signal pulse of the expiry once its time is up (also while a question waits).
void endSignalPulseWhenDue() {
  if (timing.signalEndsMicros >= 0 && timing.passMicros >= timing.signalEndsMicros) {
    clearChainBit(kChainSignal);
    timing.signalEndsMicros = -1;
  }
}

// The signal line off at once when the run ends within a pulse.
void endSignalPulse() {
  if (timing.signalEndsMicros >= 0) clearChainBit(kChainSignal);
  timing.signalEndsMicros = -1;
}

// Time of day of the current pass (anchored at the start, never wrapped).
TimeHundredths passTimeOfDay() { return race.startTime + timing.runTime; }

// False (with a beep) when the queue is full and the contact is ignored.
bool addContact(TimeHundredths at) {
  ContactQueue& q = timing.contacts;
  if (q.length >= kMaxQueuedContacts) {
    beep(1);
    return false;
  }
  q.times[q.length++] = at;
  q.mostRecent = at;
  if (!timing.questionOpen) writeContactMark(q.length, true);
  return true;
}

void dropNewestContact() {
  ContactQueue& q = timing.contacts;
  if (q.length == 0) return;
  beep(1);
  if (!timing.questionOpen) writeContactMark(q.length, false);
  --q.length;
}

// Oldest contact out of the queue.
TimeHundredths takeOldestContact() {
  ContactQueue& q = timing.contacts;
  TimeHundredths t = q.times[0];
  for (int k = 1; k < q.length; ++k) q.times[k - 1] = q.times[k];
  if (!timing.questionOpen) writeContactMark(q.length, false);
  --q.length;
  return t;
}

void showExpiry() {
  writeColouredAt(6, 24, 12, "-- Zeit abgelaufen --            ");
  drawTrafficLight(true, false, false);
}

// Also while a question is open: the lamps change on time, the screen once the box is gone.
void expire() {
  timing.expired = true;
  timing.greenPending = false;
  setChainBit(kChainRed);
  clearChainBit(kChainYellow);
  clearChainBit(kChainGreen);
  setChainBit(kChainSignal);
  // The pulse ends in a later pass, so the barrier is sampled on meanwhile.
  timing.signalEndsMicros = plat::monotonicMicros() + int64_t{kSignalPulseMs} * 1000;
  if (!timing.questionOpen) showExpiry();
}

// The track outputs of the current pass: the end of the signal pulse, green out 30 s into
// the run, the expiry, the remaining time on the display. Also while a question is open.
void updateTrackOutputs() {
  endSignalPulseWhenDue();
  if (timing.runTime > kGreenLitHundredths && timing.greenPending) {
    clearChainBit(kChainGreen);
    timing.greenPending = false;
  }
  TimeHundredths remaining = timing.durationHundredths - timing.runTime;
  if (remaining < 0) {
    if (!timing.expired) expire();
    return;
  }
  if (timing.digitalDisplayOn) {
    int h, m, s, hs;
    splitHundredths(remaining, h, m, s, hs);
    showMinutesSeconds(m, s);
  }
}

void updateClocks() {
  readPassClock();
  endSignalPulseWhenDue();
  if (timing.runTime == timing.shownRunTime) return;
  timing.shownRunTime = timing.runTime;
  refreshRunningPage(timing.passMicros);
  // Labels with the values: the countdown's line may have blanked them.
  writeAt(62, 3, "Zeit : " + timeOfDayText(passTimeOfDay()));
  writeAt(6, 23, "Fahrzeit       : " + durationText(timing.runTime));
  TimeHundredths remaining = timing.durationHundredths - timing.runTime;
  if (remaining >= 0) writeAt(6, 24, "Noch zu fahren : " + durationText(remaining));
  updateTrackOutputs();
}

void sampleLightBarrier() {
  ++timing.barrierSamples;
  if (readLightBarrier() == 1) {
    timing.armed = true;
  } else if (timing.armed) {
    timing.armed = false;
    ++timing.contactsSeen;
    if (addContact(passTimeOfDay())) beep(1);
  }
}

// Moves the sampling grid on by one step and tells how long until that point. After a
// long delay the grid is joined again at its next point, with no burst of samples.
int64_t microsToNextSample() {
  int64_t now = plat::monotonicMicros();
  int64_t& next = timing.nextSampleMicros;
  next += kSamplePeriodMicros;
  if (next <= now) next += ((now - next) / kSamplePeriodMicros + 1) * kSamplePeriodMicros;
  return next - now;
}

// The pass's one wait: until the next point of the light-barrier sampling grid, or without
// the barrier for a key or a short bound for the clocks. True when a key came. waitForKey
// waits at most the given microseconds for a key.
template <typename WaitForKey>
bool waitForNextPass(WaitForKey waitForKey) {
  if (!timing.lightBarrierOn) return waitForKey(kIdleWaitMicros);
  int64_t wait = microsToNextSample();
  if (plat::usingVirtualClock()) return waitForKey(wait);  // moves the virtual clock exactly
  plat::sleepUntilMicros(timing.nextSampleMicros);
  return waitForKey(0);  // costs no system call on a terminal while no key came
}

// Counts a lap for every driver of the run whose lap key this is; false when none has it.
bool countLapsOfKey(KeyCode key) {
  bool counted = false;
  int n = race.runDriverCount < kMaxDrivers ? race.runDriverCount : kMaxDrivers;
  for (int i = 1; i <= n; ++i)
    if (lapKeyMatches(keyTable, timing.startNumbers[i - 1], key)) {
      countLap(i);
      counted = true;
    }
  return counted;
}

bool isRunLapKey(KeyCode key) {
  int n = race.runDriverCount < kMaxDrivers ? race.runDriverCount : kMaxDrivers;
  for (int i = 1; i <= n; ++i)
    if (lapKeyMatches(keyTable, timing.startNumbers[i - 1], key)) return true;
  return false;
}

// A lap key of this run answers a question only where nothing else could: a capital J or N
// whose small letter is a lap key too (the lap is counted first). So a driver's key never
// ends or aborts the run while another key can answer.
bool lapKeyAnswers(KeyCode code) {
  if (code == 'J' || code == 'N') return isRunLapKey(static_cast<KeyCode>(code - 'A' + 'a'));
  return false;
}

// While a question waits for its answer, the run goes on underneath: the light barrier is
// sampled on, so no car that passes meanwhile is lost, the signal pulse of the expiry ends
// on time, and every lap key counts its lap with its own time.
class SamplingKeySource : public plat::KeySource {
 public:
  explicit SamplingKeySource(plat::KeySource* inner) : inner_(inner) {}
  plat::KeySource* inner() const { return inner_; }
  bool keyWaiting() override { return inner_->keyWaiting(); }
  bool waitForKey(int64_t timeoutMicros) override { return inner_->waitForKey(timeoutMicros); }
  plat::PcKey readKey() override {
    for (;;) {
      plat::PcKey key = sampleUntilKey();
      readPassClock();
      updateTrackOutputs();
      KeyCode code = keyCodeOf(key);
      if (!countLapsOfKey(code) || lapKeyAnswers(code)) return key;
    }
  }

 private:
  // Samples on the grid of the running loop, with the same one wait per pass.
  plat::PcKey sampleUntilKey() {
    for (;;) {
      if (waitForNextPass([this](int64_t micros) { return inner_->waitForKey(micros); })) break;
      readPassClock();
      updateTrackOutputs();
      refreshRunningPage(timing.passMicros);
      if (timing.lightBarrierOn) sampleLightBarrier();
    }
    return inner_->readKey();
  }

  plat::KeySource* inner_;
};

// The figures of driver position i on its row: laps, the mark of a lap after expiry, last
// and best lap, speed.
void showDriverValues(int position) {
  int row = driverRow(position);
  const RunSlot& slot = race.slots[position - 1];
  if (row > kLastDriverRow || slot.laps == 0) return;
  writeAt(31, row, realToText(slot.laps, 3, 0));
  if (timing.finishMarked[position - 1]) writeColouredAt(35, row, 12, "\x01");
  writeAt(38, row, durationText(slot.lastLap));
  if (slot.bestLap != kNoBestLap) writeAt(52, row, durationText(slot.bestLap));
  writeAt(66, row, speedText(timing.speedKmh[position - 1]));
}

void showPlace(int position) {
  int place = timing.places[position - 1];
  if (place > 0 && driverRow(position) <= kLastDriverRow)
    writeAt(75, driverRow(position), realToText(place, 2, 0));
}

// Lower-case j or n a lap key of this run: the box says that only the capitals answer.
constexpr std::string_view kCapitalsOnly = " Antwort mit Umschalt";

template <typename Ask>
bool askWhileSampling(std::string_view question, Ask ask) {
  Text asked(question);
  if (isRunLapKey('j') || isRunLapKey('n')) asked += kCapitalsOnly;
  SamplingKeySource sampling(plat::currentKeySource());
  plat::setKeySource(&sampling);
  timing.questionOpen = true;
  bool answer = ask(asked);
  timing.questionOpen = false;
  plat::setKeySource(sampling.inner());
  // The box put back the screen it covered: what changed meanwhile is drawn again.
  if (timing.expired) showExpiry();
  for (int k = 1; k <= kMaxQueuedContacts; ++k) writeContactMark(k, k <= timing.contacts.length);
  int n = std::min<int>(race.runDriverCount, kMaxRankedDrivers);
  for (int i = 1; i <= n; ++i) {
    showDriverValues(i);
    showPlace(i);
  }
  return answer;
}

enum class KeyOutcome { Continue, Finished, Aborted };

KeyOutcome handleKey(KeyCode key) {
  timing.lastKeyPassMicros = timing.passMicros;
  bool forgotten = false;
  if (key == kKeyEsc) {
    if (askWhileSampling("Wirklich abbrechen ?", [](const Text& q) {
          return askYesNoColoured(24, 19, 15, 4, "W A R N U N G", q);
        })) {
      showCursor();
      if (race.settings.trafficLight == "J") {
        setChainBit(kChainRed);
        clearChainBit(kChainYellow);
        clearChainBit(kChainGreen);
      }
      return KeyOutcome::Aborted;
    }
  }
  if (key == kKeyEnter && !timing.expired) {
    if (askWhileSampling("Lauf beenden ?",
                         [](const Text& q) { return askYesNo(24, 5, "SICHERHEITSABFRAGE", q); })) {
      clearChain();
      setChainBit(kChainRed);
    } else {
      forgotten = true;
    }
  }
  if (timing.lightBarrierOn) {
    if (key == kKeyBackspace) dropNewestContact();
    // Two cars through the barrier at once: a second contact with the same time. Before
    // any contact the start time stands in.
    if (key == kKeySpace) addContact(timing.contacts.mostRecent);
  }
  countLapsOfKey(key);
  if (key == kKeyEnter && !forgotten) return KeyOutcome::Finished;
  return KeyOutcome::Continue;
}

// ---- penalties ----

uint8_t readPenaltyLaps(int x, int y) {
  for (;;) {
    writeSpaces(x, y, 80 - x + 1);
    gotoXY(x, y);
    std::string typed = plat::readLine(5);
    long value = -1;
    if (plat::parseNumberLine(typed, value) && value >= 0 && value <= 255) {
      clearHintRow();
      return static_cast<uint8_t>(value);
    }
    refuseTypedValue(wholeNumberHint(0, 255));
  }
}

void enterPenalties() {
  clearWindow();
  showCursor();
  writeColouredAt(35, 3, 15, "Abzugsrunden eingeben");
  writeColouredAt(35, 4, 15, "---------------------");
  int row = 11;
  for (int i = 1; i <= race.runDriverCount; ++i) {
    if (row > 24) {  // more drivers than rows (row 25 holds the hint): start below the heading
      clearBlock(1, 11, 24, 80);
      row = 11;
    }
    const DriverFields& d = driverAt(i);
    Text prompt = d[kFieldStartNumber] + ", " + driverName(d) + " : ";
    prompt = Text(std::string_view(prompt).substr(0, 60));
    writeAt(10, row, prompt);
    race.slots[i - 1].penaltyLaps = readPenaltyLaps(10 + static_cast<int>(prompt.size()), row);
    ++row;
  }
  showCursor();
}

}  // namespace

void countLap(int position) {
  if (position < 1 || position > kMaxRankedDrivers) {
    beep(1);  // beyond the drivers a run can rank
    return;
  }
  RunSlot& slot = race.slots[position - 1];
  if (slot.laps >= kMaxLapsPerRun) {
    beep(1);
    return;
  }
  ++slot.laps;
  if (timing.expired) timing.finishMarked[position - 1] = true;

  TimeHundredths passage;
  bool contactTimed = false;
  if (timing.lightBarrierOn && timing.contacts.length > 0) {
    passage = takeOldestContact();
    contactTimed = true;
  } else {
    if (timing.lightBarrierOn) beep(1);
    passage = passTimeOfDay();
  }
  slot.lapEntries[slot.laps - 1] = contactTimed ? -timing.runTime : timing.runTime;
  slot.totalTime = timing.runTime;
  slot.lastLap = passage - slot.previousPassage;
  slot.previousPassage = passage;

  TimeHundredths sinceStart = passage - race.startTime;
  // A lap at the very start instant has no speed yet.
  double speedKmh = 0.0;
  if (sinceStart > 0) speedKmh = averageSpeedKmh(slot.laps, timing.trackLengthMetres, sinceStart);
  timing.speedKmh[position - 1] = speedKmh;
  // A lap of no length (a contact copied from the start, two keys on one contact) is kept
  // in the protocol but is no best lap: it could never be beaten.
  if (slot.lastLap > 0 && slot.bestLap > slot.lastLap) slot.bestLap = slot.lastLap;
  if (!timing.questionOpen) showDriverValues(position);
  rankRunSlots();
  noteLapForLivePage();
}

void rankRunSlots() {
  int n = std::min<int>(race.runDriverCount, kMaxRankedDrivers);
  std::array<int, kMaxRankedDrivers> order{};
  for (int i = 0; i < n; ++i) order[i] = i + 1;
  rankByExchange(
      order.data(), n, [](int position) { return int{race.slots[position - 1].laps}; },
      [](int position) { return race.slots[position - 1].totalTime; });
  for (int k = 0; k < n; ++k) {
    int position = order[k];
    timing.places[position - 1] = race.slots[position - 1].laps > 0 ? k + 1 : 0;
    if (!timing.questionOpen) showPlace(position);
  }
}

int runTiming() {
  soundEnabled = true;
  hideCursor();
  if (race.mode != RaceMode::Free) {
    RunDecode d = decodeRunNumber(race.nextRun);
    race.runMinutes =
        wholeNumberOf(d.isFinal ? race.settings.finalMinutes : race.settings.heatMinutes);
  }
  resetRunSlots(0);
  bool barrier = timing.lightBarrierOn;
  timing = TimingRunState{};
  timing.lightBarrierOn = barrier;
  timing.durationHundredths = race.runMinutes * kHundredthsPerMinute;
  timing.digitalDisplayOn = race.settings.digitalDisplay == "J";
  timing.trackLengthMetres = parseReal(race.settings.trackLength);
  takeConversionStatus();
  for (int i = 1; i <= kMaxDrivers; ++i)
    timing.startNumbers[i - 1] = wholeNumberOf(driverAt(i)[kFieldStartNumber]);

  if (!waitForStart()) {
    showCursor();
    return 0;
  }
  if (settingIsYes(race.settings.digitalDisplay) && !countdown()) return 0;
  startSequence();

  timing.startMicros = plat::monotonicMicros();
  timing.nextSampleMicros = timing.startMicros;
  race.startTime = timeOfDayNow();
  race.runDateText = currentDate();
  for (RunSlot& s : race.slots) s.previousPassage = race.startTime;
  timing.contacts.mostRecent = race.startTime;
  writeColouredAt(53, 24, 14, "Startzeit : " + timeOfDayText(race.startTime));
  writeColouredAt(53, 23, 14,
                  "Endzeit   : " + timeOfDayText(race.startTime + timing.durationHundredths));
  writeInverseAt(1, 1, "Ende mit [RETURN] ");
  writeRunningPage();

  if (timing.lightBarrierOn) plat::setFineTimerSlack(true);
  for (;;) {
    updateClocks();
    if (timing.lightBarrierOn) sampleLightBarrier();
    if (!waitForNextPass(plat::waitForKey)) continue;
    updateClocks();  // the key's stamp is the time it came
    KeyOutcome outcome = handleKey(readKeyCode());
    if (outcome == KeyOutcome::Aborted) {
      endSignalPulse();
      plat::setFineTimerSlack(false);
      return 0;
    }
    if (outcome == KeyOutcome::Finished) break;
  }
  endSignalPulse();
  plat::setFineTimerSlack(false);
  enterPenalties();
  return 1;
}
