// The run journal on disk: what the writer leaves and the reader takes back, a journal cut or
// damaged anywhere, the writer killed at any moment or stopped by a full disk, the replay of
// the run and the decision what to do with a journal found beside a protocol.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "racefiles/journal.h"
#include "racewriter.h"
#include "tests/support/zvtest.h"

using namespace zvtest;

namespace {

constexpr int kStart = 3600000;  // 10:00:00.00
// A driver's identity line with letters outside ASCII.
constexpr std::string_view kMueller = "7,Müller,Jürgen"_cp;

JournalHeader sampleHeader(const std::string& protocol) {
  JournalHeader h;
  h.protocolName = protocol;
  h.runNumber = 3;
  h.mode = RaceMode::Group;
  h.kind = kJournalHeat;
  h.runTitle = " 2 Vorlauf, Gruppe A";
  h.runMinutes = 10;
  h.lightBarrier = true;
  h.driverCount = 3;
  h.identityLines[0] = "1,Adam,Anna";
  h.identityLines[1] = "2,Berg,Bert";
  h.identityLines[2] = std::string(kMueller);
  return h;
}

// A run with every kind of event: contact laps, a Space copy taken by a second driver, a
// dropped contact, expiry, end and the penalties. Returns the number of events written.
int writeSampleEvents(JournalWriter& w) {
  int n = 0;
  n += journalStart(w, "01.05.1994", kStart);
  n += journalContact(w, kStart + 103, false);
  n += journalLap(w, 1, 1, true, -103, kStart + 103, 300);
  n += journalLap(w, 2, 1, false, 350, kStart + 350, 350);
  n += journalContact(w, kStart + 500, false);
  n += journalContact(w, kStart + 500, true);
  n += journalLap(w, 1, 2, true, -500, kStart + 500, 520);
  n += journalLap(w, 2, 2, true, -500, kStart + 500, 530);
  n += journalContact(w, kStart + 700, false);
  n += journalContactDropped(w, kStart + 700);
  n += journalExpiry(w, 60001);
  n += journalLap(w, 3, 1, false, 60100, kStart + 60100, 60100);
  n += journalEnd(w, 60200);
  n += journalPenalty(w, 1, 0);
  n += journalPenalty(w, 2, 1);
  n += journalPenalty(w, 3, 0);
  return n;
}
constexpr int kSampleEvents = 16;
constexpr int kSampleHeaderLines = 10;

std::string sampleJournal(const TempDir& dir) {
  JournalWriter w;
  EXPECT_EQ(openJournal(w, sampleHeader(dir.file("rennen.pro"))), 0);
  EXPECT_EQ(writeSampleEvents(w), kSampleEvents);
  closeJournal(w);
  return readFile(dir.file("rennen.jnl"));
}

// A journal of the given line bodies (without their numbers), each with its number and check.
std::string journalOf(const std::vector<std::string>& bodies) {
  std::string out;
  uint32_t chain = 0;
  int number = 0;
  for (const std::string& b : bodies) {
    std::string body = std::to_string(++number) + " " + b;
    chain = journalCheck(body, chain);
    char check[9];
    std::snprintf(check, sizeof check, "%08X", chain);
    out += body + " " + check + "\r\n";
  }
  return out;
}

std::vector<std::string> headerBodies(const std::string& protocol = "rennen.pro", int run = 3,
                                      int drivers = 3) {
  std::vector<std::string> b = {"ZVJOURNAL 1",
                                "PROTOKOLL " + protocol,
                                "LAUF " + std::to_string(run) + " 1 V",
                                "TITEL Lauf",
                                "MINUTEN 10",
                                "SCHRANKE J",
                                "FAHRER " + std::to_string(drivers)};
  const char* const identities[] = {"1,Adam,Anna", "2,Berg,Bert", "3,Cordes,Cleo"};
  for (int i = 1; i <= drivers; ++i)
    b.push_back("SLOT " + std::to_string(i) + " " + identities[(i - 1) % 3]);
  return b;
}

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Parsed {
  JournalStatus status;
  std::unique_ptr<JournalContents> contents = std::make_unique<JournalContents>();
  std::string reason;
};

Parsed parse(std::string_view bytes) {
  Parsed p;
  p.status = parseJournal(bytes, *p.contents, p.reason);
  return p;
}

// Offsets just past each line end.
std::vector<std::size_t> lineEnds(const std::string& bytes) {
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') ends.push_back(i + 1);
  return ends;
}

bool sameEvent(const JournalEvent& a, const JournalEvent& b) {
  return a.kind == b.kind && a.position == b.position && a.lap == b.lap &&
         a.contactTimed == b.contactTimed && a.value == b.value && a.passage == b.passage &&
         a.total == b.total;
}

}  // namespace

