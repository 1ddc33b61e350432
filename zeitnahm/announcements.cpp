#include "announcements.h"

#include <algorithm>
#include <cstdint>

#include "platform/clock.h"
#include "platform/terminal/keyboard.h"
#include "program.h"
#include "racefiles/spectatorsettings.h"
#include "textui/screen.h"

// Wraps the program's key source: wherever the program looks for a key (the timing loop's
// pass, a question, the penalties, the menus after the run), the speech starts its next
// line once the last is spoken. While nothing is queued or spoken it only passes through.
class SpeechPollingKeys : public plat::KeySource {
 public:
  SpeechPollingKeys(plat::Speech& speech, plat::KeySource* inner)
      : speech_(speech), inner_(inner) {}
  plat::KeySource* inner() const { return inner_; }

  bool keyWaiting() override {
    poll();
    return inner_->keyWaiting();
  }
  bool waitForKey(int64_t timeoutMicros) override {
    poll();
    return inner_->waitForKey(timeoutMicros);
  }
  plat::PcKey readKey() override {
    // Waits in short steps only while a line is pending, so it is started on time.
    while (pending() && !inner_->waitForKey(kStepMicros)) poll();
    return inner_->readKey();
  }

 private:
  static constexpr int64_t kStepMicros = 20000;

  bool pending() const { return speech_.child > 0 || speech_.queued > 0; }
  // At most every few milliseconds: the loop passes some 5,500 times a second.
  void poll() {
    if (!pending()) return;
    int64_t now = plat::monotonicMicros();
    if (now - lastPollMicros_ < kStepMicros / 4) return;
    lastPollMicros_ = now;
    plat::pollSpeech(speech_);
  }

  plat::Speech& speech_;
  plat::KeySource* inner_;
  int64_t lastPollMicros_ = INT64_MIN / 2;
};

AnnouncementState::AnnouncementState() = default;

AnnouncementState::~AnnouncementState() {
  if (keys != nullptr && plat::currentKeySource() == keys.get()) plat::setKeySource(keys->inner());
}

namespace {

Text trimmed(const Text& t) {
  std::string_view v = t;
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  return Text(v);
}

// "Hans Meier": first name before surname, as one speaks of a driver.
Text spokenName(const DriverFields& d) {
  Text first = trimmed(d[kFieldFirstName]), last = trimmed(d[kFieldLastName]);
  if (first.empty()) return last;
  if (last.empty()) return first;
  return first + " " + last;
}

// Row 25 from column 3, as far as the frame's corner.
void sayOnRow25(std::string_view message) { writeColouredAt(3, 25, 12, message.substr(0, 76)); }

void takeSlots(TimingProgram& p) {
  RunPicture& picture = p.announcements.picture;
  for (int i = 1; i <= picture.driverCount; ++i) takeSlot(picture, i, p.race.slots[i - 1]);
  picture.runTime = p.timing.runTime;
}

void speakLines(TimingProgram& p, const Announcements& lines) {
  for (int k = 0; k < lines.count; ++k) plat::speak(p.announcements.speech, lines.lines[k]);
}

// The step from the picture as it stood to the run as it stands now.
Announcements takeStep(TimingProgram& p, bool ended) {
  RunPicture before = p.announcements.picture;
  takeSlots(p);
  p.announcements.picture.ended = ended;
  return decideAnnouncements(before, p.announcements.picture);
}

}  // namespace

void openAnnouncements(TimingProgram& p) {
  AnnouncementState& a = p.announcements;
  SpectatorSettings settings;
  Text problem;
  a.on = false;
  // A line that cannot be read is said rather than taken as "off", so a typing error shows.
  if (!readSpectatorSettings(kSpectatorSettingsName, settings, problem)) {
    sayOnRow25(" " + problem + " ");  // the run goes on unannounced
    return;
  }
  if (!settings.announce) return;
  a.on = true;
  if (!a.speechOpen) {
    plat::openSpeech(a.speech);
    a.speechOpen = true;
    if (a.speech.backend == plat::SpeechBackend::None) {
      a.speech.missingSaid = true;  // said here, at the start, and never again
      sayOnRow25(plat::kSpeechMissingText);
    }
    a.keys = std::make_unique<SpeechPollingKeys>(a.speech, plat::currentKeySource());
    plat::setKeySource(a.keys.get());
  }
  RunPicture& picture = a.picture;
  picture = RunPicture{};
  picture.driverCount = std::min<int>(p.race.runDriverCount, kMaxDrivers);
  for (int i = 1; i <= picture.driverCount; ++i) {
    picture.drivers[i - 1].startNumber = p.timing.startNumbers[i - 1];
    picture.drivers[i - 1].spokenName = spokenName(driverAt(p.race, i));
  }
  picture.runDuration = p.timing.durationHundredths;
  picture.started = true;
  takeSlots(p);
}

void announceAfterLap(TimingProgram& p) {
  if (p.announcements.on) speakLines(p, takeStep(p, false));
}

void announceClock(TimingProgram& p) {
  AnnouncementState& a = p.announcements;
  if (!a.on || a.picture.ended || p.timing.runTime == a.picture.runTime) return;
  // Only the time moves on: the slots are as the last lap left them.
  RunPicture before = a.picture;
  a.picture.runTime = p.timing.runTime;
  speakLines(p, decideAnnouncements(before, a.picture));
}

// Said at once: zeitnahm ends soon after the run, before a later poll would start them.
void announceEnd(TimingProgram& p) {
  AnnouncementState& a = p.announcements;
  if (!a.on) return;
  a.on = false;
  Announcements lines = takeStep(p, true);
  if (lines.count > 0)
    plat::speakNow(a.speech, std::span<const std::string>(lines.lines.data(),
                                                          static_cast<std::size_t>(lines.count)));
}
