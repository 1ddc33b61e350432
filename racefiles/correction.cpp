#include "correction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "journal.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files/textfile.h"
#include "platform/runtime.h"

namespace {

void (*g_stepHook)(int) = nullptr;

void step(int n) {
  if (g_stepHook != nullptr) g_stepHook(n);
}

bool validDriver(const RunRecord& r, int driver) {
  return driver >= 1 && driver <= r.driverCount && driver <= kMaxDrivers;
}

std::string noDriver() { return "Kein solcher Fahrer in diesem Lauf"; }
std::string noLap() { return "Keine solche Runde"; }
std::string fullDriver() { return "Fahrer hat schon 100 Runden"; }

void removeAt(RunDriverResult& d, int index) {
  for (int k = index; k + 1 < d.laps; ++k) d.lapEntries[k] = d.lapEntries[k + 1];
  d.lapEntries[d.laps - 1] = 0;
  --d.laps;
}

void insertAt(RunDriverResult& d, int index, LapEntry entry) {
  for (int k = d.laps; k > index; --k) d.lapEntries[k] = d.lapEntries[k - 1];
  d.lapEntries[index] = entry;
  ++d.laps;
}

// Index where a lap of this run time takes its place: after every lap not later than it.
int placeByTime(const RunDriverResult& d, LapEntry entry) {
  int index = 0;
  while (index < d.laps && lapRunTime(d.lapEntries[index]) <= lapRunTime(entry)) ++index;
  return index;
}

std::string hex8(uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

uint32_t fingerprint(std::string_view bytes) { return journalCheck(bytes, 0); }

bool sameResult(const RunDriverResult& a, const RunDriverResult& b) {
  if (a.laps != b.laps || a.penaltyLaps != b.penaltyLaps) return false;
  for (int k = 0; k < a.laps && k < kMaxLapsPerRun; ++k)
    if (a.lapEntries[k] != b.lapEntries[k]) return false;
  return true;
}

// ---- the protocol's lines as the suite's reader takes them --------------------------------

struct RawLine {
  std::size_t begin = 0, end = 0;  // end: past the LF (or the end of the text)
  std::string_view text;           // up to the first CR or LF
};

// A line runs to its LF; its text ends at the first CR; a Ctrl+Z ends the file.
std::vector<RawLine> splitLines(std::string_view bytes) {
  std::vector<RawLine> lines;
  std::size_t pos = 0;
  while (pos < bytes.size() && bytes[pos] != '\x1a') {
    RawLine line;
    line.begin = pos;
    std::size_t textEnd = std::string_view::npos;
    while (pos < bytes.size() && bytes[pos] != '\n' && bytes[pos] != '\x1a') {
      if (bytes[pos] == '\r' && textEnd == std::string_view::npos) textEnd = pos;
      ++pos;
    }
    if (textEnd == std::string_view::npos) textEnd = pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    line.end = pos;
    line.text = bytes.substr(line.begin, textEnd - line.begin);
    lines.push_back(line);
  }
  return lines;
}

int readWholeFile(const std::string& path, std::string& bytes) {
  plat::TextInput in;
  if (int code = plat::openTextInput(in, path)) return code;
  bytes.clear();
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.file)) > 0) bytes.append(buffer, n);
  bool failed = std::ferror(in.file) != 0;
  plat::closeTextInput(in);
  return failed ? plat::kReadError : 0;
}

// The one place a protocol is replaced: the suite's atomic replace of platform/files (a
// temporary file beside it, synced, renamed over it).
int replaceProtocolBytes(const std::string& path, std::string_view bytes) {
  plat::TextOutput out;
  if (int code = plat::beginTextOutput(out, path)) return code;
  plat::writeTextBytes(out, bytes);
  return plat::commitTextOutput(out);
}

void appendLine(std::string& out, std::string_view line) {
  out.append(line);
  out.append("\r\n");
}