TEST(JournalFormat, CheckIsTheCrc32OfZipFilesChainedFromLineToLine) {
  EXPECT_EQ(journalCheck("123456789", 0), 0xCBF43926u);
  // Continuing from a check is the check of the bytes together.
  EXPECT_EQ(journalCheck("6789", journalCheck("12345", 0)), 0xCBF43926u);
}

TEST(JournalFormat, WriterLinesAreNumberedCheckedAndReadBack) {
  TempDir dir;
  std::string bytes = sampleJournal(dir);
  std::vector<std::size_t> ends = lineEnds(bytes);
  ASSERT_EQ(ends.size(), static_cast<std::size_t>(kSampleHeaderLines + kSampleEvents));
  EXPECT_EQ(ends.back(), bytes.size());
  // Spot checks of the documented layout; the whole file is checked by reading it back.
  std::string expectedStart = journalOf(
      plus({"ZVJOURNAL 1", "PROTOKOLL " + dir.file("rennen.pro"), "LAUF 3 1 V",
            "TITEL  2 Vorlauf, Gruppe A", "MINUTEN 10", "SCHRANKE J", "FAHRER 3",
            "SLOT 1 1,Adam,Anna", "SLOT 2 2,Berg,Bert", "SLOT 3 " + std::string(kMueller)},
           {"START 01.05.1994 3600000", "KONTAKT 3600103 S", "RUNDE 1 1 S -103 3600103 300"}));
  EXPECT_EQ(bytes.substr(0, expectedStart.size()), expectedStart);

  auto c = std::make_unique<JournalContents>();
  std::string reason;
  ASSERT_EQ(readJournalFile(dir.file("rennen.jnl"), *c, reason), JournalStatus::Ok) << reason;
  EXPECT_EQ(c->header.protocolName, dir.file("rennen.pro"));
  EXPECT_EQ(c->header.runNumber, 3);
  EXPECT_EQ(c->header.mode, RaceMode::Group);
  EXPECT_EQ(c->header.kind, kJournalHeat);
  EXPECT_EQ(c->header.runTitle, " 2 Vorlauf, Gruppe A");
  EXPECT_EQ(c->header.runMinutes, 10);
  EXPECT_TRUE(c->header.lightBarrier);
  EXPECT_EQ(c->header.identityLines[2], kMueller);
  EXPECT_EQ(c->dateText, "01.05.1994");
  ASSERT_EQ(c->eventCount, kSampleEvents);
  const JournalEvent expected[] = {
      {JournalEventKind::Start, 0, 0, false, kStart, 0, 0},
      {JournalEventKind::Contact, 0, 0, false, kStart + 103, 0, 0},
      {JournalEventKind::Lap, 1, 1, true, -103, kStart + 103, 300},
      {JournalEventKind::Lap, 2, 1, false, 350, kStart + 350, 350},
      {JournalEventKind::Contact, 0, 0, false, kStart + 500, 0, 0},
      {JournalEventKind::Contact, 0, 0, true, kStart + 500, 0, 0},
      {JournalEventKind::Lap, 1, 2, true, -500, kStart + 500, 520},
      {JournalEventKind::Lap, 2, 2, true, -500, kStart + 500, 530},
      {JournalEventKind::Contact, 0, 0, false, kStart + 700, 0, 0},
      {JournalEventKind::ContactDropped, 0, 0, false, kStart + 700, 0, 0},
      {JournalEventKind::Expiry, 0, 0, false, 60001, 0, 0},
      {JournalEventKind::Lap, 3, 1, false, 60100, kStart + 60100, 60100},
      {JournalEventKind::End, 0, 0, false, 60200, 0, 0},
      {JournalEventKind::Penalty, 1, 0, false, 0, 0, 0},
      {JournalEventKind::Penalty, 2, 0, false, 1, 0, 0},
      {JournalEventKind::Penalty, 3, 0, false, 0, 0, 0},
  };
  for (int k = 0; k < kSampleEvents; ++k)
    EXPECT_TRUE(sameEvent(c->events[k], expected[k])) << "event " << k;
}

TEST(JournalFormat, TextsKeepTheirBytesButNoLineBreak) {
  TempDir dir;
  JournalHeader h = sampleHeader(dir.file("rennen.pro"));
  const std::string tail = std::string("2 \x1a*") + "\xE1 Ende";
  h.runTitle = "Lauf\r\n" + tail;
  h.identityLines[0] = std::string(500, 'x');
  JournalWriter w;
  ASSERT_EQ(openJournal(w, h), 0);
  closeJournal(w);
  auto c = std::make_unique<JournalContents>();
  std::string reason;
  ASSERT_EQ(readJournalFile(w.path, *c, reason), JournalStatus::Ok) << reason;
  EXPECT_EQ(c->header.runTitle, "Lauf  " + tail);
  EXPECT_EQ(c->header.identityLines[0], std::string(kJournalMaxText, 'x'));
}

