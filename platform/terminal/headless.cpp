#include "headless.h"

#include <poll.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/runtime.h"

namespace plat {

std::string screenText(const ScreenImage& image) {
  std::string out;
  for (int y = 1; y <= kScreenRows; ++y) {
    for (int x = 1; x <= kScreenColumns; ++x) {
      uint8_t c = image.charAt(x, y);
      // NUL shows as a blank on the PC screen.
      appendUtf8(out, c == 0 ? U' ' : kCp437ToUnicode[c]);
    }
    out += '\n';
  }
  return out;
}

std::string screenAttributes(const ScreenImage& image) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int y = 1; y <= kScreenRows; ++y) {
    for (int x = 1; x <= kScreenColumns; ++x) {
      uint8_t a = image.attrAt(x, y);
      out += hex[a >> 4];
      out += hex[a & 15];
    }
    out += '\n';
  }
  return out;
}

namespace {

class HeadlessPresenter : public Presenter {
 public:
  explicit HeadlessPresenter(std::string dir) : dir_(std::move(dir)) {}

  void present(const ScreenImage& image, int, int, bool, PresentReason reason) override {
    if (dir_.empty() || reason == PresentReason::Poll) return;
    std::string stem;
    if (reason == PresentReason::Final) {
      stem = dir_ + "/final";
    } else {
      char number[16];
      std::snprintf(number, sizeof number, "%03d", ++count_);
      stem = dir_ + "/" + number;
    }
    writeFile(stem + ".txt", screenText(image));
    writeFile(stem + ".attr", screenAttributes(image));
  }

  bool showsEveryKeyRead() const override { return true; }

 private:
  static void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::string dir_;
  int count_ = 0;
};

struct NamedKey {
  const char* name;
  uint8_t ch;
  uint8_t scan;
};

const NamedKey kNamedKeys[] = {
    {"Enter", 13, 28},     {"Esc", 27, 1},         {"Up", 0, 72},         {"Down", 0, 80},
    {"Left", 0, 75},       {"Right", 0, 77},       {"Home", 0, 71},       {"End", 0, 79},
    {"PgUp", 0, 73},       {"PgDn", 0, 81},        {"Ins", 0, 82},        {"Del", 0, 83},
    {"Backspace", 8, 14},  {"Tab", 9, 15},         {"Space", 32, 57},     {"Shift+Tab", 0, 15},
    {"Ctrl+Left", 0, 115}, {"Ctrl+Right", 0, 116}, {"Ctrl+Home", 0, 119}, {"Ctrl+End", 0, 117},
    {"Ctrl+PgDn", 0, 118}, {"Ctrl+PgUp", 0, 132},
};

bool parseKeyName(const std::string& name, PcKey& key) {
  for (const NamedKey& k : kNamedKeys)
    if (name == k.name) {
      key = {k.ch, k.scan};
      return true;
    }
  struct Prefix {
    const char* prefix;
    int firstScan;
  };
  // F1..F10 and their Shift, Ctrl and Alt forms.
  const Prefix fkeys[] = {{"F", 59}, {"Shift+F", 84}, {"Ctrl+F", 94}, {"Alt+F", 104}};
  for (const Prefix& p : fkeys) {
    std::string pre = p.prefix;
    if (name.size() > pre.size() && name.compare(0, pre.size(), pre) == 0) {
      std::string digits = name.substr(pre.size());
      if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
      if (digits.size() > 2) return false;
      int n = std::stoi(digits);
      if (n < 1 || n > 10) return false;
      key = {0, static_cast<uint8_t>(p.firstScan + n - 1)};
      return true;
    }
  }
  // Alt+A..Alt+Z and Alt+0..Alt+9.
  if (name.size() == 5 && name.compare(0, 4, "Alt+") == 0) {
    char c = name[4];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      key = {0, altKeyScan(static_cast<char32_t>(c))};
      return true;
    }
  }
  return false;
}

// Real monotonic time, also when the program runs on a virtual clock.
int64_t realMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

class ScriptKeySource : public KeySource {
 public:
  ScriptKeySource(std::vector<ScriptKey> keys, int64_t startMicros)
      : keys_(std::move(keys)),
        startMicros_(startMicros),
        startMonotonicMicros_(monotonicMicros()) {}

