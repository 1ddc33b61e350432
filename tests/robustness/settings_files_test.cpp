// The files this suite added beside the race (zaehler.cfg, zuschauer.ein, korrektur.cfg and
// the correction log), damaged as an official's editor or a copy from the PC leaves them,
// run through every program that reads them: each ends cleanly and in time, never crashes,
// and leaves the damaged file and the protocol as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "racefiles/correction.h"
#include "racefiles/journal.h"
#include "tests/ergebnis/fixturerace.h"
#include "tests/rennserver/serverprocess.h"
#include "tests/support/zvtest.h"
#include "tests/zeitnahm/zflowsupport.h"

using namespace zvtest;
using zflow::operator+;
namespace fs = std::filesystem;

namespace {

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

// How a damaged variant is put in place: its bytes under a name, or something else there.
enum class Place {
  Bytes,
  UpperCaseName,
  Folder,
  Pipe,
  DanglingLink,
  ReadOnlyFile,
  Unreadable,
  ReadOnlyFolder
};

struct Variant {
  const char* what;
  Place place;
  std::function<std::string(const std::string& good)> bytes;
};

std::vector<Variant> damagedVariants() {
  auto same = [](const std::string& g) { return g; };
  return {
      {"leer", Place::Bytes, [](const std::string&) { return std::string(); }},
      {"nur Strg+Z", Place::Bytes, [](const std::string&) { return std::string("\x1a"); }},
      {"CP437 und UTF-8 gemischt", Place::Bytes,
       [](const std::string& g) { return replaceAll(g, "\r\n", " \x84\xc3\xa4\xe2\x82\xac\r\n"); }},
      {"nur CR", Place::Bytes, [](const std::string& g) { return replaceAll(g, "\r\n", "\r"); }},
      {"nur LF", Place::Bytes, [](const std::string& g) { return replaceAll(g, "\r\n", "\n"); }},
      {"ohne letztes Zeilenende", Place::Bytes,
       [](const std::string& g) { return g.substr(0, g.size() - 2); }},
      {"100-kB-Zeile", Place::Bytes,
       [](const std::string& g) {
         return replaceAll(g, "\r\n", std::string(100000, '7') + "\r\n");
       }},
      {"NUL-Bytes", Place::Bytes,
       [](const std::string& g) { return replaceAll(g, "\r\n", std::string("\0\0", 2) + "\r\n"); }},
      {"negative Zahlen", Place::Bytes,
       [](const std::string& g) {
         std::string s;
         for (std::size_t i = 0; i < g.size(); ++i) {
           if (g[i] >= '0' && g[i] <= '9' && (i == 0 || g[i - 1] < '0' || g[i - 1] > '9')) s += '-';
           s += g[i];
         }
         return s;
       }},
      {"riesige Zahlen", Place::Bytes,
       [](const std::string& g) {
         std::string s;
         for (char c : g)
           s += c >= '0' && c <= '9' ? std::string("99999999999999999999") : std::string(1, c);
         return s;
       }},
      {"erste Zeile allein", Place::Bytes,
       [](const std::string& g) { return g.substr(0, g.find("\r\n") + 2); }},
      {"Zeilen zu viel", Place::Bytes,
       [](const std::string& g) { return g + g + "Unsinn=1\r\n=\r\n;\r\n\r\n"; }},
      {"Name vom PC in Großbuchstaben", Place::UpperCaseName, same},
      {"Ordner", Place::Folder, same},
      {"benannte Pipe", Place::Pipe, same},
      {"Verweis ins Leere", Place::DanglingLink, same},
      {"schreibgeschützt", Place::ReadOnlyFile, same},
      {"unlesbar", Place::Unreadable, same},
      {"im schreibgeschützten Ordner", Place::ReadOnlyFolder, same},
  };
}

// What a program made of a variant.
struct Outcome {
  RunResult run;
  std::string fileBefore, fileAfter;  // the damaged file's bytes (empty when none)
  std::string protocolBefore, protocolAfter;
};

struct Case {
  const char* program;
  const char* fileName;
  std::string good;                       // the file as the suite writes it
  std::function<void(TempDir&)> prepare;  // the race and further files
  RunOptions options;
  const char* protocol = "";  // compared before and after when set
  // Whether the program may rewrite the file (einstell saves its own settings).
  bool mayRewrite = false;
  // The run-time error damaged contents may end the program with, as described: "any" for
  // buff.dat naming no file, "Runtime error 106" for a number line that is no number.
  std::string describedRuntimeError;
  // What must hold after every variant (a run stored, a table written).
  std::function<void(const TempDir&, const Outcome&, const Variant&)> check;
};

Outcome runVariant(const Case& c, const Variant& v, TempDir& dir) {
  c.prepare(dir);
  std::string name = v.place == Place::UpperCaseName ? upper(c.fileName) : c.fileName;
  std::string path = dir.file(name);
  fs::remove(dir.file(c.fileName));  // the good file a preparation left there
  switch (v.place) {
    case Place::Folder: fs::create_directory(path); break;
    case Place::Pipe: mkfifo(path.c_str(), 0666); break;
    case Place::DanglingLink: fs::create_symlink(dir.root() + "/nirgends", path); break;
    default: writeFile(path, v.bytes(c.good));
  }
  RunOptions options = c.options;
  for (auto& [key, value] : options.env) value = replaceAll(value, "@ROOT@", dir.root());
  if (options.timeoutSeconds == 60) options.timeoutSeconds = 30;
  if (v.place == Place::ReadOnlyFile || v.place == Place::Unreadable ||
      v.place == Place::ReadOnlyFolder) {
    // Root would write past both; the program runs as an ordinary user.
    chmod(dir.root().c_str(), 0777);
    for (const auto& e : fs::recursive_directory_iterator(dir.root()))
      chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
    chmod(path.c_str(), v.place == Place::Unreadable ? 0 : 0444);
    if (v.place == Place::ReadOnlyFolder) chmod(dir.work().c_str(), 0555);
    if (geteuid() == 0) options.runAsUid = 65534;
  }
  Outcome o;
  bool regular = fs::is_regular_file(fs::symlink_status(path));
  if (regular) o.fileBefore = readFile(path);
  if (*c.protocol) o.protocolBefore = readFile(dir.file(c.protocol));
  o.run = runProgram(c.program, dir, options);
  if (regular) o.fileAfter = readFile(path);
  if (*c.protocol) o.protocolAfter = readFile(dir.file(c.protocol));
  chmod(dir.work().c_str(), 0777);
  return o;
}

void runTable(const Case& c) {
  for (const Variant& v : damagedVariants()) {
    SCOPED_TRACE(std::string(c.program) + " / " + c.fileName + ": " + v.what);
    TempDir dir;
    Outcome o = runVariant(c, v, dir);
    EXPECT_GE(o.run.exitCode, 0) << "killed or hung\n" << o.run.err;
    EXPECT_EQ(o.run.err.find("Sanitizer"), std::string::npos) << o.run.err;
    EXPECT_EQ(o.run.err.find("runtime error:"), std::string::npos) << o.run.err;
    EXPECT_NE(o.run.exitCode, 127) << o.run.err;
    // Only a file that cannot be opened or read ends a program with a run-time error.
    std::size_t rte = o.run.err.find("Runtime error");
    if (rte != std::string::npos && c.describedRuntimeError != "any" &&
        (v.place == Place::Bytes || v.place == Place::UpperCaseName)) {
      EXPECT_EQ(o.run.err.substr(rte, c.describedRuntimeError.size()), c.describedRuntimeError)
          << o.run.err << o.run.finalText();
      EXPECT_FALSE(c.describedRuntimeError.empty()) << o.run.err << o.run.finalText();
    }
    if (!c.mayRewrite) {
      EXPECT_EQ(o.fileAfter, o.fileBefore) << "the damaged file was changed";
    }
    if (*c.protocol && !c.check) {
      EXPECT_EQ(o.protocolAfter, o.protocolBefore) << "the protocol was changed";
    }
    if (c.check) c.check(dir, o, v);
  }
}

void smallRace(TempDir& dir) { fixture::writeSmallRace(dir.file("rennen.pro"), 3); }

void demoRace(TempDir& dir) {
  writeFile(dir.file("demo.pro"), readFile(sourcePath("data/demo/demo.pro")));
  writeFile(dir.file("tast.kbd"), readFile(sourcePath("data/demo/tast.kbd")));
}

const std::string kLapCounter =
    crlfLines({"RUNDENZAEHLER und so", "zround-tcp", "127.0.0.1:5403", "J", "3=1", "4=2"});
// No counter named: the run is timed by the keys whatever else the file says.
const std::string kLapCounterWithout =
    crlfLines({"RUNDENZAEHLER und so", "keine", "", "J", "3=1", "4=2", "7=0"});
const std::string kAudiences =
    crlfLines({"; Zuschauer", "Port=8000", "Netzwerk=N", "Clients=20", "JeAdresse=4",
               "Protokoll=rennen.pro", "NebenMenue=N", "Ansagen=J"});
const std::string kCorrection = crlfLines({"KORREKTUR", "350"});

// A group race "rennen" of drivers 1 and 2, set up by zeitnahm itself.
void timingRace(TempDir& dir) {
  zflow::prepareRaceFolder(dir, zflow::numberedDrivers(2));
  RunResult r = zflow::startZeitnahm(dir, zflow::groupSetUpKeys(1, 1, 0, {1, 2}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// zeitnahm: the race loaded, one heat timed with laps of both drivers, stored.
Case timingRun(const char* fileName, const std::string& good) {
  Case c{"zeitnahm", fileName, good, timingRace, {}};
  c.options.keys = zflow::loadKeys() + zflow::runKeys({"1", "2", "1", "2"}, 2);
  c.options.env = {{"ZV_CLOCK", "01.05.1994 09:00:00.00"}, {"ZV_PORT", "sim"}};
  c.check = [](const TempDir& dir, const Outcome& o, const Variant& v) {
    if (v.place == Place::ReadOnlyFolder) return;  // refused before the start: no run to lose
    std::vector<std::string> lines = zflow::fileLines(dir.file("rennen.pro"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ENDE DES 1 LAUFS"), lines.end())
        << "the run was lost\n"
        << o.run.finalText();
  };
  return c;
}

TEST(DamagedSettingsFiles, LapCounterFileInEinstell) {
  // The lap counter's entry (F5) opened, left again, out of the program. A file that is no
  // settings file at all is reported.
  Case c{"einstell",
         "zaehler.cfg",
         kLapCounter,
         demoRace,
         {.keys = {"F5", "Esc", "Esc", "Esc", "End", "Enter", "Esc"}},
         "tast.kbd",
         true};
  c.check = [](const TempDir& dir, const Outcome& o, const Variant& v) {
    EXPECT_EQ(readFile(dir.file("tast.kbd")), o.protocolBefore) << "tast.kbd was changed";
    if (std::string(v.what) == "leer" || v.place == Place::Folder || v.place == Place::Pipe) {
      EXPECT_TRUE(zflow::anyScreenShows(o.run, "Mit der Datei zaehler.cfg stimmt was nicht"))
          << o.run.finalText();
    }
  };
  runTable(c);
}

TEST(DamagedSettingsFiles, LapCounterFileInZeitnahm) {
  // A file zeitnahm cannot take is said in a box before the start (the key script does not
  // close it); otherwise the heat is timed by the keys and stored.
  Case c = timingRun("zaehler.cfg", kLapCounterWithout);
  c.protocol = "rennen.pro";
  c.check = [](const TempDir& dir, const Outcome& o, const Variant& v) {
    if (v.place == Place::ReadOnlyFolder) return;  // refused before the start: no run to lose
    std::vector<std::string> lines = zflow::fileLines(dir.file("rennen.pro"));
    bool stored = std::find(lines.begin(), lines.end(), "ENDE DES 1 LAUFS") != lines.end();
    bool refused = zflow::anyScreenShows(o.run, "Mit der Datei zaehler.cfg stimmt was nicht");
    EXPECT_TRUE(stored || refused) << "neither stored nor refused\n" << o.run.finalText();
    if (!stored) {
      EXPECT_EQ(o.protocolAfter, o.protocolBefore) << "the protocol was changed";
    }
  };
  runTable(c);
}

TEST(DamagedSettingsFiles, AudienceFileInZeitnahm) {
  runTable(timingRun("zuschauer.ein", kAudiences));
}

TEST(DamagedSettingsFiles, AudienceFileInRennserver) {
  RunOptions beside;
  beside.args = {"--neben-menue"};
  runTable({"rennserver", "zuschauer.ein", kAudiences, smallRace, beside, "rennen.pro"});
}

TEST(DamagedSettingsFiles, CorrectionSettingsInErgebnis) {
  // The correction screen of run 1 opened and left without a change.
  runTable({"ergebnis",
            "korrektur.cfg",
            kCorrection,
            smallRace,
            {{"SCREEN"}, {"Enter", "F3", "Esc", "Esc", "Esc", "Esc"}, {}},
            "rennen.pro"});
}

// A log of one saved correction of run 1, written by ergebnis itself.
std::string savedCorrectionLog() {
  TempDir dir;
  smallRace(dir);
  runProgram("ergebnis", dir, {{"SCREEN"}, {"Enter", "F3", "Tab", "Del", "F10", "Esc"}, {}});
  return readFile(dir.file("rennen.kor"));
}

TEST(DamagedSettingsFiles, CorrectionLogInErgebnisCsvExport) {
  const std::string log = savedCorrectionLog();
  ASSERT_NE(log.find("gespeichert"), std::string::npos) << log;
  runTable({"ergebnis",
            "rennen.kor",
            log,
            smallRace,
            {{"SCREEN"}, {"Enter", "F2", "Enter", "Down", "F2", "Enter", "Esc"}, {}},
            "rennen.pro"});
}

TEST(DamagedSettingsFiles, CorrectionLogInErgebnisCorrectionSave) {
  // A further correction of run 1 saved over the damaged log: refused with a message, or
  // saved and then readable in the log, so that the run counts as corrected.
  Case c{
      "ergebnis",
      "rennen.kor",
      savedCorrectionLog(),
      smallRace,
      {{"SCREEN"}, {"Enter", "F3", "Tab", "Del", "F10", "Esc", "\"N\"", "Esc", "Esc", "Esc"}, {}},
      "rennen.pro",
      true};
  c.check = [](const TempDir& dir, const Outcome& o, const Variant&) {
    if (o.protocolAfter == o.protocolBefore) {
      EXPECT_TRUE(zflow::anyScreenShows(o.run, "Korrekturprotokoll")) << "refused unsaid";
    } else {
      EXPECT_TRUE(correctedRunsOf(dir.file("rennen.pro"))[1])
          << "the saved correction is not readable in the log:\n"
          << readFile(dir.file("rennen.kor"));
    }
  };
  runTable(c);
}

TEST(DamagedSettingsFiles, RaceNoteInFinale) {
  // buff.dat names the race; every box closed, every page passed. A name that leads to no
  // file ends with the run-time error of a missing file, as the PC program did.
  Case c{"finale",
         "buff.dat",
         "rennen.pro\r\n",
         [](TempDir& dir) { fixture::writeSmallRace(dir.file("rennen.pro"), 6); },
         {.keys = {"Esc", "Esc", "Enter", "Enter", "Esc", "Esc", "Esc", "Esc"}},
         "rennen.pro"};
  c.describedRuntimeError = "any";
  runTable(c);
}

// zeitnahm: a heat timed, driver 1's double press deleted on the correction screen (F3 in
// the penalty entry), penalties typed; when the log refuses the correction, "N" to trying
// again and the run is stored uncorrected.
std::vector<std::string> correctedHeatKeys() {
  return zflow::loadKeys() + std::vector<std::string>{"Enter",
                                                      "@09:00:10.00 \"1\"",
                                                      "@09:00:10.20 \"1\"",
                                                      "@09:00:20.00 \"2\"",
                                                      "@09:00:40.00 Enter",
                                                      "\"J\"",
                                                      "@09:00:40.01 F3",
                                                      "Tab",
                                                      "Down",
                                                      "Del",
                                                      "F10",
                                                      "\"0\"",
                                                      "Enter",
                                                      "\"0\"",
                                                      "Enter",
                                                      "Esc",
                                                      "\"N\"",
                                                      "Esc",
                                                      "Esc"};
}

TEST(DamagedSettingsFiles, CorrectionLogInZeitnahmsCorrection) {
  std::string log;
  {
    TempDir first;
    timingRace(first);
    zflow::startZeitnahm(first, correctedHeatKeys());
    log = readFile(first.file("rennen.kor"));
  }
  ASSERT_NE(log.find("gespeichert"), std::string::npos) << log;
  Case c = timingRun("rennen.kor", log);
  c.options.keys = correctedHeatKeys();
  c.mayRewrite = true;
  auto runStored = c.check;
  c.check = [runStored](const TempDir& dir, const Outcome& o, const Variant& v) {
    runStored(dir, o, v);
    if (v.place == Place::ReadOnlyFolder) return;
    const std::string logPath =
        dir.file(v.place == Place::UpperCaseName ? "RENNEN.KOR" : "rennen.kor");
    bool logged = fs::is_regular_file(fs::symlink_status(logPath)) &&
                  readFile(logPath).size() > o.fileBefore.size() &&
                  correctedRunsOf(dir.file("rennen.pro"))[1];
    EXPECT_TRUE(logged || zflow::anyScreenShows(o.run, "Der Lauf ist ohne Korrektur gespeichert"))
        << o.run.finalText();
  };
  runTable(c);
}

// Copied from the PC: buff.dat names the race as it was typed there, the folder holds
// RENNEN.PRO. zeitnahm started with an argument times the next run of that race.
TEST(DamagedSettingsFiles, NoteNamingARaceInOtherLetterCase) {
  TempDir dir;
  timingRace(dir);
  fs::rename(dir.file("rennen.pro"), dir.file("RENNEN.PRO"));
  writeFile(dir.file("buff.dat"), "rennen.pro\r\n");
  RunResult r = zflow::startZeitnahm(dir, zflow::runKeys({"1", "2"}, 2), {"weiter"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines = zflow::fileLines(dir.file("RENNEN.PRO"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ENDE DES 1 LAUFS"), lines.end());
  EXPECT_FALSE(fileExists(dir.file("rennen.pro")));
}

// The race of the results tests as ergebnis, statistk and finale find it: all heats run.
std::string allHeatsRun() {
  TempDir dir;
  fixture::writeSmallRace(dir.file("rennen.pro"), 6);
  return readFile(dir.file("rennen.pro"));
}

void noteNamingTheRace(TempDir& dir) { writeFile(dir.file("buff.dat"), "rennen.pro\r\n"); }

TEST(DamagedProtocols, ReadByErgebnisStatistkAndFinale) {
  const std::string race = allHeatsRun();
  // ergebnis: the first run shown, then the menu walked; statistk: a table and a diagram.
  runTable({"ergebnis",
            "rennen.pro",
            race,
            [](TempDir&) {},
            {{"SCREEN"},
             {"Enter", "Enter", "Enter", "Down", "Down", "Enter", "Enter", "Enter", "Enter", "Esc",
              "Esc", "Esc", "Esc"},
             {}}});
  runTable({"statistk",
            "rennen.pro",
            race,
            [](TempDir&) {},
            {.keys = {"Enter", "Enter", "Enter", "Esc", "Down", "Enter", "Down", "Down", "Enter",
                      "Esc", "Esc", "End", "Enter"},
             .env = {{"ZV_CLOCK", "01.05.1994 10:00:00.00"}, {"ZV_GRAPHICS", "png:@ROOT@"}}}});
  runTable({"finale",
            "rennen.pro",
            race,
            noteNamingTheRace,
            {.keys = {"Esc", "Esc", "Enter", "Enter", "Esc", "Esc", "Esc", "Esc"}}});
}

TEST(DamagedOlderFiles, KeysDriversAndPrinterProfileInTheirPrograms) {
  const std::string keys = readFile(sourcePath("data/demo/tast.kbd"));
  const std::string drivers = readFile(sourcePath("data/demo/fahrer.dat"));
  const std::string profile = readFile(sourcePath("data/STANDARD.DT"));
  ASSERT_FALSE(profile.empty());
  // einstell shows the assignment and leaves without saving; zeitnahm times a heat by it.
  runTable({"einstell",
            "tast.kbd",
            keys,
            [](TempDir&) {},
            {.keys = {"Esc", "Esc", "Esc", "End", "Up", "Enter", "\"N\"", "Esc"}}});
  Case timing = timingRun("tast.kbd", keys);
  timing.check = nullptr;                              // a refused assignment times no run
  timing.describedRuntimeError = "Runtime error 106";  // the port line no number
  runTable(timing);
  // zeitnahm sets a group race up from the driver file.
  runTable({"zeitnahm",
            "fahrer.dat",
            drivers,
            [](TempDir& dir) {
              writeFile(dir.file("tast.kbd"), readFile(sourcePath("data/demo/tast.kbd")));
            },
            {.keys = zflow::groupSetUpKeys(1, 1, 0, {1, 2}) +
                     std::vector<std::string>{"Esc", "Esc", "Esc"},
             .env = {{"ZV_CLOCK", "01.05.1994 09:00:00.00"}, {"ZV_PORT", "sim"}}}});
  // ergebnis prints the first run by the profile in the race folder.
  runTable({"ergebnis",
            "STANDARD.DT",
            profile,
            smallRace,
            {.args = {"PRINTER"},
             .keys = {"Enter", "Enter", "Enter", "Esc", "Esc", "Esc"},
             .env = {{"ZV_PRINTER", "file:/dev/null"}}},
            "rennen.pro"});
}

// The run journal of run 2 of the small race, four laps of its drivers written.
std::string journalOfRunTwo(const std::string& protocol) {
  auto h = std::make_unique<JournalHeader>();
  h->protocolName = protocol;
  h->runNumber = 2;
  h->mode = RaceMode::Group;
  h->kind = kJournalHeat;
  h->runTitle = " 1 Vorlauf, Gruppe B";
  h->runMinutes = 10;
  h->driverCount = 4;
  for (int i = 0; i < 4; ++i) h->identityLines[i] = std::to_string(6 + i) + ",Vorn,Nach";
  JournalWriter w;
  EXPECT_EQ(openJournal(w, *h), 0);
  EXPECT_TRUE(journalStart(w, "01.05.1994", 3600000));
  for (int lap = 1; lap <= 4; ++lap)
    EXPECT_TRUE(journalLap(w, lap, 1, false, 900 * lap, 3600000 + 900 * lap, 900 * lap));
  closeJournal(w);
  std::string bytes = readFile(journalPathOf(protocol));
  fs::remove(journalPathOf(protocol));
  return bytes;
}

// The reply's status code, or with body its body.
std::string httpGet(int port, const std::string& target, bool body = false) {
  std::string command = std::string("curl -s ") + (body ? "" : "-o /dev/null -w '%{http_code}' ") +
                        "--max-time 5 http://127.0.0.1:" + std::to_string(port) + target;
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
  }
  return out;
}

// rennserver shows the run in progress from the journal beside the protocol: one server
// watches every damaged journal in turn, answers, and ends cleanly; the journal and the
// protocol are only read.
TEST(DamagedJournals, RennserverShowsOrIgnoresThem) {
  TempDir dir;
  const std::string protocol = dir.file("rennen.pro");
  fixture::writeSmallRace(protocol, 1);
  const std::string good = journalOfRunTwo(protocol);
  ASSERT_FALSE(good.empty());
  const std::string race = readFile(protocol);
  rennservertest::ServerProcess server;
  ASSERT_TRUE(server.start(programPath("rennserver"), dir.work())) << server.output();
  const std::string path = journalPathOf(protocol);
  writeFile(path, good);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_NE(httpGet(server.port, "/api/run", true).find("\"nummer\":2"), std::string::npos)
      << httpGet(server.port, "/api/run", true);
  fs::remove(path);
  for (const Variant& v : damagedVariants()) {
    if (v.place == Place::ReadOnlyFolder || v.place == Place::Unreadable) continue;  // as root
    SCOPED_TRACE(v.what);
    std::string name = v.place == Place::UpperCaseName ? dir.file("RENNEN.JNL") : path;
    if (v.place == Place::Folder)
      fs::create_directory(name);
    else if (v.place == Place::Pipe)
      mkfifo(name.c_str(), 0666);
    else if (v.place == Place::DanglingLink)
      fs::create_symlink(dir.root() + "/nirgends", name);
    else
      writeFile(name, v.bytes(good));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));  // the watcher's turn
    EXPECT_EQ(httpGet(server.port, "/api/run"), "200");
    EXPECT_EQ(httpGet(server.port, "/api/results"), "200");
    if (v.place == Place::Bytes) {
      EXPECT_EQ(readFile(name), v.bytes(good));
    }
    fs::remove_all(name);
  }
  EXPECT_EQ(readFile(protocol), race);
  EXPECT_EQ(server.stop(), 0) << server.output();
}

}  // namespace