TEST(JournalReader, CutAtEveryByteReadsItsWholeEvents) {
  TempDir dir;
  std::string bytes = sampleJournal(dir);
  std::vector<std::size_t> ends = lineEnds(bytes);
  Parsed whole = parse(bytes);
  ASSERT_EQ(whole.status, JournalStatus::Ok);
  for (std::size_t len = 0; len <= bytes.size(); ++len) {
    Parsed p = parse(std::string_view(bytes).substr(0, len));
    int wholeLines = 0;
    while (wholeLines < static_cast<int>(ends.size()) && ends[wholeLines] <= len) ++wholeLines;
    bool atLineEnd = len == 0 || (wholeLines > 0 && ends[wholeLines - 1] == len);
    SCOPED_TRACE("length " + std::to_string(len));
    if (len > 0 && wholeLines == 0) {
      EXPECT_EQ(p.status, JournalStatus::NotAJournal);
    } else if (wholeLines < kSampleHeaderLines) {
      EXPECT_EQ(p.status, JournalStatus::Unreadable);
    } else {
      EXPECT_EQ(p.status, atLineEnd ? JournalStatus::Ok : JournalStatus::Cut) << p.reason;
      ASSERT_EQ(p.contents->eventCount, wholeLines - kSampleHeaderLines);
      for (int k = 0; k < p.contents->eventCount; ++k)
        EXPECT_TRUE(sameEvent(p.contents->events[k], whole.contents->events[k]));
      EXPECT_EQ(p.contents->wholeBytes, static_cast<std::size_t>(ends[wholeLines - 1]));
    }
  }
}

TEST(JournalReader, ADamagedByteEndsTheReadBeforeItsLine) {
  TempDir dir;
  std::string bytes = sampleJournal(dir);
  std::vector<std::size_t> ends = lineEnds(bytes);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    for (int flip : {0x01, 0x20, 0x80}) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(damaged[at] ^ flip);
      Parsed p = parse(damaged);
      int line = 0;  // 0-based line of the damaged byte
      while (ends[line] <= at) ++line;
      SCOPED_TRACE("byte " + std::to_string(at) + " flip " + std::to_string(flip));
      if (line == 0)
        EXPECT_EQ(p.status, JournalStatus::NotAJournal);
      else if (line < kSampleHeaderLines)
        EXPECT_EQ(p.status, JournalStatus::Unreadable);
      else {
        EXPECT_EQ(p.status, JournalStatus::Cut);
        EXPECT_EQ(p.contents->eventCount, line - kSampleHeaderLines);
      }
    }
  }
}

