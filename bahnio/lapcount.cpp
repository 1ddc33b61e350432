// The lap-counter settings file and the device stamps turned into the run's time base.
#include "lapcount.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/files/textfile.h"
#include "platform/runtime.h"
#include "platform/text/filenames.h"

namespace {

bool parseWhole(const std::string& text, long low, long high, long& value) {
  if (text.empty() || text.size() > 6) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  value = v;
  return true;
}

int defaultPosition(int id) { return id >= 1 && id <= kLapPositions ? id : 0; }

}  // namespace

void defaultLapSourceSettings(LapSourceSettings& settings) {
  settings = {};
  for (int id = 0; id < kLaneIds; ++id)
    settings.positionOfId[id] = static_cast<uint8_t>(defaultPosition(id));
}

bool mappingIsDefault(const LapSourceSettings& settings, int id) {
  return settings.positionOfId[id] == defaultPosition(id);
}

std::vector<std::string> lapSourceLines(const LapSourceSettings& settings) {
  std::vector<std::string> lines = {kLapSourceHeader};
  bool none = settings.source.kind == plat::LapSourceKind::None;
  lines.push_back(none ? "keine" : std::string(plat::lapSourceKindWord(settings.source.kind)));
  lines.push_back(none ? "" : settings.source.device);
  lines.push_back(settings.lights ? "J" : "N");
  for (int id = 0; id < kLaneIds; ++id)
    if (!mappingIsDefault(settings, id))
      lines.push_back(std::to_string(id) + "=" + std::to_string(settings.positionOfId[id]));
  return lines;
}

bool parseLapSourceLines(const std::vector<std::string>& lines, LapSourceSettings& settings) {
  if (lines.size() < 4 || lines[0] != kLapSourceHeader) return false;
  LapSourceSettings read;
  defaultLapSourceSettings(read);
  if (lines[1] != "keine") {
    std::string error;
    if (!plat::parseLapSourceChoice(lines[1] + ":" + lines[2], read.source, error)) return false;
  }
  read.lights = !lines[3].empty() && (lines[3][0] == 'J' || lines[3][0] == 'j');
  for (std::size_t i = 4; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    std::size_t eq = line.find('=');
    long id = 0, position = 0;
    if (eq == std::string::npos || !parseWhole(line.substr(0, eq), 0, kLaneIds - 1, id) ||
        !parseWhole(line.substr(eq + 1), 0, kLapPositions, position))
      return false;
    read.positionOfId[id] = static_cast<uint8_t>(position);
  }
  settings = read;
  return true;
}

std::string lapSourceFileName() { return storedName(kLapSourceFileName); }

LapSourceFileState readLapSourceSettings(LapSourceSettings& settings) {
  defaultLapSourceSettings(settings);
  const std::string name = lapSourceFileName();
  if (plat::isSpecialFile(name)) return LapSourceFileState::Invalid;
  if (!fileExists(name)) return LapSourceFileState::Missing;
  plat::TextInput in;
  if (int error = plat::openTextInput(in, name)) plat::runtimeError(error);
  std::vector<std::string> lines;
  std::string line;
  // The mapping has at most 256 lines; a longer file is not one of ours.
  while (lines.size() < 4 + kLaneIds + 1 && plat::readTextLineOrEnd(in, line, 255))
    lines.push_back(line);
  plat::closeTextInput(in);
  return parseLapSourceLines(lines, settings) ? LapSourceFileState::Read
                                              : LapSourceFileState::Invalid;
}

int writeLapSourceSettings(const LapSourceSettings& settings) {
  plat::TextOutput out;
  int error = plat::beginTextOutput(out, lapSourceFileName());
  if (error != 0) return error;
  for (const std::string& line : lapSourceLines(settings)) plat::writeTextLine(out, line);
  return plat::commitTextOutput(out);
}

LapSourceFileState lapSourceSettingsForRun(LapSourceSettings& settings) {
  LapSourceFileState state = readLapSourceSettings(settings);
  plat::LapSourceChoice chosen;
  if (plat::lapSourceFromEnvironment(chosen)) settings.source = chosen;
  return state;
}

// ---- time base ----

uint32_t LapTimeBase::ignored() const {
  uint32_t n = 0;
  for (int v = 1; v < kPassageVerdicts; ++v) n += counts[v];
  return n;
}

void startLapTimeBase(LapTimeBase& base, bool deviceZeroedAtStart) {
  LapTimeBase fresh;
  fresh.counts = base.counts;  // passages ignored before the start stay counted
  fresh.started = true;
  fresh.anchored = deviceZeroedAtStart;
  fresh.anchorMs = 0;
  fresh.lastRunTime.fill(-1);
  base = fresh;
}

void endLapTimeBase(LapTimeBase& base, int32_t endRunTime) {
  base.ended = true;
  base.endRunTime = endRunTime;
}

namespace {

// The device time at run time 0, taken from a stamp that came now: on a whole hundredth of the
// device's clock, so that the laps keep the device's own hundredths apart.
int64_t anchorAt(uint32_t deviceMs, int64_t nowMs) {
  return int64_t{deviceMs} - int64_t{deviceMs} % 10 - nowMs;
}

}  // namespace

