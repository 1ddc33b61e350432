#include "announcements.h"

#include <algorithm>
#include <cstdint>

#include "program.h"
#include "racefiles/audiencesettings.h"
#include "textui/screen.h"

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
  AudienceSettings settings;
  Text problem;
  a.on = false;
  // A line that cannot be read is said rather than taken as "off", so a typing error shows.
  if (!readAudienceSettings(kAudienceSettingsName, settings, problem)) {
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
  // Only the time moves on (the slots are as the last lap left them), so only the last
  // minute's beginning can be news; the picture is copied for that moment alone, not at
  // every pass of the loop.
  if (!lastMinuteBegins(a.picture.runDuration, a.picture.runTime, p.timing.runTime)) {
    a.picture.runTime = p.timing.runTime;
    return;
  }
  RunPicture before = a.picture;
  a.picture.runTime = p.timing.runTime;
  speakLines(p, decideAnnouncements(before, a.picture));
}

// Said next, cutting short older news: zeitnahm ends soon after the run.
void announceEnd(TimingProgram& p) {
  AnnouncementState& a = p.announcements;
  if (!a.on) return;
  a.on = false;
  Announcements lines = takeStep(p, true);
  if (lines.count > 0)
    plat::speakNow(a.speech, std::span<const std::string>(lines.lines.data(),
                                                          static_cast<std::size_t>(lines.count)));
}