TEST(JournalReader, TakesOnlyEventsTheTimingRunCouldHaveWritten) {
  const std::string start = "START 01.05.1994 3600000";
  struct Case {
    const char* what;
    std::vector<std::string> events;
    JournalStatus status;
    int eventsRead;
  };
  std::vector<std::string> twentyOne = {start};
  for (int k = 1; k <= 21; ++k) twentyOne.push_back("KONTAKT " + std::to_string(kStart + k) + " S");
  std::vector<std::string> hundredOne = {start};
  for (int k = 1; k <= 101; ++k)
    hundredOne.push_back("RUNDE 1 " + std::to_string(k) + " K " + std::to_string(k) + " " +
                         std::to_string(kStart + k) + " " + std::to_string(k));
  const Case cases[] = {
      {"whole run",
       {start, "RUNDE 1 1 K 100 3600100 100", "ENDE 200", "ABZUG 1 2"},
       JournalStatus::Ok,
       4},
      {"a lap key while the end question is answered",
       {start, "ENDE 200", "RUNDE 2 1 K 200 3600200 200", "ABZUG 2 0"},
       JournalStatus::Ok,
       4},
      {"device lap beside a queued contact, which stays for the next contact lap",
       {start, "KONTAKT 3600090 S", "RUNDE 1 1 G -100 3600100 100", "RUNDE 2 1 S -90 3600090 110"},
       JournalStatus::Ok,
       4},
      {"device lap with a positive entry",
       {start, "RUNDE 1 1 G 100 3600100 100"},
       JournalStatus::Cut,
       1},
      {"lap before the start", {"RUNDE 1 1 K 100 3600100 100"}, JournalStatus::Cut, 0},
      {"second start", {start, start}, JournalStatus::Cut, 1},
      {"lap number skipped", {start, "RUNDE 1 2 K 100 3600100 100"}, JournalStatus::Cut, 1},
      {"driver beyond the run", {start, "RUNDE 4 1 K 100 3600100 100"}, JournalStatus::Cut, 1},
      {"contact lap without a contact",
       {start, "RUNDE 1 1 S -100 3600100 100"},
       JournalStatus::Cut,
       1},
      {"contact lap not at the oldest contact",
       {start, "KONTAKT 3600090 S", "KONTAKT 3600100 S", "RUNDE 1 1 S -100 3600100 100"},
       JournalStatus::Cut,
       3},
      {"dropped contact not the newest",
       {start, "KONTAKT 3600090 S", "VERWORFEN 3600091"},
       JournalStatus::Cut,
       2},
      {"21 contacts queued", twentyOne, JournalStatus::Cut, 21},
      {"101 laps", hundredOne, JournalStatus::Cut, 101},
      {"penalty before the end", {start, "ABZUG 1 0"}, JournalStatus::Cut, 1},
      {"penalty of 256", {start, "ENDE 5", "ABZUG 1 256"}, JournalStatus::Cut, 2},
      {"lap after a penalty",
       {start, "ENDE 5", "ABZUG 1 0", "RUNDE 1 1 K 6 3600006 6"},
       JournalStatus::Cut,
       3},
      {"event after the abort",
       {start, "ABBRUCH", "RUNDE 1 1 K 6 3600006 6"},
       JournalStatus::Cut,
       2},
      {"second expiry", {start, "ABGELAUFEN 60001", "ABGELAUFEN 60002"}, JournalStatus::Cut, 2},
      {"unknown keyword", {start, "RUNDEN 1 1 K 6 3600006 6"}, JournalStatus::Cut, 1},
      {"field missing", {start, "RUNDE 1 1 K 6 3600006"}, JournalStatus::Cut, 1},
      {"field too many", {start, "ENDE 5 6"}, JournalStatus::Cut, 1},
      {"number too large", {start, "ENDE 2147483648"}, JournalStatus::Cut, 1},
      {"aborted before the start", {"ABBRUCH"}, JournalStatus::Ok, 1},
  };
  for (const Case& c : cases) {
    Parsed p = parse(journalOf(plus(headerBodies(), c.events)));
    EXPECT_EQ(p.status, c.status) << c.what << ": " << p.reason;
    EXPECT_EQ(p.contents->eventCount, c.eventsRead) << c.what;
    if (c.status == JournalStatus::Cut) {
      EXPECT_FALSE(p.reason.empty()) << c.what;
    }
  }
}

TEST(JournalReader, RefusesWhatIsNoJournalOrHasNoWholeHeader) {
  std::string good = journalOf(plus(headerBodies(), {"START 01.05.1994 3600000"}));
  std::string bareLf = good;
  bareLf.erase(bareLf.find("\r\n"), 1);
  // A line numbered wrong but checked right.
  std::vector<std::string> renumbered = headerBodies();
  std::string skipped = journalOf(renumbered);
  {
    std::string body = "12 START 01.05.1994 3600000";
    uint32_t chain = 0;
    for (std::size_t k = 0; k < renumbered.size(); ++k)
      chain = journalCheck(std::to_string(k + 1) + " " + renumbered[k], chain);
    char check[9];
    std::snprintf(check, sizeof check, "%08X", journalCheck(body, chain));
    skipped += body + " " + check + "\r\n";
  }
  std::vector<std::string> twoSlots = headerBodies("rennen.pro", 3, 2);
  twoSlots[6] = "FAHRER 3";
  struct Case {
    const char* what;
    std::string bytes;
    JournalStatus status;
  };
  const Case cases[] = {
      {"empty", "", JournalStatus::Unreadable},
      {"a protocol", "PROTOKOLL2_94\r\n2\r\n", JournalStatus::NotAJournal},
      {"version 2", journalOf({"ZVJOURNAL 2"}), JournalStatus::NotAJournal},
      {"first line ends in LF alone", bareLf, JournalStatus::NotAJournal},
      {"header cut", journalOf({"ZVJOURNAL 1", "PROTOKOLL rennen.pro"}), JournalStatus::Unreadable},
      {"fewer slots than drivers", journalOf(plus(twoSlots, {"START 01.05.1994 3600000"})),
       JournalStatus::Unreadable},
      {"run number 0", journalOf(plus({"ZVJOURNAL 1", "PROTOKOLL r.pro", "LAUF 0 1 V"}, {})),
       JournalStatus::Unreadable},
      {"line number skipped", skipped, JournalStatus::Cut},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.bytes);
    EXPECT_EQ(p.status, c.status) << c.what << ": " << p.reason;
    EXPECT_FALSE(p.reason.empty()) << c.what;
  }
}