PassageVerdict takePassage(LapTimeBase& base, const LapSourceSettings& settings, int drivers,
                           const plat::DevicePassage& passage, int32_t runTimeNow, int& position,
                           int32_t& runTime) {
  auto verdict = [&](PassageVerdict v) {
    ++base.counts[static_cast<int>(v)];
    return v;
  };
  if (!base.started) return verdict(PassageVerdict::BeforeStart);
  int64_t nowMs = int64_t{runTimeNow} * 10;
  // The device's clock: anchored by the first stamp, re-anchored when it restarted.
  if (!base.anchored) {
    base.anchorMs = anchorAt(passage.deviceMs, nowMs);
    base.anchored = true;
  } else if (base.haveLatest && passage.deviceMs + int64_t{kClockRestartMs} < base.latestMs) {
    base.anchorMs = anchorAt(passage.deviceMs, nowMs);
    ++base.reanchors;
  }
  if (!base.haveLatest || passage.deviceMs > base.latestMs ||
      passage.deviceMs + int64_t{kClockRestartMs} < base.latestMs)
    base.latestMs = passage.deviceMs;
  base.haveLatest = true;
  int64_t hundredths = (int64_t{passage.deviceMs} - base.anchorMs);
  hundredths = hundredths >= 0 ? hundredths / 10 : -((-hundredths + 9) / 10);
  if (hundredths > int64_t{runTimeNow} + kClockAheadHundredths) {
    // A clock that was not zeroed (a counter that ignored the start): this stamp is now.
    base.anchorMs = anchorAt(passage.deviceMs, nowMs);
    ++base.reanchors;
    hundredths = runTimeNow;
  }
  // No lap ends at the start instant itself (and its entry, 0, could not be negated).
  if (hundredths <= 0) return verdict(PassageVerdict::BeforeStart);
  if (base.ended && hundredths > base.endRunTime) return verdict(PassageVerdict::AfterEnd);
  int p = passage.id < kLaneIds ? settings.positionOfId[passage.id] : 0;
  if (p < 1 || p > drivers || p > kLapPositions) return verdict(PassageVerdict::NoDriver);
  int32_t t = static_cast<int32_t>(hundredths);
  if (t < base.lastRunTime[p]) return verdict(PassageVerdict::Backwards);
  if (t == base.lastRunTime[p]) return verdict(PassageVerdict::SameHundredth);
  base.lastRunTime[p] = t;
  position = p;
  runTime = t;
  return verdict(PassageVerdict::Counted);
}

std::string lapSourceStatusText(const plat::LapSourceStatus& status, const LapTimeBase& base) {
  std::string text;
  switch (status.state) {
    case plat::LinkState::Lost: text = "Zähler getrennt - Runden mit den Tasten"_cp; break;
    case plat::LinkState::Refused:
      text = "Zähler antwortet nicht - Runden mit den Tasten"_cp;
      break;
    case plat::LinkState::Closed:
    case plat::LinkState::Handshaking: text = "Zähler meldet sich an"_cp; break;
    case plat::LinkState::Ready: break;
  }
  uint32_t frames = status.garbageTotal();
  uint32_t passages = base.ignored();
  if (frames == 0 && passages == 0) return text;
  std::string counts;
  auto add = [&](uint32_t n, std::string_view what) {
    if (n == 0) return;
    counts += std::string(counts.empty() ? "" : ", ") + std::to_string(n) + " " + std::string(what);
  };
  add(frames, "Müll"_cp);
  add(base.counts[static_cast<int>(PassageVerdict::BeforeStart)], "vor Start");
  add(base.counts[static_cast<int>(PassageVerdict::AfterEnd)], "nach Ende");
  add(base.counts[static_cast<int>(PassageVerdict::NoDriver)], "ohne Fahrer");
  add(base.counts[static_cast<int>(PassageVerdict::Backwards)], "rückwärts"_cp);
  add(base.counts[static_cast<int>(PassageVerdict::SameHundredth)], "doppelt");
  constexpr std::string_view kCounter = "Zähler"_cp;
  if (text.empty()) text = kCounter;
  text += " - ignoriert: " + counts;
  return text.substr(0, 78);
}

// ---- the timing run's side ----

bool openLapCounting(LapCounting& counting) {
  counting.fileState = lapSourceSettingsForRun(counting.settings);
  counting.base = LapTimeBase();
  counting.device = plat::openTrackDevice(counting.settings.source, counting.settings.lights,
                                          plat::deviceClockMicros());
  if (!counting.device) return false;
  plat::awaitHandshake(*counting.device);
  return true;
}

plat::LightOutput* lapCountingLights(LapCounting& counting) {
  return counting.device && counting.settings.lights ? counting.device.get() : nullptr;
}

void startLapCounting(LapCounting& counting) {
  if (!counting.device) return;
  counting.device->startRun();
  startLapTimeBase(counting.base, counting.device->deviceZeroedAtStart());
}

int pollLapCounting(LapCounting& counting, int drivers, int32_t runTimeNow, CountedPassage* out,
                    int capacity) {
  if (!counting.device || capacity <= 0) return 0;
  plat::DevicePassage got[plat::kMaxPassagesPerPoll];
  int n = counting.device->poll(plat::deviceClockMicros(), got,
                                std::min(capacity, plat::kMaxPassagesPerPoll));
  int stored = 0;
  for (int i = 0; i < n; ++i) {
    CountedPassage c;
    if (takePassage(counting.base, counting.settings, drivers, got[i], runTimeNow, c.position,
                    c.runTime) == PassageVerdict::Counted)
      out[stored++] = c;
  }
  return stored;
}

int endLapCounting(LapCounting& counting, int drivers, int32_t endRunTime, CountedPassage* out,
                   int capacity) {
  if (!counting.device) return 0;
  endLapTimeBase(counting.base, endRunTime);
  int stored = pollLapCounting(counting, drivers, endRunTime, out, capacity);
  counting.device->stopRun();
  return stored;
}

bool lapCountingStatusChanged(LapCounting& counting, std::string& text) {
  if (!counting.device) return false;
  std::string now = lapSourceStatusText(counting.device->status(), counting.base);
  if (now == counting.shownStatus) return false;
  counting.shownStatus = now;
  text = now;
  return true;
}