  bool keyWaiting() override {
    if (available()) return true;
    noteIdlePoll(kMicrosPerHundredth);
    return false;
  }

  bool waitForKey(int64_t timeoutMicros) override {
    if (available()) return true;
    if (next_ < keys_.size() && usingVirtualClock()) {
      int64_t due = keys_[next_].availableAtMicros;
      int64_t now = virtualMicrosSinceStartMidnight();
      if (due <= now + timeoutMicros) {
        setVirtualMicrosSinceStartMidnight(due);
        return true;
      }
    }
    if (!usingVirtualClock()) {
      sleepMicros(timeoutMicros);
      if (available()) return true;
      noteIdlePoll(0);
      return false;
    }
    noteIdlePoll(timeoutMicros);
    return false;
  }

  bool waitForKeyOrFd(int fd, int64_t timeoutMicros) override {
    int64_t real = realMicros();
    // On the virtual clock the time worked since the last such wait counts too, so the
    // clock keeps pace with the device's real one for as long as the program waits on it.
    if (usingVirtualClock() && lastRealWaitEnd_ >= 0 && real > lastRealWaitEnd_)
      advanceVirtualClock(real - lastRealWaitEnd_);
    if (available()) {
      lastRealWaitEnd_ = real;
      return true;
    }
    int64_t wait = std::max<int64_t>(timeoutMicros, 0);
    bool untilKey = false;
    if (usingVirtualClock() && next_ < keys_.size() && keys_[next_].availableAtMicros >= 0) {
      int64_t left = keys_[next_].availableAtMicros - virtualMicrosSinceStartMidnight();
      if (left <= wait) {
        wait = std::max<int64_t>(left, 0);
        untilKey = true;
      }
    }
    pollfd p{fd, POLLIN, 0};
    timespec ts{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000 * 1000)};
    int ready = ppoll(&p, fd >= 0 ? 1 : 0, &ts, nullptr);
    int64_t after = realMicros();
    if (usingVirtualClock()) {
      advanceVirtualClock(after - real);
      if (untilKey && ready == 0)
        setVirtualMicrosSinceStartMidnight(keys_[next_].availableAtMicros);
    }
    lastRealWaitEnd_ = after;
    if (available()) return true;
    // The script ran out: what the device sends in the next five seconds still comes in,
    // then the program ends as on any script that ran out.
    if (next_ >= keys_.size()) {
      if (exhaustedRealMicros_ < 0) exhaustedRealMicros_ = after;
      if (after - exhaustedRealMicros_ > int64_t{5} * 1000000) endExhausted();
    }
    return false;
  }

  // A key without a time is the script's next input whenever the program reads, never one
  // typed ahead: only timed keys already due were typed before now.
  void dropTypedAhead() override {
    while (next_ < keys_.size() && keys_[next_].availableAtMicros >= 0 && available()) ++next_;
  }

  PcKey readKey() override {
    if (next_ >= keys_.size()) endExhausted();
    const ScriptKey& k = keys_[next_];
    if (k.availableAtMicros >= 0) {
      if (usingVirtualClock()) {
        setVirtualMicrosSinceStartMidnight(k.availableAtMicros);
      } else {
        while (!available()) sleepMicros(1000);
      }
    }
    return keys_[next_++].key;
  }

 private:
  // Counted from the start day's midnight, so that keys of the next day fall due in turn.
  int64_t nowMicros() const {
    if (usingVirtualClock()) return virtualMicrosSinceStartMidnight();
    return startMicros_ + monotonicMicros() - startMonotonicMicros_;
  }

  bool available() const {
    if (next_ >= keys_.size()) return false;
    return keys_[next_].availableAtMicros < 0 || keys_[next_].availableAtMicros <= nowMicros();
  }

  // A program that polls on after the script ran out would never end: stop it after an
  // hour of virtual idle polling, or five seconds of real time without the virtual clock
  // (as long as a device's passages still count after the script's end).
  void noteIdlePoll(int64_t micros) {
    if (usingVirtualClock()) advanceVirtualClock(micros);
    if (next_ < keys_.size()) return;
    int64_t now = monotonicMicros();
    if (exhaustedAtMicros_ < 0) exhaustedAtMicros_ = now;
    int64_t limit = usingVirtualClock() ? int64_t{3600} * 1000000 : int64_t{5} * 1000000;
    if (now - exhaustedAtMicros_ > limit) endExhausted();
  }

  [[noreturn]] static void endExhausted() {
    std::fputs("key script exhausted\n", stderr);
    endProgram(124);
  }

  std::vector<ScriptKey> keys_;
  int64_t startMicros_;
  int64_t startMonotonicMicros_;
  std::size_t next_ = 0;
  int64_t exhaustedAtMicros_ = -1;
  int64_t exhaustedRealMicros_ = -1;
  int64_t lastRealWaitEnd_ = -1;  // real time the last waitForKeyOrFd ended
};