TEST(JournalFiles, NamesBesideTheProtocolAndTheRescueName) {
  TempDir dir;
  struct Case {
    std::string protocol, journal;
  };
  const Case cases[] = {
      {"rennen.pro", "rennen.jnl"},
      {"RENNEN.PRO", "RENNEN.jnl"},
      {"rennen.Pro", "rennen.jnl"},
      {"rennen", "rennen.jnl"},
      {"lauf.1/rennen.pro", "lauf.1/rennen.jnl"},
      {".pro", ".pro.jnl"},
  };
  for (const Case& c : cases) EXPECT_EQ(journalPathOf(c.protocol), c.journal) << c.protocol;
  // A journal the folder holds in other letters is found as it is stored.
  writeFile(dir.file("GROSS.JNL"), "x");
  EXPECT_EQ(journalPathOf(dir.file("gross.pro")), dir.file("GROSS.JNL"));

  std::string bytes = sampleJournal(dir);
  std::string rescue;
  ASSERT_EQ(keepJournalAsRescue(dir.file("rennen.pro"), 3, rescue), 0);
  EXPECT_EQ(rescue, dir.file("rennen.j03"));
  EXPECT_FALSE(fileExists(dir.file("rennen.jnl")));
  EXPECT_EQ(readFile(rescue), bytes);
  sampleJournal(dir);
  ASSERT_EQ(keepJournalAsRescue(dir.file("rennen.pro"), 3, rescue), 0);
  EXPECT_EQ(rescue, dir.file("rennen-2.j03"));
  EXPECT_EQ(readFile(dir.file("rennen.j03")), bytes);
  EXPECT_NE(keepJournalAsRescue(dir.file("rennen.pro"), 3, rescue), 0);  // none left to keep

  EXPECT_EQ(removeJournal(dir.file("rennen-2.j03")), 0);
  EXPECT_FALSE(fileExists(dir.file("rennen-2.j03")));
  EXPECT_EQ(removeJournal(dir.file("rennen-2.j03")), 0);  // already gone
}

TEST(JournalWriter, NeverTouchesAFileOrLinkOfItsName) {
  TempDir dir;
  writeFile(dir.file("rennen.jnl"), "alt\r\n");
  JournalWriter w;
  EXPECT_EQ(openJournal(w, sampleHeader(dir.file("rennen.pro"))), 5);
  EXPECT_EQ(readFile(dir.file("rennen.jnl")), "alt\r\n");
  EXPECT_FALSE(journalStart(w, "01.05.1994", kStart));  // not open: nothing written

  writeFile(dir.file("ziel"), "ziel\r\n");
  ASSERT_EQ(symlink(dir.file("ziel").c_str(), dir.file("lauf.jnl").c_str()), 0);
  EXPECT_EQ(openJournal(w, sampleHeader(dir.file("lauf.pro"))), 5);
  EXPECT_EQ(readFile(dir.file("ziel")), "ziel\r\n");

  auto c = std::make_unique<JournalContents>();
  std::string reason;
  EXPECT_EQ(readJournalFile(dir.file("lauf.jnl"), *c, reason), JournalStatus::Unreadable);
  EXPECT_EQ(readJournalFile(dir.file("fehlt.jnl"), *c, reason), JournalStatus::Unreadable);
  EXPECT_EQ(readJournalFile(dir.work(), *c, reason), JournalStatus::Unreadable);
  EXPECT_EQ(openJournal(w, sampleHeader(dir.file("fehlt/rennen.pro"))), 3);
}

// A child writes events until the file size limit stops it: the journal keeps every whole
// line before the failure and no half one, and the writer says it failed.
TEST(JournalWriter, FullDiskKeepsEveryWholeLine) {
  for (rlim_t limit : {700, 1000, 1501}) {
    TempDir dir;
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit r{limit, limit};
      setrlimit(RLIMIT_FSIZE, &r);
      JournalWriter w;
      int written = -1;
      if (openJournal(w, sampleHeader(dir.file("rennen.pro"))) == 0) {
        written = journalStart(w, "01.05.1994", kStart) ? 1 : 0;
        for (int lap = 1; lap <= 100 && written > 0 &&
                          journalLap(w, 1, lap, false, lap * 10, kStart + lap * 10, lap * 10);
             ++lap)
          ++written;
        bool failedAsSaid = w.failed && w.error != 0 && !journalEnd(w, 1);
        if (!failedAsSaid) written = -2;
        closeJournal(w);
      }
      if (write(pipeFd[1], &written, sizeof written) != sizeof written) _exit(1);
      _exit(0);
    }
    close(pipeFd[1]);
    int written = -3;
    ASSERT_EQ(read(pipeFd[0], &written, sizeof written), static_cast<ssize_t>(sizeof written));
    close(pipeFd[0]);
    waitpid(child, nullptr, 0);
    ASSERT_GT(written, 0) << "limit " << limit;
    Parsed p = parse(readFile(dir.file("rennen.jnl")));
    EXPECT_EQ(p.status, JournalStatus::Ok) << p.reason;
    EXPECT_EQ(p.contents->eventCount, written) << "limit " << limit;
    EXPECT_LE(readFile(dir.file("rennen.jnl")).size(), limit);
  }
}

