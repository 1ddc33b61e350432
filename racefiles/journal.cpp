#include "journal.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/cp437.h"
#include "platform/files/dosfs.h"
#include "platform/files/textfile.h"
#include "platform/runtime.h"

namespace {

// ---- check of a line --------------------------------------------------------------------

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

// CRC-32 of the bytes, continued from the check before (0 for none), as zip files count it.
uint32_t crc32Of(std::string_view bytes, uint32_t before) {
  uint32_t c = before ^ 0xFFFFFFFFu;
  for (char ch : bytes) c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

constexpr std::size_t kCheckDigits = 8;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// A line built in place, without allocating: used on the timing path.
struct LineBuffer {
  std::array<char, kJournalMaxLine + 16> bytes{};
  std::size_t length = 0;

  void add(std::string_view s) {
    std::size_t room = kJournalMaxLine - kCheckDigits - 3 - length;
    if (s.size() > room) s = s.substr(0, room);
    for (char c : s) bytes[length++] = (c == '\r' || c == '\n') ? ' ' : c;
  }
  void add(char c) { add(std::string_view(&c, 1)); }
  void addNumber(int64_t v) {
    char digits[24];
    int n = 0;
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (v < 0) add('-');
    while (n > 0) add(digits[--n]);
  }
  void field(int64_t v) {
    add(' ');
    addNumber(v);
  }
  void field(std::string_view s) {
    add(' ');
    add(s.size() > kJournalMaxText ? s.substr(0, kJournalMaxText) : s);
  }
  // The blank, the check over everything so far (continued from before) and CR LF.
  uint32_t finish(uint32_t before) {
    uint32_t check = crc32Of(std::string_view(bytes.data(), length), before);
    bytes[length++] = ' ';
    for (int shift = 28; shift >= 0; shift -= 4)
      bytes[length++] = kHexDigits[(check >> shift) & 0xF];
    bytes[length++] = '\r';
    bytes[length++] = '\n';
    return check;
  }
  std::string_view view() const { return {bytes.data(), length}; }
};

// ---- reading ----------------------------------------------------------------------------

bool parseInt(std::string_view s, int64_t lo, int64_t hi, int64_t& value) {
  if (s.empty() || s.size() > 12) return false;
  bool negative = s[0] == '-';
  std::size_t i = negative ? 1 : 0;
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  if (negative) v = -v;
  if (v < lo || v > hi) return false;
  value = v;
  return true;
}

// The fields of a line body, split at blanks; the last text field takes the rest.
struct Fields {
  std::string_view rest;
  // Next blank-separated word; false when there is none.
  bool word(std::string_view& w) {
    if (rest.empty()) return false;
    std::size_t blank = rest.find(' ');
    w = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return !w.empty();
  }
  bool number(int64_t lo, int64_t hi, int64_t& v) {
    std::string_view w;
    return word(w) && parseInt(w, lo, hi, v);
  }
  bool end() const { return rest.empty(); }
};

// The reader's state of the run, to accept only events the timing run could have written.
struct RunCheck {
  bool started = false, expired = false, ended = false, aborted = false, penalties = false;
  std::array<uint8_t, kMaxDrivers> laps{};
  std::array<int32_t, kJournalMaxQueuedContacts> queue{};
  int queued = 0;
};

constexpr int32_t kInt32Min = INT32_MIN;
constexpr int32_t kInt32Max = INT32_MAX;

// One event body after its keyword; false when it is malformed or could not happen here.
bool takeEvent(std::string_view keyword, Fields f, const JournalHeader& h, RunCheck& run,
               JournalContents& c, JournalEvent& e) {
  int64_t a = 0, b = 0, d = 0, g = 0;
  std::string_view w;
  if (run.aborted) return false;
  if (keyword == "START") {
    if (run.started || c.eventCount != 0) return false;
    if (!f.word(w) || w.size() != 10 || !f.number(0, kInt32Max, a) || !f.end()) return false;
    e.kind = JournalEventKind::Start;
    e.value = static_cast<int32_t>(a);
    c.dateText = std::string(w);
    run.started = true;
    return true;
  }
  if (keyword == "ABBRUCH") {
    if (run.ended || !f.end()) return false;
    e.kind = JournalEventKind::Abort;
    run.aborted = true;
    return true;
  }
  if (!run.started) return false;
  if (keyword == "RUNDE") {
    if (run.penalties || !f.number(1, h.driverCount, a) || !f.number(1, kMaxLapsPerRun, b) ||
        !f.word(w) || (w != "K" && w != "S" && w != "G") || !f.number(kInt32Min, kInt32Max, d) ||
        !f.number(kInt32Min, kInt32Max, g))
      return false;
    int64_t total = 0;
    if (!f.number(kInt32Min, kInt32Max, total) || !f.end()) return false;
    if (b != run.laps[a - 1] + 1) return false;
    bool contact = w == "S";
    // A device lap's entry is its negated run time: never zero or positive.
    if (w == "G" && d >= 0) return false;
    if (contact) {
      if (run.queued == 0 || run.queue[0] != g) return false;
      for (int k = 1; k < run.queued; ++k) run.queue[k - 1] = run.queue[k];
      --run.queued;
    }
    run.laps[a - 1] = static_cast<uint8_t>(b);
    e = JournalEvent{
        JournalEventKind::Lap,   static_cast<uint8_t>(a), static_cast<uint8_t>(b),     contact,
        static_cast<int32_t>(d), static_cast<int32_t>(g), static_cast<int32_t>(total), w == "G"};
    return true;
  }
  if (keyword == "KONTAKT") {
    if (run.ended || run.queued >= kJournalMaxQueuedContacts ||
        !f.number(kInt32Min, kInt32Max, a) || !f.word(w) || (w != "S" && w != "L") || !f.end())
      return false;
    run.queue[run.queued++] = static_cast<int32_t>(a);
    e.kind = JournalEventKind::Contact;
    e.value = static_cast<int32_t>(a);
    e.contactTimed = w == "L";
    return true;
  }
  if (keyword == "VERWORFEN") {
    if (run.ended || run.queued == 0 || !f.number(kInt32Min, kInt32Max, a) || !f.end() ||
        run.queue[run.queued - 1] != a)
      return false;
    --run.queued;
    e.kind = JournalEventKind::ContactDropped;
    e.value = static_cast<int32_t>(a);
    return true;
  }
  if (keyword == "ABGELAUFEN" || keyword == "ENDE") {
    bool expiry = keyword == "ABGELAUFEN";
    if (run.ended || (expiry && run.expired) || !f.number(kInt32Min, kInt32Max, a) || !f.end())
      return false;
    (expiry ? run.expired : run.ended) = true;
    e.kind = expiry ? JournalEventKind::Expiry : JournalEventKind::End;
    e.value = static_cast<int32_t>(a);
    return true;
  }
  if (keyword == "ABZUG") {
    if (!run.ended || !f.number(1, h.driverCount, a) || !f.number(0, 255, b) || !f.end())
      return false;
    run.penalties = true;
    e.kind = JournalEventKind::Penalty;
    e.position = static_cast<uint8_t>(a);
    e.value = static_cast<int32_t>(b);
    return true;
  }
  return false;
}

// One header line (1-based index among the header lines); false when it is not the line due.
// slotsDue tells how many SLOT lines are still to come after FAHRER.
bool takeHeaderLine(int index, std::string_view keyword, Fields f, JournalHeader& h) {
  int64_t a = 0, b = 0;
  std::string_view w;
  switch (index) {
    case 2:
      if (keyword != "PROTOKOLL") return false;
      h.protocolName = std::string(f.rest);
      return true;
    case 3:
      if (keyword != "LAUF" || !f.number(1, kMaxRunNumber, a) || !f.number(1, 3, b) || !f.word(w) ||
          w.size() != 1 ||
          (w[0] != kJournalHeat && w[0] != kJournalFinal && w[0] != kJournalFreeRun) || !f.end())
        return false;
      h.runNumber = static_cast<uint8_t>(a);
      h.mode = static_cast<RaceMode>(b);
      h.kind = w[0];
      return true;
    case 4:
      if (keyword != "TITEL") return false;
      h.runTitle = std::string(f.rest);
      return true;
    case 5:
      if (keyword != "MINUTEN" || !f.number(kInt32Min, kInt32Max, a) || !f.end()) return false;
      h.runMinutes = static_cast<int32_t>(a);
      return true;
    case 6:
      if (keyword != "SCHRANKE" || !f.word(w) || (w != "J" && w != "N") || !f.end()) return false;
      h.lightBarrier = w == "J";
      return true;
    case 7:
      if (keyword != "FAHRER" || !f.number(0, kMaxDrivers, a) || !f.end()) return false;
      h.driverCount = static_cast<uint8_t>(a);
      return true;
    default: {
      int slot = index - 7;
      if (keyword != "SLOT" || slot > h.driverCount || !f.number(slot, slot, a)) return false;
      h.identityLines[slot - 1] = std::string(f.rest);
      return true;
    }
  }
}

std::string lineText(int n) { return "Zeile " + std::to_string(n); }

}  // namespace

uint32_t journalCheck(std::string_view body, uint32_t before) { return crc32Of(body, before); }

std::string besideProtocol(const std::string& protocolName, std::string_view extension) {
  std::size_t slash = protocolName.rfind('/');
  std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot =
      start + 1 < protocolName.size() ? protocolName.find('.', start + 1) : std::string::npos;
  std::string base = dot == std::string::npos ? protocolName : protocolName.substr(0, dot);
  return plat::nameAsStored(base + std::string(extension));
}

std::string journalPathOf(const std::string& protocolName) {
  return besideProtocol(protocolName, ".jnl");
}

JournalStatus parseJournal(std::string_view bytes, JournalContents& c, std::string& reason) {
  c.header = JournalHeader{};
  c.dateText.clear();
  c.eventCount = 0;
  c.wholeLines = 0;
  c.wholeBytes = 0;
  c.lastCheck = 0;
  reason.clear();
  RunCheck run;
  uint32_t chain = 0;
  std::size_t pos = 0;
  int headerLines = 7;  // grows by the driver count once line 7 is read
  int number = 0;
  while (pos < bytes.size()) {
    ++number;
    std::size_t lf = bytes.find('\n', pos);
    std::string_view problem;
    std::string_view line;
    if (lf == std::string_view::npos) {
      problem = "unvollständig"_cp;
    } else {
      line = bytes.substr(pos, lf - pos);
      if (line.size() > kJournalMaxLine || line.empty() || line.back() != '\r')
        problem = "beschädigt"_cp;
      else
        line.remove_suffix(1);
    }
    // body " " check
    std::string_view body;
    if (problem.empty()) {
      if (line.size() < kCheckDigits + 2 || line[line.size() - kCheckDigits - 1] != ' ') {
        problem = "beschädigt"_cp;
      } else {
        body = line.substr(0, line.size() - kCheckDigits - 1);
        std::string_view check = line.substr(line.size() - kCheckDigits);
        uint32_t want = crc32Of(body, chain);
        for (int k = 0; k < 8 && problem.empty(); ++k)
          if (check[k] != kHexDigits[(want >> (28 - 4 * k)) & 0xF]) problem = "Prüfsumme falsch"_cp;
        if (problem.empty()) chain = want;
      }
    }
    Fields f{body};
    std::string_view keyword;
    int64_t lineNo = 0;
    if (problem.empty() && (!f.number(number, number, lineNo) || !f.word(keyword)))
      problem = "beschädigt"_cp;

    if (number == 1) {
      int64_t version = 0;
      if (!problem.empty() || keyword != "ZVJOURNAL") {
        reason = "Keine Journaldatei";
        return JournalStatus::NotAJournal;
      }
      if (!f.number(0, 999999, version) || !f.end() || version != kJournalVersion) {
        reason = "Journal einer unbekannten Fassung";
        return JournalStatus::NotAJournal;
      }
    } else if (number <= headerLines) {
      if (problem.empty() && !takeHeaderLine(number, keyword, f, c.header))
        problem = "beschädigt"_cp;
      if (!problem.empty()) {
        reason = "Journal unlesbar: Kopf endet in " + lineText(number) + " (" +
                 std::string(problem) + ")";
        return JournalStatus::Unreadable;
      }
      if (number == 7) headerLines += c.header.driverCount;
    } else {
      if (problem.empty() && c.eventCount >= kJournalMaxEvents) problem = "zu viele Ereignisse";
      JournalEvent e;
      if (problem.empty() && !takeEvent(keyword, f, c.header, run, c, e))
        problem = "passt nicht zum Lauf";
      if (!problem.empty()) {
        reason = "Journal gelesen bis " + lineText(number - 1) + ", " + lineText(number) + " " +
                 std::string(problem);
        return JournalStatus::Cut;
      }
      c.events[c.eventCount++] = e;
    }
    c.wholeLines = number;
    c.lastCheck = chain;
    pos = lf + 1;
    c.wholeBytes = pos;
  }
  if (number == 0) {
    reason = "Journal unlesbar: die Datei ist leer";
    return JournalStatus::Unreadable;
  }
  if (number < headerLines) {
    reason = "Journal unlesbar: Kopf endet in " + lineText(number);
    return JournalStatus::Unreadable;
  }
  return JournalStatus::Ok;
}

JournalStatus readJournalFile(const std::string& path, JournalContents& c, std::string& reason) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  int error = 0;
  if (fd < 0)
    error = plat::dosErrorOf(errno);
  else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    error = plat::kNotARegularFile;
  std::string bytes;
  if (error == 0) {
    std::size_t want = static_cast<std::size_t>(st.st_size) < kJournalMaxBytes
                           ? static_cast<std::size_t>(st.st_size)
                           : kJournalMaxBytes;
    bytes.resize(want);
    std::size_t got = 0;
    while (got < want) {
      ssize_t n = read(fd, bytes.data() + got, want - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = plat::kReadError;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  if (fd >= 0) close(fd);
  if (error != 0) {
    c = JournalContents{};
    reason = "Journal kann nicht gelesen werden (Fehler " + std::to_string(error) + ")";
    return JournalStatus::Unreadable;
  }
  return parseJournal(bytes, c, reason);
}

// ---- writing ----------------------------------------------------------------------------

struct JournalSyncThread {
  int fd = -1;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::atomic<bool> dirty{false};
  std::thread thread;
};

namespace {

constexpr auto kSyncInterval = std::chrono::seconds(1);

// At most once a second, and only when a line was written since the last sync.
void syncLoop(JournalSyncThread* s) {
  std::unique_lock<std::mutex> lock(s->mutex);
  auto next = std::chrono::steady_clock::now() + kSyncInterval;
  while (!s->stop) {
    s->wake.wait_until(lock, next, [s] { return s->stop; });
    if (s->stop) break;
    next = std::chrono::steady_clock::now() + kSyncInterval;
    if (s->dirty.exchange(false)) {
      lock.unlock();
      fdatasync(s->fd);
      lock.lock();
    }
  }
}

// The bytes with one write(); a short write is finished, a failure cuts the half line off
// again and ends the journal's writing.
bool appendBytes(JournalWriter& w, std::string_view bytes) {
  if (w.fd < 0 || w.failed) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(w.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      w.error = n < 0 ? plat::dosErrorOf(errno) : plat::kWriteError;
      if (w.error == 0) w.error = plat::kWriteError;
      w.failed = true;
      if (ftruncate(w.fd, w.wholeLength) != 0) {
        // The half line stays; the reader stops before it.
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  w.wholeLength += static_cast<int64_t>(bytes.size());
  if (w.sync != nullptr) w.sync->dirty.store(true, std::memory_order_relaxed);
  return true;
}

// Starts a line with its number and keyword.
void beginLine(JournalWriter& w, LineBuffer& b, std::string_view keyword) {
  b.addNumber(++w.lineNumber);
  b.add(' ');
  b.add(keyword);
}

bool appendLine(JournalWriter& w, LineBuffer& b) {
  if (w.fd < 0 || w.failed) return false;
  uint32_t check = b.finish(w.chain);
  if (!appendBytes(w, b.view())) return false;
  w.chain = check;
  return true;
}

// The thread takes no signal: each goes to the program's own thread, as before.
void startSync(JournalWriter& w) {
  w.sync = new JournalSyncThread;
  w.sync->fd = w.fd;
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  w.sync->thread = std::thread(syncLoop, w.sync);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void syncDirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

int openJournal(JournalWriter& w, const JournalHeader& h) {
  closeJournal(w);  // a writer still open from an earlier run
  w = JournalWriter{};
  w.path = journalPathOf(h.protocolName);
  w.fd =
      open(w.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (w.fd < 0) {
    int e = errno;
    return e == EEXIST || e == ELOOP ? plat::kAccessDenied
                                     : (e == ENOENT ? plat::kPathNotFound : plat::dosErrorOf(e));
  }
  // The whole header in one write.
  std::string header;
  auto keywordLine = [&](std::string_view keyword, auto fields) {
    LineBuffer b;
    beginLine(w, b, keyword);
    fields(b);
    w.chain = b.finish(w.chain);
    header.append(b.view());
  };
  keywordLine("ZVJOURNAL", [](LineBuffer& b) { b.field(kJournalVersion); });
  keywordLine("PROTOKOLL", [&](LineBuffer& b) { b.field(h.protocolName); });
  keywordLine("LAUF", [&](LineBuffer& b) {
    b.field(h.runNumber);
    b.field(static_cast<int>(h.mode));
    b.add(' ');
    b.add(h.kind);
  });
  keywordLine("TITEL", [&](LineBuffer& b) { b.field(h.runTitle); });
  keywordLine("MINUTEN", [&](LineBuffer& b) { b.field(h.runMinutes); });
  keywordLine("SCHRANKE", [&](LineBuffer& b) { b.field(h.lightBarrier ? "J" : "N"); });
  int n = h.driverCount > kMaxDrivers ? kMaxDrivers : h.driverCount;
  keywordLine("FAHRER", [&](LineBuffer& b) { b.field(n); });
  for (int i = 1; i <= n; ++i)
    keywordLine("SLOT", [&](LineBuffer& b) {
      b.field(i);
      b.field(h.identityLines[i - 1]);
    });
  if (!appendBytes(w, header) || fsync(w.fd) != 0) {
    int error = w.error != 0 ? w.error : plat::kWriteError;
    close(w.fd);
    unlink(w.path.c_str());
    w.fd = -1;
    return error;
  }
  syncDirectoryOf(w.path);
  startSync(w);
  return 0;
}

int reopenJournal(JournalWriter& w, const std::string& path, const JournalContents& c) {
  closeJournal(w);
  w = JournalWriter{};
  w.path = path;
  w.fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (w.fd < 0) return plat::dosErrorOf(errno);
  struct stat st {};
  // Never longer than what was read: a file that shrank is not the one read.
  if (fstat(w.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) < c.wholeBytes ||
      ftruncate(w.fd, static_cast<off_t>(c.wholeBytes)) != 0 || fsync(w.fd) != 0) {
    close(w.fd);
    w.fd = -1;
    return plat::kAccessDenied;
  }
  w.chain = c.lastCheck;
  w.lineNumber = c.wholeLines;
  w.wholeLength = static_cast<int64_t>(c.wholeBytes);
  startSync(w);
  return 0;
}

bool journalStart(JournalWriter& w, std::string_view dateText, TimeHundredths startTime) {
  LineBuffer b;
  beginLine(w, b, "START");
  b.field(dateText);
  b.field(startTime);
  return appendLine(w, b);
}

bool journalLap(JournalWriter& w, int position, int lap, bool contactTimed, LapEntry entry,
                TimeHundredths passage, TimeHundredths totalTime) {
  LineBuffer b;
  beginLine(w, b, "RUNDE");
  b.field(position);
  b.field(lap);
  b.field(contactTimed ? "S" : "K");
  b.field(entry);
  b.field(passage);
  b.field(totalTime);
  return appendLine(w, b);
}

bool journalDeviceLap(JournalWriter& w, int position, int lap, LapEntry entry,
                      TimeHundredths passage, TimeHundredths totalTime) {
  LineBuffer b;
  beginLine(w, b, "RUNDE");
  b.field(position);
  b.field(lap);
  b.field("G");
  b.field(entry);
  b.field(passage);
  b.field(totalTime);
  return appendLine(w, b);
}

bool journalContact(JournalWriter& w, TimeHundredths at, bool copiedWithSpace) {
  LineBuffer b;
  beginLine(w, b, "KONTAKT");
  b.field(at);
  b.field(copiedWithSpace ? "L" : "S");
  return appendLine(w, b);
}

bool journalContactDropped(JournalWriter& w, TimeHundredths at) {
  LineBuffer b;
  beginLine(w, b, "VERWORFEN");
  b.field(at);
  return appendLine(w, b);
}

bool journalExpiry(JournalWriter& w, TimeHundredths runTime) {
  LineBuffer b;
  beginLine(w, b, "ABGELAUFEN");
  b.field(runTime);
  return appendLine(w, b);
}

bool journalEnd(JournalWriter& w, TimeHundredths runTime) {
  LineBuffer b;
  beginLine(w, b, "ENDE");
  b.field(runTime);
  return appendLine(w, b);
}

bool journalPenalty(JournalWriter& w, int position, int penaltyLaps) {
  LineBuffer b;
  beginLine(w, b, "ABZUG");
  b.field(position);
  b.field(penaltyLaps);
  return appendLine(w, b);
}

bool journalAbort(JournalWriter& w) {
  LineBuffer b;
  beginLine(w, b, "ABBRUCH");
  return appendLine(w, b);
}

void closeJournal(JournalWriter& w) {
  if (w.sync != nullptr) {
    {
      std::lock_guard<std::mutex> lock(w.sync->mutex);
      w.sync->stop = true;
    }
    w.sync->wake.notify_all();
    w.sync->thread.join();
    delete w.sync;
    w.sync = nullptr;
  }
  if (w.fd >= 0) {
    fdatasync(w.fd);
    close(w.fd);
  }
  w.fd = -1;
}

int removeJournal(const std::string& journalPath) {
  if (unlink(journalPath.c_str()) == 0 || errno == ENOENT) {
    syncDirectoryOf(journalPath);
    return 0;
  }
  return plat::dosErrorOf(errno);
}

int keepJournalAsRescue(const std::string& protocolName, int runNumber, std::string& rescuePath) {
  std::string journal = journalPathOf(protocolName);
  std::string base = journal.substr(0, journal.size() - 4);  // without ".jnl"
  char extension[8];
  std::snprintf(extension, sizeof extension, ".j%02d", ((runNumber % 100) + 100) % 100);
  for (int attempt = 1; attempt <= 9; ++attempt) {
    std::string candidate = base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + extension;
    struct stat st {};
    if (lstat(candidate.c_str(), &st) == 0) continue;
    // link + unlink: never replaces a file that appeared meanwhile.
    if (link(journal.c_str(), candidate.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return plat::dosErrorOf(errno);
    }
    unlink(journal.c_str());
    syncDirectoryOf(candidate);
    rescuePath = candidate;
    return 0;
  }
  return plat::kAccessDenied;
}

// ---- replay -----------------------------------------------------------------------------

void replayJournal(const JournalContents& c, std::array<RunSlot, kMaxDrivers>& slots,
                   JournalRunState& s) {
  s = JournalRunState{};
  for (RunSlot& slot : slots) slot = RunSlot{};
  int n = c.eventCount < kJournalMaxEvents ? c.eventCount : kJournalMaxEvents;
  for (int k = 0; k < n; ++k) {
    const JournalEvent& e = c.events[k];
    switch (e.kind) {
      case JournalEventKind::Start:
        s.started = true;
        s.dateText = c.dateText;
        s.startTime = e.value;
        s.mostRecentContact = e.value;
        for (RunSlot& slot : slots) slot.previousPassage = e.value;
        break;
      case JournalEventKind::Lap: {
        if (e.position < 1 || e.position > kMaxDrivers) break;
        RunSlot& slot = slots[e.position - 1];
        if (slot.laps >= kMaxLapsPerRun) break;
        if (e.contactTimed && s.contactCount > 0) {
          for (int q = 1; q < s.contactCount; ++q) s.contacts[q - 1] = s.contacts[q];
          --s.contactCount;
        }
        slot.lapEntries[slot.laps++] = e.value;
        slot.totalTime = e.total;
        slot.lastLap = e.passage - slot.previousPassage;
        slot.previousPassage = e.passage;
        // As the timing run: a lap of no length is kept but is no best lap.
        if (slot.lastLap > 0 && slot.bestLap > slot.lastLap) slot.bestLap = slot.lastLap;
        if (e.total > s.lastRunTime) s.lastRunTime = e.total;
        ++s.lapsCounted;
        break;
      }
      case JournalEventKind::Contact:
        if (s.contactCount < kJournalMaxQueuedContacts) s.contacts[s.contactCount++] = e.value;
        s.mostRecentContact = e.value;
        break;
      case JournalEventKind::ContactDropped:
        if (s.contactCount > 0) --s.contactCount;
        break;
      case JournalEventKind::Expiry:
        s.expired = true;
        if (e.value > s.lastRunTime) s.lastRunTime = e.value;
        break;
      case JournalEventKind::End:
        s.ended = true;
        if (e.value > s.lastRunTime) s.lastRunTime = e.value;
        break;
      case JournalEventKind::Penalty:
        if (e.position < 1 || e.position > kMaxDrivers) break;
        slots[e.position - 1].penaltyLaps = static_cast<uint8_t>(e.value);
        if (!s.penaltyTyped[e.position - 1]) ++s.penaltiesTyped;
        s.penaltyTyped[e.position - 1] = true;
        break;
      case JournalEventKind::Abort: s.aborted = true; break;
    }
  }
}

// ---- recovery ---------------------------------------------------------------------------

namespace {

std::string cut79(std::string_view s) { return std::string(s.substr(0, 79)); }

std::string lowerLastComponent(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string s(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

}  // namespace

std::string identityLineOf(const DriverFields& d) {
  return d[kFieldStartNumber] + "," + d[kFieldLastName] + "," + d[kFieldFirstName];
}

bool journalMatchesRecord(const JournalContents& c, const RunRecord& r) {
  const JournalHeader& h = c.header;
  if (c.eventCount == 0 || c.events[0].kind != JournalEventKind::Start) return false;
  if (r.runNumber != h.runNumber || r.driverCount != h.driverCount ||
      r.startTime != c.events[0].value || r.dateText != cut79(c.dateText))
    return false;
  for (int i = 0; i < h.driverCount; ++i)
    if (r.drivers[i].identityLine != cut79(h.identityLines[i])) return false;
  return true;
}

JournalRecovery checkJournalAgainstProtocol(const JournalContents& c,
                                            const std::string& protocolPath, std::string& reason) {
  reason.clear();
  bool started = c.eventCount > 0 && c.events[0].kind == JournalEventKind::Start;
  bool aborted = c.eventCount > 0 && c.events[c.eventCount - 1].kind == JournalEventKind::Abort;
  if (!started || aborted) return JournalRecovery::NothingToRecover;

  ProtocolReader reader;
  ProtocolStatus status = openProtocol(reader, protocolPath);
  auto header = std::make_unique<ProtocolHeader>();
  if (status == ProtocolStatus::Ok) status = readProtocolHeader(reader, *header);
  auto record = std::make_unique<RunRecord>();
  int lastRun = 0;
  bool recorded = false;
  bool numberTaken = false;
  while (status == ProtocolStatus::Ok) {
    status = readRunRecord(reader, *record);
    if (status != ProtocolStatus::Ok) break;
    lastRun = record->runNumber;
    if (record->runNumber == c.header.runNumber) {
      if (journalMatchesRecord(c, *record))
        recorded = true;
      else
        numberTaken = true;
    }
  }
  closeProtocol(reader);
  if (status != ProtocolStatus::EndOfFile) {
    reason = std::string(protocolStatusMessage(reader, status));
    return JournalRecovery::ProtocolUnreadable;
  }
  if (recorded) return JournalRecovery::AlreadyRecorded;
  if (lowerLastComponent(c.header.protocolName) != lowerLastComponent(protocolPath)) {
    reason = std::string("Journal gehört zum Protokoll "_cp) + cut79(c.header.protocolName);
    return JournalRecovery::Foreign;
  }
  if (numberTaken || lastRun + 1 != c.header.runNumber) {
    reason = "Journal von Lauf " + std::to_string(c.header.runNumber) +
             ", das Protokoll erwartet Lauf " + std::to_string(lastRun + 1);
    return JournalRecovery::Foreign;
  }
  return JournalRecovery::Resume;
}

bool matchJournalDrivers(const JournalHeader& h, const std::array<DriverFields, kMaxDrivers>& table,
                         int tableCount, std::array<uint8_t, kMaxDrivers>& tableIndexOfSlot) {
  int count = tableCount < 0 ? 0 : (tableCount > kMaxDrivers ? kMaxDrivers : tableCount);
  std::array<bool, kMaxDrivers> taken{};
  for (int i = 0; i < h.driverCount; ++i) {
    bool found = false;
    for (int t = 0; t < count && !found; ++t)
      if (!taken[t] && identityLineOf(table[t]) == h.identityLines[i]) {
        tableIndexOfSlot[i] = static_cast<uint8_t>(t);
        taken[t] = true;
        found = true;
      }
    if (!found) return false;
  }
  return true;
}