// The record's bytes, and the offsets of its parts within them.
std::string render(const RecordedRun& run, const RunRecord& record, RecordedRun* offsets) {
  std::string out(run.recordBytes.substr(0, run.headEnd));
  for (int i = 0; i < record.driverCount && i < kMaxDrivers; ++i) {
    std::size_t begin = out.size();
    const RunDriverResult& d = record.drivers[i];
    if (sameResult(d, run.stored.drivers[i])) {
      out.append(run.recordBytes, run.driverBegin[i], run.driverEnd[i] - run.driverBegin[i]);
    } else {
      appendLine(out, d.identityLine);
      appendLine(out, std::to_string(d.laps));
      appendLine(out, std::to_string(d.penaltyLaps));
      for (int k = 0; k < d.laps; ++k) appendLine(out, std::to_string(d.lapEntries[k]));
      appendLine(out, driverEndLine(i + 1));
    }
    if (offsets != nullptr) {
      offsets->driverBegin[i] = begin;
      offsets->driverEnd[i] = out.size();
    }
  }
  std::size_t tail = out.size();
  out.append(run.recordBytes, run.tailBegin, std::string::npos);
  if (offsets != nullptr) offsets->tailBegin = tail;
  return out;
}

// ---- the correction log ----------------------------------------------------------------------

enum class BatchMark : uint8_t { None, Saved, NotSaved };

struct LogBatch {
  int id = 0;
  int run = 0;
  int count = 0;
  uint32_t before = 0, after = 0;
  std::vector<CorrectionChange> changes;
  BatchMark mark = BatchMark::None;
  bool complete() const { return static_cast<int>(changes.size()) == count; }
};

struct Words {
  std::string_view rest;
  bool word(std::string_view& w) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) return false;
    std::size_t blank = rest.find(' ');
    w = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank);
    return true;
  }
  bool is(std::string_view expected) {
    std::string_view w;
    return word(w) && w == expected;
  }
  bool number(long lo, long hi, long& v) {
    std::string_view w;
    return word(w) && plat::parseNumberLine(w, v) && v >= lo && v <= hi;
  }
  bool hex(uint32_t& v) {
    std::string_view w;
    if (!word(w) || w.size() != 8) return false;
    v = 0;
    for (char c : w) {
      int digit = c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1);
      if (digit < 0) return false;
      v = v * 16 + static_cast<uint32_t>(digit);
    }
    return true;
  }
};

constexpr std::string_view kDeleted = "gelöscht"_cp;
constexpr std::string_view kDamagedLog = "Korrekturprotokoll beschädigt (Zeile "_cp;

// One change line after "Fahrer"; false when malformed.
bool parseChange(Words& w, CorrectionChange& c) {
  long driver = 0, lap = 0, a = 0, b = 0, entry = 0;
  if (!w.number(1, kMaxDrivers, driver)) return false;
  c.driver = static_cast<uint8_t>(driver);
  std::string_view what;
  if (!w.word(what)) return false;
  if (what == "Abzug") {
    if (!w.number(0, 255, a) || !w.is("auf") || !w.number(0, 255, b)) return false;
    c.kind = CorrectionKind::PenaltyChanged;
    c.oldPenalty = static_cast<uint8_t>(a);
    c.newPenalty = static_cast<uint8_t>(b);
  } else if (what == "Runde") {
    std::string_view kind;
    if (!w.number(1, kMaxLapsPerRun, lap) || !w.word(kind) ||
        !w.number(INT32_MIN, INT32_MAX, entry))
      return false;
    c.lap = static_cast<uint8_t>(lap);
    c.entry = static_cast<LapEntry>(entry);
    if (kind == kDeleted) {
      c.kind = CorrectionKind::LapDeleted;
    } else if (kind == "neu") {
      c.kind = CorrectionKind::LapAdded;
    } else if (kind == "verschoben") {
      if (!w.is("zu") || !w.is("Fahrer") || !w.number(1, kMaxDrivers, a) || !w.is("Runde") ||
          !w.number(1, kMaxLapsPerRun, b))
        return false;
      c.kind = CorrectionKind::LapMoved;
      c.toDriver = static_cast<uint8_t>(a);
      c.toLap = static_cast<uint8_t>(b);
    } else {
      return false;
    }
  } else {
    return false;
  }
  return w.is(":");  // the identity line follows, for the reader of the log
}