// Children killed with SIGKILL at moments spread over their writes: whatever a child had
// written before it was killed is read back, in order, and at most its last line is broken.
TEST(JournalWriter, KilledAtAnyMomentKeepsEveryEventWrittenBefore) {
  constexpr int kEvents = 300;
  for (int killAfter = 0; killAfter <= kEvents; killAfter += 7) {
    TempDir dir;
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFd[0]);
      JournalWriter w;
      if (openJournal(w, sampleHeader(dir.file("rennen.pro"))) != 0) _exit(1);
      char ack = 'e';
      if (write(pipeFd[1], &ack, 1) != 1) _exit(1);
      journalStart(w, "01.05.1994", kStart);
      if (write(pipeFd[1], &ack, 1) != 1) _exit(1);
      for (int k = 1; k < kEvents; ++k) {
        // Laps of two drivers in turn, contacts queued and dropped between them.
        if (k % 6 == 3)
          journalContact(w, kStart + k, false);
        else if (k % 6 == 0)
          journalContactDropped(w, kStart + k - 3);
        else
          journalLap(w, k % 3, (k + 2) / 3, false, k, kStart + k, k);
        if (write(pipeFd[1], &ack, 1) != 1) _exit(1);
      }
      closeJournal(w);
      _exit(0);
    }
    close(pipeFd[1]);
    // Events acknowledged: the header counts as the first acknowledgement.
    int acknowledged = 0;
    char ack;
    while (acknowledged < killAfter + 1 && read(pipeFd[0], &ack, 1) == 1) ++acknowledged;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(pipeFd[0]);
    const std::string bytes = readFile(dir.file("rennen.jnl"));
    Parsed p = parse(bytes);
    SCOPED_TRACE("killed after " + std::to_string(killAfter));
    // A kill can cut a write where it crosses a page of the file: then only the last line is
    // half there.
    ASSERT_TRUE(p.status == JournalStatus::Ok || p.status == JournalStatus::Cut) << p.reason;
    EXPECT_EQ(bytes.find('\n', p.contents->wholeBytes), std::string::npos);
    EXPECT_GE(p.contents->eventCount, acknowledged - 1);
    for (int k = 1; k < p.contents->eventCount; ++k) {
      const JournalEvent& e = p.contents->events[k];
      if (k % 6 == 3) {
        EXPECT_EQ(e.kind, JournalEventKind::Contact);
        EXPECT_EQ(e.value, kStart + k);
      } else if (k % 6 == 0) {
        EXPECT_EQ(e.kind, JournalEventKind::ContactDropped);
      } else {
        EXPECT_EQ(e.kind, JournalEventKind::Lap);
        EXPECT_EQ(e.value, k);
      }
    }
  }
}

TEST(JournalReplay, SlotsAndRunStateAsTheTimingRunLeavesThem) {
  TempDir dir;
  Parsed p = parse(sampleJournal(dir));
  ASSERT_EQ(p.status, JournalStatus::Ok);
  auto slots = std::make_unique<std::array<RunSlot, kMaxDrivers>>();
  (*slots)[50].laps = 9;  // left over from elsewhere: the replay starts from reset slots
  JournalRunState s;
  replayJournal(*p.contents, *slots, s);
  struct Expected {
    int laps;
    std::vector<int> entries;
    int best, last, total, passage, penalty;
  };
  const Expected expected[] = {
      {2, {-103, -500}, 103, 397, 520, kStart + 500, 0},
      {2, {350, -500}, 150, 150, 530, kStart + 500, 1},
      {1, {60100}, 60100, 60100, 60100, kStart + 60100, 0},
  };
  for (int i = 0; i < 3; ++i) {
    const RunSlot& slot = (*slots)[i];
    EXPECT_EQ(slot.laps, expected[i].laps) << i;
    for (int k = 0; k < expected[i].laps; ++k)
      EXPECT_EQ(slot.lapEntries[k], expected[i].entries[k]);
    EXPECT_EQ(slot.bestLap, expected[i].best) << i;
    EXPECT_EQ(slot.lastLap, expected[i].last) << i;
    EXPECT_EQ(slot.totalTime, expected[i].total) << i;
    EXPECT_EQ(slot.previousPassage, expected[i].passage) << i;
    EXPECT_EQ(slot.penaltyLaps, expected[i].penalty) << i;
  }
  EXPECT_EQ((*slots)[50].laps, 0);
  EXPECT_EQ((*slots)[50].previousPassage, kStart);
  EXPECT_EQ((*slots)[50].bestLap, INT32_MAX);
  EXPECT_TRUE(s.started && s.expired && s.ended && !s.aborted);
  EXPECT_EQ(s.dateText, "01.05.1994");
  EXPECT_EQ(s.startTime, kStart);
  EXPECT_EQ(s.lastRunTime, 60200);
  EXPECT_EQ(s.lapsCounted, 5);
  EXPECT_EQ(s.contactCount, 0);
  EXPECT_EQ(s.mostRecentContact, kStart + 700);
  EXPECT_EQ(s.penaltiesTyped, 3);

  // Cut before the end: the queue as it stood, no penalties yet.
  Parsed cut = parse(journalOf(plus(
      headerBodies(), {"START 01.05.1994 3600000", "KONTAKT 3600010 S", "KONTAKT 3600010 L",
                       "KONTAKT 3600020 S", "VERWORFEN 3600020", "RUNDE 2 1 S -10 3600010 12"})));
  ASSERT_EQ(cut.status, JournalStatus::Ok) << cut.reason;
  replayJournal(*cut.contents, *slots, s);
  EXPECT_FALSE(s.ended || s.expired);
  EXPECT_EQ(s.contactCount, 1);
  EXPECT_EQ(s.contacts[0], kStart + 10);
  EXPECT_EQ(s.mostRecentContact, kStart + 20);
  EXPECT_EQ(s.penaltiesTyped, 0);
  EXPECT_EQ((*slots)[1].lastLap, 10);
  EXPECT_EQ((*slots)[1].totalTime, 12);
}