// The time of day the script starts at, in microseconds since midnight.
int64_t scriptStartMicros() {
  if (usingVirtualClock()) return virtualMicrosSinceStartMidnight();
  TimeOfDay t = timeOfDay();
  return microsSinceMidnight(t.hour, t.minute, t.second, t.hundredth);
}

}  // namespace

bool parseScriptLine(const std::string& rawLine, std::string& error, std::vector<ScriptKey>& out) {
  std::string line = rawLine;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.pop_back();
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line[start] == '#') return true;
  line = line.substr(start);
  int64_t at = -1;
  if (line[0] == '@') {
    int h, m, s, hs, used = 0;
    if (std::sscanf(line.c_str(), "@%d:%d:%d.%d %n", &h, &m, &s, &hs, &used) != 4 || used == 0) {
      error = "bad time in key script line: " + rawLine;
      return false;
    }
    at = microsSinceMidnight(h, m, s, hs);
    line = line.substr(static_cast<std::size_t>(used));
    if (line.empty()) {
      error = "no key after the time in key script line: " + rawLine;
      return false;
    }
  }
  if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
    std::string text = utf8ToCp437(line.substr(1, line.size() - 2));
    for (char c : text) out.push_back({{static_cast<uint8_t>(c), 0}, at});
    return true;
  }
  if (line.find_first_not_of("0123456789") == std::string::npos) {
    int code = std::stoi(line.substr(0, 4));
    if (code > 255 || line.size() > 3) {
      error = "key code above 255 in key script line: " + rawLine;
      return false;
    }
    out.push_back({{static_cast<uint8_t>(code), 0}, at});
    return true;
  }
  PcKey key;
  if (!parseKeyName(line, key)) {
    error = "unknown key in key script line: " + rawLine;
    return false;
  }
  out.push_back({key, at});
  return true;
}

std::unique_ptr<Presenter> makeHeadlessPresenter(const std::string& dumpDir) {
  return std::make_unique<HeadlessPresenter>(dumpDir);
}

void sequenceTimedKeys(std::vector<ScriptKey>& keys, int64_t startMicros) {
  int64_t previous = startMicros;
  int64_t dayOffset = 0;
  for (ScriptKey& k : keys) {
    if (k.availableAtMicros < 0) continue;
    int64_t at = k.availableAtMicros + dayOffset;
    while (at < previous) {
      at += kMicrosPerDay;
      dayOffset += kMicrosPerDay;
    }
    k.availableAtMicros = previous = at;
  }
}

std::unique_ptr<KeySource> makeScriptKeySource(const std::string& scriptPath, std::string& error) {
  struct stat st {};
  if (stat(scriptPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "\"" + scriptPath + "\" is a folder, not a key script";
    return nullptr;
  }
  std::ifstream in(scriptPath, std::ios::binary);
  if (!in) {
    error = "cannot read key script " + scriptPath;
    return nullptr;
  }
  std::vector<ScriptKey> keys;
  std::string line;
  while (std::getline(in, line))
    if (!parseScriptLine(line, error, keys)) return nullptr;
  if (in.bad()) {
    error = "cannot read key script " + scriptPath;
    return nullptr;
  }
  int64_t start = scriptStartMicros();
  sequenceTimedKeys(keys, start);
  return std::make_unique<ScriptKeySource>(std::move(keys), start);
}

}  // namespace plat