// The log's batches in order. Only whole lines count: a last line without its LF is the
// remainder of a write that never ended (wholeLength tells where the whole lines end).
std::string parseLog(std::string_view bytes, std::vector<LogBatch>& batches,
                     std::size_t& wholeLength) {
  batches.clear();
  wholeLength = 0;
  std::size_t pos = 0;
  int number = 0;
  while (true) {
    std::size_t lf = bytes.find('\n', pos);
    if (lf == std::string_view::npos) break;
    ++number;
    std::string_view line = bytes.substr(pos, lf - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = lf + 1;
    wholeLength = pos;
    Words w{line};
    std::string_view date, time;
    long run = 0, id = 0;
    std::string bad(kDamagedLog);
    bad += std::to_string(number) + ")";
    if (!w.word(date) || !w.word(time) || !w.is("Lauf") || !w.number(1, kMaxRunNumber, run) ||
        !w.is("Korrektur") || !w.number(1, 999999999, id))
      return bad;
    std::string_view what;
    if (!w.word(what)) return bad;
    if (what == "Beginn") {
      LogBatch b;
      long count = 0;
      if (!w.number(0, kMaxCorrectionsPerSave, count) || !w.hex(b.before) || !w.hex(b.after))
        return bad;
      b.id = static_cast<int>(id);
      b.run = static_cast<int>(run);
      b.count = static_cast<int>(count);
      for (const LogBatch& other : batches)
        if (other.id == b.id) return bad;
      batches.push_back(std::move(b));
      continue;
    }
    LogBatch* batch = nullptr;
    for (LogBatch& b : batches)
      if (b.id == id && b.run == run) batch = &b;
    if (batch == nullptr || batch->mark != BatchMark::None) return bad;
    if (what == "Fahrer") {
      CorrectionChange c;
      if (batch->complete() || !parseChange(w, c)) return bad;
      batch->changes.push_back(c);
    } else if (what == "gespeichert") {
      if (!batch->complete()) return bad;
      batch->mark = BatchMark::Saved;
    } else if (what == "nicht" && w.is("gespeichert")) {
      batch->mark = BatchMark::NotSaved;
    } else {
      return bad;
    }
  }
  return "";
}

std::string stampPrefix(const CorrectionStamp& s, int run, int id) {
  return s.date + " " + s.time + " Lauf " + std::to_string(run) + " Korrektur " +
         std::to_string(id) + " ";
}

std::string changeText(const CorrectionChange& c) {
  std::string k = "Fahrer " + std::to_string(c.driver) + " ";
  switch (c.kind) {
    case CorrectionKind::LapDeleted:
      return k + "Runde " + std::to_string(c.lap) + " " + std::string(kDeleted) + " " +
             std::to_string(c.entry);
    case CorrectionKind::LapAdded:
      return k + "Runde " + std::to_string(c.lap) + " neu " + std::to_string(c.entry);
    case CorrectionKind::LapMoved:
      return k + "Runde " + std::to_string(c.lap) + " verschoben " + std::to_string(c.entry) +
             " zu Fahrer " + std::to_string(c.toDriver) + " Runde " + std::to_string(c.toLap);
    case CorrectionKind::PenaltyChanged:
      return k + "Abzug " + std::to_string(c.oldPenalty) + " auf " + std::to_string(c.newPenalty);
  }
  return k;
}

// The log, opened for appending (created when missing; never through a link).
struct LogFile {
  int fd = -1;
  ~LogFile() {
    if (fd >= 0) close(fd);
  }
};

std::string logWriteFailed() { return "Korrekturprotokoll kann nicht geschrieben werden"; }

// The bytes with one write(), then synced.
bool appendAndSync(LogFile& log, std::string_view bytes, int writeStep, int syncStep) {
  if (writeStep > 0) step(writeStep);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(log.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  if (syncStep > 0) step(syncStep);
  return fsync(log.fd) == 0;
}

}  // namespace

void setCorrectionStepHook(void (*hook)(int step)) { g_stepHook = hook; }

TimeHundredths lapRunTime(LapEntry entry) {
  if (entry == INT32_MIN) return INT32_MAX;
  return entry < 0 ? -entry : entry;
}

TimeHundredths runEndOf(const RunRecord& r, TimeHundredths duration) {
  TimeHundredths end = duration;
  for (int i = 0; i < r.driverCount && i < kMaxDrivers; ++i)
    for (int k = 0; k < r.drivers[i].laps && k < kMaxLapsPerRun; ++k)
      end = std::max(end, lapRunTime(r.drivers[i].lapEntries[k]));
  return end;
}

TimeHundredths runDurationOf(const RunRecord& r, RaceMode mode, const RaceSettings& settings) {
  long minutes = 0;
  if (mode == RaceMode::Free) {
    std::size_t at = r.closingLine.rfind('@');
    if (at == std::string::npos ||
        !plat::parseNumberLine(std::string_view(r.closingLine).substr(at + 1), minutes))
      return 0;
  } else {
    RunDecode d = decodeRunNumber(r.runNumber, wholeNumberOf(settings.groupCount),
                                  wholeNumberOf(settings.heatsPerGroup));
    minutes = wholeNumberOf(d.isFinal ? settings.finalMinutes : settings.heatMinutes);
  }
  if (minutes < 0 || minutes > 24 * 60) return 0;
  return static_cast<TimeHundredths>(minutes * plat::kHundredthsPerMinute);
}

std::string deleteLap(RunRecord& r, int driver, int lap, CorrectionChange& change) {
  if (!validDriver(r, driver)) return noDriver();
  RunDriverResult& d = r.drivers[driver - 1];
  if (lap < 1 || lap > d.laps) return noLap();
  change = CorrectionChange{};
  change.kind = CorrectionKind::LapDeleted;
  change.driver = static_cast<uint8_t>(driver);
  change.lap = static_cast<uint8_t>(lap);
  change.entry = d.lapEntries[lap - 1];
  removeAt(d, lap - 1);
  return "";
}

std::string addLap(RunRecord& r, int driver, int afterLap, TimeHundredths runTime,
                   TimeHundredths runEnd, CorrectionChange& change) {
  if (!validDriver(r, driver)) return noDriver();
  RunDriverResult& d = r.drivers[driver - 1];
  if (afterLap < 0 || afterLap > d.laps) return noLap();
  if (d.laps >= kMaxLapsPerRun) return fullDriver();
  if (runTime <= 0 || runTime > runEnd) return std::string("Zeit außerhalb des Laufs"_cp);
  if (afterLap > 0 && runTime < lapRunTime(d.lapEntries[afterLap - 1]))
    return "Zeit vor der vorigen Runde dieses Fahrers";
  if (afterLap < d.laps && runTime > lapRunTime(d.lapEntries[afterLap]))
    return "Zeit nach der folgenden Runde dieses Fahrers";
  change = CorrectionChange{};
  change.kind = CorrectionKind::LapAdded;
  change.driver = static_cast<uint8_t>(driver);
  change.lap = static_cast<uint8_t>(afterLap + 1);
  change.entry = runTime;
  insertAt(d, afterLap, runTime);
  return "";
}

std::string moveLap(RunRecord& r, int driver, int lap, int toDriver, CorrectionChange& change) {
  if (!validDriver(r, driver) || !validDriver(r, toDriver)) return noDriver();
  if (toDriver == driver) return std::string("Runde gehört schon diesem Fahrer"_cp);
  RunDriverResult& from = r.drivers[driver - 1];
  RunDriverResult& to = r.drivers[toDriver - 1];
  if (lap < 1 || lap > from.laps) return noLap();
  if (to.laps >= kMaxLapsPerRun) return fullDriver();
  change = CorrectionChange{};
  change.kind = CorrectionKind::LapMoved;
  change.driver = static_cast<uint8_t>(driver);
  change.lap = static_cast<uint8_t>(lap);
  change.toDriver = static_cast<uint8_t>(toDriver);
  change.entry = from.lapEntries[lap - 1];
  removeAt(from, lap - 1);
  int index = placeByTime(to, change.entry);
  insertAt(to, index, change.entry);
  change.toLap = static_cast<uint8_t>(index + 1);
  return "";
}

std::string changePenalty(RunRecord& r, int driver, int penaltyLaps, CorrectionChange& change) {
  if (!validDriver(r, driver)) return noDriver();
  if (penaltyLaps < 0 || penaltyLaps > 255) return "Abzugsrunden nur von 0 bis 255";
  RunDriverResult& d = r.drivers[driver - 1];
  change = CorrectionChange{};
  change.kind = CorrectionKind::PenaltyChanged;
  change.driver = static_cast<uint8_t>(driver);
  change.oldPenalty = d.penaltyLaps;
  change.newPenalty = static_cast<uint8_t>(penaltyLaps);
  d.penaltyLaps = change.newPenalty;
  return "";
}

bool undoChange(RunRecord& r, const CorrectionChange& c) {
  if (!validDriver(r, c.driver)) return false;
  RunDriverResult& d = r.drivers[c.driver - 1];
  switch (c.kind) {
    case CorrectionKind::LapDeleted:
      if (c.lap < 1 || c.lap > d.laps + 1 || d.laps >= kMaxLapsPerRun) return false;
      insertAt(d, c.lap - 1, c.entry);
      return true;
    case CorrectionKind::LapAdded:
      if (c.lap < 1 || c.lap > d.laps || d.lapEntries[c.lap - 1] != c.entry) return false;
      removeAt(d, c.lap - 1);
      return true;
    case CorrectionKind::LapMoved: {
      if (!validDriver(r, c.toDriver) || c.toDriver == c.driver) return false;
      RunDriverResult& to = r.drivers[c.toDriver - 1];
      if (c.toLap < 1 || c.toLap > to.laps || to.lapEntries[c.toLap - 1] != c.entry) return false;
      if (c.lap < 1 || c.lap > d.laps + 1 || d.laps >= kMaxLapsPerRun) return false;
      removeAt(to, c.toLap - 1);
      insertAt(d, c.lap - 1, c.entry);
      return true;
    }
    case CorrectionKind::PenaltyChanged:
      if (d.penaltyLaps != c.newPenalty) return false;
      d.penaltyLaps = c.oldPenalty;
      return true;
  }
  return false;
}

int markShortLaps(const RunRecord& r, int driver, TimeHundredths minimum,
                  std::array<bool, kMaxLapsPerRun>& marked) {
  marked.fill(false);
  if (!validDriver(r, driver) || minimum <= 0) return 0;
  const RunDriverResult& d = r.drivers[driver - 1];
  int count = 0;
  TimeHundredths previous = 0;
  for (int k = 0; k < d.laps && k < kMaxLapsPerRun; ++k) {
    TimeHundredths at = lapRunTime(d.lapEntries[k]);
    if (at - previous < minimum) {
      marked[k] = true;
      ++count;
    }
    previous = at;
  }
  return count;
}

void slotFromRecord(const RunDriverResult& d, TimeHundredths startTime, RunSlot& slot) {
  slot = RunSlot{};
  slot.previousPassage = startTime;
  slot.laps = d.laps > kMaxLapsPerRun ? kMaxLapsPerRun : d.laps;
  slot.penaltyLaps = d.penaltyLaps;
  TimeHundredths previous = 0;
  for (int k = 0; k < slot.laps; ++k) {
    slot.lapEntries[k] = d.lapEntries[k];
    TimeHundredths at = lapRunTime(d.lapEntries[k]);
    slot.lastLap = at - previous;
    if (slot.lastLap > 0 && slot.bestLap > slot.lastLap) slot.bestLap = slot.lastLap;
    previous = at;
  }
  slot.totalTime = previous;
  slot.previousPassage = startTime + previous;
}

std::string correctionLogPathOf(const std::string& protocolName) {
  return besideProtocol(protocolName, ".kor");
}

CorrectionStamp correctionStampNow() {
  plat::CalendarDate d = plat::today();
  plat::TimeOfDay t = plat::timeOfDay();
  char date[16], time[16];
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", d.day % 100, d.month % 100, d.year % 10000);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return {date, time};
}

std::string loadRecordedRun(const std::string& path, int runNumber, RecordedRun& run) {
  run = RecordedRun{};
  run.protocolPath = path;
  std::string bytes;
  if (plat::isSpecialFile(path)) return "Protokoll ist keine Datei";
  if (int code = readWholeFile(path, bytes))
    return std::string("Protokoll kann nicht gelesen werden (Fehler "_cp) + std::to_string(code) +
           ")";
  // The suite's reader walks the file: it refuses a damaged one and tells where each record
  // ends (line numbers).
  ProtocolReader reader;
  ProtocolStatus status = openProtocol(reader, path);
  auto header = std::make_unique<ProtocolHeader>();
  if (status == ProtocolStatus::Ok) status = readProtocolHeader(reader, *header);
  auto record = std::make_unique<RunRecord>();
  int firstLine = 0, lastLine = 0, found = 0;
  while (status == ProtocolStatus::Ok) {
    int before = reader.lineNumber;
    status = readRunRecord(reader, *record);
    if (status == ProtocolStatus::Ok && record->runNumber == runNumber) {
      ++found;
      firstLine = before + 1;
      lastLine = reader.lineNumber;
      run.stored = *record;
    }
  }
  closeProtocol(reader);
  if (status != ProtocolStatus::EndOfFile)
    return std::string(protocolStatusMessage(reader, status));
  if (found == 0) return "Lauf " + std::to_string(runNumber) + " steht nicht im Protokoll";
  if (found > 1) return "Lauf " + std::to_string(runNumber) + " steht mehrmals im Protokoll";

  std::vector<RawLine> lines = splitLines(bytes);
  if (static_cast<int>(lines.size()) < lastLine) return "Protokoll hat sich beim Lesen geändert";
  const RawLine* l = lines.data() + (firstLine - 1);
  std::size_t begin = l[0].begin, end = lines[lastLine - 1].end;
  run.mode = header->mode;
  run.settings = header->settings;
  run.before = bytes.substr(0, begin);
  run.recordBytes = bytes.substr(begin, end - begin);
  run.after = bytes.substr(end);
  // Texts whole as the file holds them (the reader keeps 79 characters); numbers as read.
  std::string_view start = l[1].text;
  std::size_t comma = start.find(',');
  constexpr std::size_t kStartPrefix = 20;  // "Startzeit         : "
  run.stored.dateText = std::string(start.substr(kStartPrefix, comma - kStartPrefix));
  int index = 2;
  run.headEnd = l[2].begin - begin;
  for (int i = 0; i < run.stored.driverCount; ++i) {
    RunDriverResult& d = run.stored.drivers[i];
    run.driverBegin[i] = l[index].begin - begin;
    d.identityLine = std::string(l[index].text);
    index += 3 + d.laps + 1;
    run.driverEnd[i] = l[index - 1].end - begin;
  }
  run.tailBegin = l[index].begin - begin;
  if (firstLine - 1 + index + 1 < lastLine) run.stored.closingLine = std::string(l[index + 1].text);
  run.current = run.stored;
  return "";
}

std::string renderRecord(const RecordedRun& run, const RunRecord& record) {
  return render(run, record, nullptr);
}

namespace {

// The log opened for appending: its batches read, the remainder of a write that never ended cut
// off, and every batch left without its mark (the program died during a save) marked by what
// the protocol holds: the record's fingerprint tells whether the replace happened.
struct OpenLog {
  LogFile file;
  std::vector<LogBatch> batches;
  int nextId = 1;
};

std::string openLog(const std::string& protocolPath, const CorrectionStamp& stamp, OpenLog& log) {
  const std::string logPath = correctionLogPathOf(protocolPath);
  log.file.fd = open(logPath.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
  struct stat st {};
  if (log.file.fd < 0 || fstat(log.file.fd, &st) != 0 || !S_ISREG(st.st_mode))
    return logWriteFailed();
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  if (pread(log.file.fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    return logWriteFailed();
  std::size_t whole = 0;
  std::string problem = parseLog(bytes, log.batches, whole);
  if (!problem.empty()) return problem;
  if (whole < bytes.size() && ftruncate(log.file.fd, static_cast<off_t>(whole)) != 0)
    return logWriteFailed();
  std::string marks;
  for (LogBatch& b : log.batches) {
    log.nextId = std::max(log.nextId, b.id + 1);
    if (b.mark != BatchMark::None) continue;
    auto other = std::make_unique<RecordedRun>();
    bool saved = b.complete() && loadRecordedRun(protocolPath, b.run, *other).empty() &&
                 fingerprint(other->recordBytes) == b.after;
    b.mark = saved ? BatchMark::Saved : BatchMark::NotSaved;
    marks +=
        stampPrefix(stamp, b.run, b.id) + (saved ? "gespeichert" : "nicht gespeichert") + "\r\n";
  }
  if (!marks.empty() && !appendAndSync(log.file, marks, 0, 0)) return logWriteFailed();
  return "";
}

// The lines of a batch: its beginning with the fingerprints, then each change with the
// identity line of its driver.
std::string batchText(const std::string& prefix, const RunRecord& stored,
                      const std::vector<CorrectionChange>& changes, uint32_t before,
                      uint32_t after) {
  std::string batch = prefix + "Beginn " + std::to_string(changes.size()) + " " + hex8(before) +
                      " " + hex8(after) + "\r\n";
  for (const CorrectionChange& c : changes)
    batch += prefix + changeText(c) + " : " + stored.drivers[c.driver - 1].identityLine + "\r\n";
  return batch;
}

}  // namespace

bool redoChange(RunRecord& r, const CorrectionChange& c) {
  if (!validDriver(r, c.driver)) return false;
  RunDriverResult& d = r.drivers[c.driver - 1];
  switch (c.kind) {
    case CorrectionKind::LapDeleted:
      if (c.lap < 1 || c.lap > d.laps || d.lapEntries[c.lap - 1] != c.entry) return false;
      removeAt(d, c.lap - 1);
      return true;
    case CorrectionKind::LapAdded:
      if (c.lap < 1 || c.lap > d.laps + 1 || d.laps >= kMaxLapsPerRun) return false;
      insertAt(d, c.lap - 1, c.entry);
      return true;
    case CorrectionKind::LapMoved: {
      if (!validDriver(r, c.toDriver) || c.toDriver == c.driver) return false;
      RunDriverResult& to = r.drivers[c.toDriver - 1];
      if (c.lap < 1 || c.lap > d.laps || d.lapEntries[c.lap - 1] != c.entry) return false;
      if (c.toLap < 1 || c.toLap > to.laps + 1 || to.laps >= kMaxLapsPerRun) return false;
      removeAt(d, c.lap - 1);
      insertAt(to, c.toLap - 1, c.entry);
      return true;
    }
    case CorrectionKind::PenaltyChanged:
      if (d.penaltyLaps != c.oldPenalty) return false;
      d.penaltyLaps = c.newPenalty;
      return true;
  }
  return false;
}

std::string recordText(const RunRecord& r, RaceMode mode) {
  std::string out;
  appendLine(out, driverCountLine(r.driverCount));
  appendLine(out, startTimeLine(r.dateText, r.startTime));
  for (int i = 1; i <= r.driverCount && i <= kMaxDrivers; ++i) {
    const RunDriverResult& d = r.drivers[i - 1];
    int laps = d.laps > kMaxLapsPerRun ? kMaxLapsPerRun : d.laps;
    appendLine(out, d.identityLine);
    appendLine(out, std::to_string(laps));
    appendLine(out, std::to_string(d.penaltyLaps));
    for (int k = 0; k < laps; ++k) appendLine(out, std::to_string(d.lapEntries[k]));
    appendLine(out, driverEndLine(i));
  }
  appendLine(out, runMarker(r.runNumber));
  if (mode != RaceMode::Oefmav) appendLine(out, r.closingLine);
  return out;
}

std::string saveCorrections(RecordedRun& run, const CorrectionStamp& stamp) {
  // The record on disk must still be the one the corrections were made to.
  auto fresh = std::make_unique<RecordedRun>();
  std::string problem = loadRecordedRun(run.protocolPath, run.stored.runNumber, *fresh);
  if (!problem.empty()) return problem;
  if (fresh->recordBytes != run.recordBytes)
    return std::string("Lauf wurde inzwischen im Protokoll geändert"_cp);
  if (static_cast<int>(run.changes.size()) > kMaxCorrectionsPerSave)
    return "Zu viele Korrekturen auf einmal";

  OpenLog log;
  problem = openLog(run.protocolPath, stamp, log);
  if (!problem.empty()) return problem;
  if (run.changes.empty()) return "";

  auto rendered = std::make_unique<RecordedRun>(*fresh);
  std::string newRecord = render(*fresh, run.current, rendered.get());
  std::string prefix = stampPrefix(stamp, run.stored.runNumber, log.nextId);
  std::string batch = batchText(prefix, run.stored, run.changes, fingerprint(fresh->recordBytes),
                                fingerprint(newRecord));
  // A batch half written stays without its mark; the next save marks it "nicht gespeichert".
  if (!appendAndSync(log.file, batch, 1, 2)) return logWriteFailed();
  step(3);
  int code = replaceProtocolBytes(run.protocolPath, fresh->before + newRecord + fresh->after);
  if (code != 0) {
    appendAndSync(log.file, prefix + "nicht gespeichert\r\n", 0, 0);
    return "Protokoll kann nicht geschrieben werden (Fehler " + std::to_string(code) + ")";
  }
  appendAndSync(log.file, prefix + "gespeichert\r\n", 4, 5);
  rendered->recordBytes = newRecord;
  rendered->stored = run.current;
  rendered->current = run.current;
  rendered->changes.clear();
  run = *rendered;
  return "";
}

std::string logNewRunCorrections(const std::string& protocolPath, RaceMode mode,
                                 const RunRecord& corrected,
                                 const std::vector<CorrectionChange>& changes,
                                 const CorrectionStamp& stamp, int& batchId) {
  batchId = 0;
  if (static_cast<int>(changes.size()) > kMaxCorrectionsPerSave)
    return "Zu viele Korrekturen auf einmal";
  auto timed = std::make_unique<RunRecord>(corrected);
  for (auto c = changes.rbegin(); c != changes.rend(); ++c)
    if (!undoChange(*timed, *c)) return "Korrekturen passen nicht zum Lauf";
  OpenLog log;
  std::string problem = openLog(protocolPath, stamp, log);
  if (!problem.empty()) return problem;
  if (changes.empty()) return "";
  std::string prefix = stampPrefix(stamp, corrected.runNumber, log.nextId);
  std::string batch = batchText(prefix, *timed, changes, fingerprint(recordText(*timed, mode)),
                                fingerprint(recordText(corrected, mode)));
  if (!appendAndSync(log.file, batch, 1, 2)) return logWriteFailed();
  batchId = log.nextId;
  return "";
}

std::string markNewRunCorrections(const std::string& protocolPath, int runNumber, int batchId,
                                  bool recorded, const CorrectionStamp& stamp) {
  if (batchId <= 0) return "";
  LogFile log;
  const std::string logPath = correctionLogPathOf(protocolPath);
  log.fd = open(logPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (log.fd < 0) return logWriteFailed();
  std::string mark = stampPrefix(stamp, runNumber, batchId) +
                     (recorded ? "gespeichert" : "nicht gespeichert") + "\r\n";
  return appendAndSync(log, mark, 4, 5) ? "" : logWriteFailed();
}

std::array<bool, kMaxRunNumber + 1> correctedRunsOf(const std::string& protocolPath) {
  std::array<bool, kMaxRunNumber + 1> corrected{};
  std::string bytes;
  if (readWholeFile(correctionLogPathOf(protocolPath), bytes) != 0) return corrected;
  std::vector<LogBatch> batches;
  std::size_t whole = 0;
  if (!parseLog(bytes, batches, whole).empty()) return corrected;
  for (const LogBatch& b : batches) {
    if (b.run < 1 || b.run > kMaxRunNumber || corrected[b.run] || !b.complete()) continue;
    if (b.mark == BatchMark::Saved) {
      corrected[b.run] = true;
    } else if (b.mark == BatchMark::None) {
      auto run = std::make_unique<RecordedRun>();
      corrected[b.run] = loadRecordedRun(protocolPath, b.run, *run).empty() &&
                         fingerprint(run->recordBytes) == b.after;
    }
  }
  return corrected;
}

std::string rebuildOriginalRecord(const RecordedRun& run, const std::string& logPath,
                                  RunRecord& original, std::string& originalBytes) {
  std::string logBytes;
  int code = readWholeFile(logPath, logBytes);
  if (code == plat::kFileNotFound)
    logBytes.clear();
  else if (code != 0)
    return "Korrekturprotokoll kann nicht gelesen werden";
  std::vector<LogBatch> batches;
  std::size_t whole = 0;
  std::string problem = parseLog(logBytes, batches, whole);
  if (!problem.empty()) return problem;

  // The batches of this run that reached the protocol, in order.
  std::vector<const LogBatch*> ofRun;
  for (const LogBatch& b : batches)
    if (b.run == run.stored.runNumber) ofRun.push_back(&b);
  uint32_t now = fingerprint(run.recordBytes);
  std::vector<const LogBatch*> applied;
  for (std::size_t k = 0; k < ofRun.size(); ++k) {
    const LogBatch& b = *ofRun[k];
    bool reached = b.mark == BatchMark::Saved;
    if (b.mark == BatchMark::None && b.complete())
      reached = k + 1 == ofRun.size() ? b.after == now : ofRun[k + 1]->before == b.after;
    if (reached) applied.push_back(&b);
  }
  const std::string misfit = "Korrekturprotokoll passt nicht zum Protokoll";
  for (std::size_t k = 0; k < applied.size(); ++k) {
    uint32_t next = k + 1 < applied.size() ? applied[k + 1]->before : now;
    if (applied[k]->after != next) return misfit;
  }
  original = run.stored;
  for (auto b = applied.rbegin(); b != applied.rend(); ++b)
    for (auto c = (*b)->changes.rbegin(); c != (*b)->changes.rend(); ++c)
      if (!undoChange(original, *c)) return misfit;
  originalBytes = render(run, original, nullptr);
  if (!applied.empty() && fingerprint(originalBytes) != applied.front()->before)
    return std::string("Ursprünglicher Lauf lässt sich nicht genau wiederherstellen"_cp);
  return "";
}