TEST(JournalRecovery, TheProtocolDecidesWhatBecomesOfAJournal) {
  TempDir dir;
  racewriter::RacePlan plan;
  plan.groupSizes = {3, 3};
  plan.heats = 3;
  plan.startTimeStepHundredths = 100000;
  plan.drivers = {{1, "Anna", "Adam"}, {2, "Bert", "Berg"}, {3, "Cleo", "Cordes"},
                  {4, "Dora", "Dahl"}, {5, "Emil", "Eck"},  {6, "Fritz", "Falk"}};
  plan.runs = {{{0, {100, 200}}, {1, {150}}, {2, {}}}, {{3, {90}}, {4, {}}, {5, {}}}};
  ASSERT_TRUE(racewriter::writeRace(dir.file("rennen.pro"), plan));
  writeFile(dir.file("kaputt.pro"), "PROTOKOLL2_94\r\n2\r\n");

  // Run 2 as recorded: drivers 4..6, started at 3270700 + 100000.
  std::vector<std::string> run2 = headerBodies("rennen.pro", 2);
  run2[7] = "SLOT 1 4,Dahl,Dora";
  run2[8] = "SLOT 2 5,Eck,Emil";
  run2[9] = "SLOT 3 6,Falk,Fritz";
  const std::string start2 = "START 01.05.1994 3370700";
  struct Case {
    const char* what;
    std::vector<std::string> bodies;
    std::string protocol;
    JournalRecovery expected;
  };
  const Case cases[] = {
      {"run 2 already recorded", plus(run2, {start2, "ENDE 5"}), "rennen.pro",
       JournalRecovery::AlreadyRecorded},
      {"run 3, the next one", plus(headerBodies(), {start2, "ENDE 5"}), "rennen.pro",
       JournalRecovery::Resume},
      {"the next run named in capitals", plus(headerBodies("RENNEN.PRO"), {start2}), "rennen.pro",
       JournalRecovery::Resume},
      {"run 2 started at another time", plus(run2, {"START 01.05.1994 3370701"}), "rennen.pro",
       JournalRecovery::Foreign},
      {"run 2 on another day", plus(run2, {"START 02.05.1994 3370700"}), "rennen.pro",
       JournalRecovery::Foreign},
      {"run 5, two runs ahead", plus(headerBodies("rennen.pro", 5), {start2}), "rennen.pro",
       JournalRecovery::Foreign},
      {"another protocol", plus(headerBodies("anders.pro"), {start2}), "rennen.pro",
       JournalRecovery::Foreign},
      {"never started", headerBodies(), "rennen.pro", JournalRecovery::NothingToRecover},
      {"aborted", plus(headerBodies(), {start2, "ABBRUCH"}), "rennen.pro",
       JournalRecovery::NothingToRecover},
      {"damaged protocol", plus(headerBodies("kaputt.pro"), {start2}), "kaputt.pro",
       JournalRecovery::ProtocolUnreadable},
      {"missing protocol", plus(headerBodies("fehlt.pro"), {start2}), "fehlt.pro",
       JournalRecovery::ProtocolUnreadable},
  };
  for (const Case& c : cases) {
    Parsed p = parse(journalOf(c.bodies));
    ASSERT_EQ(p.status, JournalStatus::Ok) << c.what << ": " << p.reason;
    std::string reason;
    EXPECT_EQ(checkJournalAgainstProtocol(*p.contents, dir.file(c.protocol), reason), c.expected)
        << c.what;
    bool explained =
        c.expected == JournalRecovery::Foreign || c.expected == JournalRecovery::ProtocolUnreadable;
    EXPECT_EQ(reason.empty(), !explained) << c.what << ": " << reason;
  }
}

TEST(JournalRecovery, DriversOfTheJournalFoundInTheTable) {
  Parsed p = parse(journalOf(headerBodies()));
  ASSERT_EQ(p.status, JournalStatus::Ok);
  auto table = std::make_unique<std::array<DriverFields, kMaxDrivers>>();
  const char* const rows[][3] = {
      {"3", "Cleo", "Cordes"}, {"9", "Ida", "Iss"}, {"1", "Anna", "Adam"}, {"2", "Bert", "Berg"}};
  for (int t = 0; t < 4; ++t) {
    (*table)[t][kFieldStartNumber] = rows[t][0];
    (*table)[t][kFieldFirstName] = rows[t][1];
    (*table)[t][kFieldLastName] = rows[t][2];
  }
  std::array<uint8_t, kMaxDrivers> index{};
  ASSERT_TRUE(matchJournalDrivers(p.contents->header, *table, 4, index));
  EXPECT_EQ(index[0], 2);
  EXPECT_EQ(index[1], 3);
  EXPECT_EQ(index[2], 0);
  EXPECT_FALSE(matchJournalDrivers(p.contents->header, *table, 3, index));  // Berg not in it
}

// A run taken back goes on in the same journal: a damaged tail is cut off, the chain of checks
// carries on, and what is appended is read back after the events before.
TEST(JournalWriter, AResumedRunGoesOnInTheSameJournal) {
  TempDir dir;
  std::string bytes = sampleJournal(dir);
  std::vector<std::size_t> ends = lineEnds(bytes);
  // Killed while typing the penalties: the last two lines gone, half a line left.
  std::string cut = bytes.substr(0, ends[ends.size() - 3]) + "26 ABZUG 2";
  writeFile(dir.file("rennen.jnl"), cut);
  auto c = std::make_unique<JournalContents>();
  std::string reason;
  ASSERT_EQ(readJournalFile(dir.file("rennen.jnl"), *c, reason), JournalStatus::Cut);
  ASSERT_EQ(c->eventCount, kSampleEvents - 2);
  JournalWriter w;
  ASSERT_EQ(reopenJournal(w, dir.file("rennen.jnl"), *c), 0);
  EXPECT_TRUE(journalPenalty(w, 2, 1));
  EXPECT_TRUE(journalPenalty(w, 3, 0));
  closeJournal(w);
  EXPECT_EQ(readFile(dir.file("rennen.jnl")), bytes);

  // A journal that changed since it was read is not written to.
  writeFile(dir.file("rennen.jnl"), "");
  EXPECT_EQ(reopenJournal(w, dir.file("rennen.jnl"), *c), 5);
  EXPECT_EQ(readFile(dir.file("rennen.jnl")), "");
}

namespace {

// The threads of this process other than the calling one, each with its blocked signals,
// read once each is asleep (a thread just created blocks every signal until it runs).
std::vector<unsigned long long> otherThreadsBlockedSignals() {
  std::vector<unsigned long long> blocked;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return blocked;
  while (dirent* d = readdir(dir)) {
    if (d->d_name[0] == '.' || std::stoi(d->d_name) == gettid()) continue;
    const std::string statusPath = std::string("/proc/self/task/") + d->d_name + "/status";
    std::string status = readFile(statusPath);
    for (int wait = 0; wait < 2000 && status.find("State:\tS") == std::string::npos; ++wait) {
      usleep(1000);
      status = readFile(statusPath);
    }
    std::size_t at = status.find("SigBlk:");
    if (at != std::string::npos) blocked.push_back(std::stoull(status.substr(at + 7), nullptr, 16));
  }
  closedir(dir);
  return blocked;
}

}  // namespace

// The sync thread lives as long as the journal is open and takes no signal of the program
// (a SIGWINCH or SIGHUP sent to the program must reach the thread that handles the screen).
TEST(JournalWriter, SyncThreadTakesNoSignalAndEndsWithTheJournal) {
  TempDir dir;
  ASSERT_TRUE(otherThreadsBlockedSignals().empty());
  JournalWriter w;
  ASSERT_EQ(openJournal(w, sampleHeader(dir.file("rennen.pro"))), 0);
  std::vector<unsigned long long> blocked = otherThreadsBlockedSignals();
  ASSERT_EQ(blocked.size(), 1u);
  for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGWINCH, SIGCHLD, SIGALRM, SIGTSTP})
    EXPECT_NE(blocked[0] & (1ULL << (signal - 1)), 0u) << signal;
  closeJournal(w);
  EXPECT_TRUE(otherThreadsBlockedSignals().empty());
}
