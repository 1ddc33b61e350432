// The protocol file on disk: set-up blocks and run records byte for byte, run numbering,
// refusal of damaged files, and recording that survives a failure at any write step.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files/textfile.h"
#include "racefiles/protocolfile.h"
#include "racefiles/racemodel.h"
#include "tests/support/zvtest.h"

using namespace zvtest;

namespace {

DriverFields driver(const std::string& number, const std::string& first, const std::string& last) {
  DriverFields d;
  d[0] = number;
  d[1] = first;
  d[2] = last;
  d[3] = "1010";
  d[4] = "Ring 2";
  d[5] = "MRC";
  d[6] = "27.145";
  d[7] = "";
  d[8] = "";
  d[9] = "Porsche";
  d[10] = "Mabuchi";
  d[11] = "";
  return d;
}

void setGroupSettings(RaceSettings& s) {
  s.groupCount = "2";
  s.heatsPerGroup = "3";
  s.heatMinutes = "10";
  s.heatsDropped = "1";
  s.finalMinutes = "15";
  s.eventTitle = "Großer Preis"_cp;
  s.trackLength = "179";
  s.lightBarrier = "N";
  s.trafficLight = "N";
  s.digitalDisplay = "N";
  s.preRunMinutes = "1";
}

// Two groups of 3 and 2 drivers.
std::unique_ptr<ProtocolHeader> groupHeader() {
  auto h = std::make_unique<ProtocolHeader>();
  h->mode = RaceMode::Group;
  setGroupSettings(h->settings);
  h->driverCount = 5;
  h->groupCount = 2;
  h->groupSizes[0] = 3;
  h->groupSizes[1] = 2;
  const char* names[5] = {"Adam", "Berg", "Cordes", "Dorn", "Eck"};
  for (int i = 0; i < 5; ++i)
    h->drivers[i] = driver(std::to_string(i + 1), "Vor" + std::to_string(i + 1), names[i]);
  return h;
}

std::vector<std::string> driverLines(const DriverFields& d) { return {d.begin(), d.end()}; }

constexpr std::string_view kEventTitle = "Großer Preis"_cp;

std::vector<std::string> expectedGroupSetup(const ProtocolHeader& h) {
  std::vector<std::string> l{"PROTOKOLL2_94",
                             "2",
                             "3",
                             "10",
                             "1",
                             "15",
                             std::string(kEventTitle),
                             "179",
                             "N",
                             "N",
                             "N",
                             "1",
                             "5",
                             "2",
                             "3",
                             "2"};
  int index = 0;
  for (int g = 1; g <= 2; ++g)
    for (int k = 1; k <= h.groupSizes[g - 1]; ++k) {
      for (const std::string& f : driverLines(h.drivers[index++])) l.push_back(f);
      l.push_back("Ende Fahrer " + std::to_string(k) + " Gruppe " + std::to_string(g));
    }
  l.push_back("# 0#");
  l.push_back("ENDE DER EINSTELLUNGEN");
  return l;
}

std::unique_ptr<RunRecord> sampleRecord() {
  auto r = std::make_unique<RunRecord>();
  r->driverCount = 2;
  r->dateText = "01.05.1994";
  r->startTime = 3270700;
  r->drivers[0].identityLine = "1,Adam,Vor1";
  r->drivers[0].laps = 3;
  r->drivers[0].penaltyLaps = 1;
  r->drivers[0].lapEntries[0] = -905;
  r->drivers[0].lapEntries[1] = 1810;
  r->drivers[0].lapEntries[2] = -2733;
  r->drivers[1].identityLine = "2,Berg,Vor2";
  r->drivers[1].laps = 0;
  r->drivers[1].penaltyLaps = 0;
  r->runNumber = 1;
  r->closingLine = groupRaceClosingLine(1);
  return r;
}

const std::vector<std::string> kSampleRecordLines = {"Anzahl der Fahrer : 2",
                                                     "Startzeit         : 01.05.1994,3270700",
                                                     "1,Adam,Vor1",
                                                     "3",
                                                     "1",
                                                     "-905",
                                                     "1810",
                                                     "-2733",
                                                     "Ende Fahrer 1",
                                                     "2,Berg,Vor2",
                                                     "0",
                                                     "0",
                                                     "Ende Fahrer 2",
                                                     "# 1#",
                                                     "ENDE DES 1 LAUFS"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Reads the whole file through the reader; returns the status and the record count.
ProtocolStatus readAll(const std::string& path, int& records, Text& message) {
  return checkProtocolFile(path, records, message);
}

std::vector<std::string> leftoverTempFiles(const std::string& dir) {
  std::vector<std::string> found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(".zvtmp", 0) == 0) found.push_back(e->d_name);
    closedir(d);
  }
  return found;
}

TEST(ProtocolSetup, GroupRaceBlockIsByteExactAndReadsBack) {
  TempDir dir;
  auto h = groupHeader();
  std::string path = dir.file("rennen.pro");
  ASSERT_EQ(writeGroupHeader(path, *h), 0);
  std::vector<std::string> expected = expectedGroupSetup(*h);
  ASSERT_EQ(expected.size(), 83u);
  EXPECT_EQ(readFile(path), crlfLines(expected));

  int last = -1;
  ASSERT_EQ(readLastRunNumber(path, last), 0);
  EXPECT_EQ(last, 0);
  RunDecode next = decodeRunNumber(last + 1, 2, 3);
  EXPECT_FALSE(next.isFinal);
  EXPECT_EQ(next.title, " 1 Vorlauf, Gruppe A");

  ProtocolReader r;
  ASSERT_EQ(openProtocol(r, path), ProtocolStatus::Ok);
  EXPECT_EQ(r.mode, RaceMode::Group);
  auto back = std::make_unique<ProtocolHeader>();
  ASSERT_EQ(readProtocolHeader(r, *back), ProtocolStatus::Ok) << r.message;
  EXPECT_EQ(back->settings.eventTitle, "Großer Preis"_cp);
  EXPECT_EQ(back->driverCount, 5);
  EXPECT_EQ(back->groupCount, 2);
  EXPECT_EQ(back->groupSizes[1], 2);
  EXPECT_EQ(back->drivers[3][kFieldLastName], "Dorn");
  RunRecord rec;
  EXPECT_EQ(readRunRecord(r, rec), ProtocolStatus::EndOfFile);
  closeProtocol(r);
}

TEST(ProtocolSetup, FreeRaceBlockAndRecordEndingInTitleAndMinutes) {
  TempDir dir;
  auto h = std::make_unique<ProtocolHeader>();
  h->mode = RaceMode::Free;
  setGroupSettings(h->settings);
  h->settings.trackLength = "184";
  h->driverCount = 3;
  h->drivers[0] = driver("7", "Anna", "Adam");
  h->drivers[1] = DriverFields{};  // an empty slot below the highest one
  h->drivers[2] = driver("50", "Cleo", "Cordes");
  std::string path = dir.file("frei.pro");
  ASSERT_EQ(writeFreeHeader(path, *h), 0);
  std::vector<std::string> lines{
      "PROTOKOLL2FREI", std::string(kEventTitle), "184", "N", "N", "N", "1", "3"};
  lines = concat(lines, driverLines(h->drivers[0]));
  lines.push_back("Ende Fahrer 1");
  lines = concat(lines, std::vector<std::string>(12, ""));
  lines.push_back("Ende Fahrer 2");
  lines = concat(lines, driverLines(h->drivers[2]));
  lines.push_back("Ende Fahrer 3");
  lines.push_back("# 0#");
  lines.push_back("ENDE DER EINSTELLUNGEN");
  EXPECT_EQ(readFile(path), crlfLines(lines));

  auto rec = std::make_unique<RunRecord>();
  rec->driverCount = 1;
  rec->dateText = "02.05.1994";
  rec->startTime = 100;
  rec->drivers[0].identityLine = "7,Adam,Anna";
  rec->runNumber = 1;
  rec->closingLine = freeRaceClosingLine("", 5);
  TempDir scratch;
  ASSERT_EQ(writeRunRecord(path, *rec, RaceMode::Free, scratch.file("buff.dat")), 0);
  std::vector<std::string> after =
      concat(lines, {"Anzahl der Fahrer : 1", "Startzeit         : 02.05.1994,100", "7,Adam,Anna",
                     "0", "0", "Ende Fahrer 1", "# 1#", "@5"});
  EXPECT_EQ(readFile(path), crlfLines(after));
  EXPECT_EQ(readFile(scratch.file("buff.dat")), crlfLines(lines));

  int records = 0;
  Text message;
  EXPECT_EQ(readAll(path, records, message), ProtocolStatus::Ok) << message;
  EXPECT_EQ(records, 1);
  int last = 0;
  ASSERT_EQ(readLastRunNumber(path, last), 0);
  EXPECT_EQ(last, 1);
}

TEST(ProtocolRecord, GroupRecordLinesAndReadBack) {
  TempDir dir;
  std::string path = dir.file("rennen.pro");
  auto h = groupHeader();
  ASSERT_EQ(writeGroupHeader(path, *h), 0);
  std::string before = readFile(path);
  ASSERT_EQ(writeRunRecord(path, *sampleRecord(), RaceMode::Group, dir.file("buff.dat")), 0);
  EXPECT_EQ(readFile(path), before + crlfLines(kSampleRecordLines));
  EXPECT_EQ(readFile(dir.file("buff.dat")), before);

  ProtocolReader r;
  ASSERT_EQ(openProtocol(r, path), ProtocolStatus::Ok);
  auto back = std::make_unique<ProtocolHeader>();
  ASSERT_EQ(readProtocolHeader(r, *back), ProtocolStatus::Ok);
  auto rec = std::make_unique<RunRecord>();
  ASSERT_EQ(readRunRecord(r, *rec), ProtocolStatus::Ok) << r.message;
  EXPECT_EQ(rec->dateText, "01.05.1994");
  EXPECT_EQ(rec->startTime, 3270700);
  EXPECT_EQ(rec->drivers[0].laps, 3);
  EXPECT_EQ(rec->drivers[0].penaltyLaps, 1);
  EXPECT_EQ(rec->drivers[0].lapEntries[0], -905);
  EXPECT_EQ(rec->drivers[0].lapEntries[2], -2733);
  EXPECT_EQ(rec->drivers[1].laps, 0);
  EXPECT_EQ(rec->runNumber, 1);
  EXPECT_EQ(readRunRecord(r, *rec), ProtocolStatus::EndOfFile);
  closeProtocol(r);
}

TEST(ProtocolRecord, OefmavRecordsEndWithTheMarker) {
  TempDir dir;
  std::string path = dir.file("oe.pro");
  auto h = groupHeader();
  ASSERT_EQ(writeGroupHeader(path, *h), 0);
  std::string text = readFile(path);
  text.replace(0, 13, "PROTOKOLL2OEFMAV");
  writeFile(path, text);
  auto rec = sampleRecord();
  ASSERT_EQ(writeRunRecord(path, *rec, RaceMode::Oefmav, dir.file("buff.dat")), 0);
  rec->runNumber = 2;
  ASSERT_EQ(writeRunRecord(path, *rec, RaceMode::Oefmav, dir.file("buff.dat")), 0);
  std::string written = readFile(path);
  EXPECT_EQ(written.substr(written.size() - 6), "# 2#\r\n");
  int records = 0;
  Text message;
  EXPECT_EQ(readAll(path, records, message), ProtocolStatus::Ok) << message;
  EXPECT_EQ(records, 2);
}

TEST(RunNumbering, TwoGroupsThreeHeatsEach) {
  struct Case {
    int run;
    bool isFinal;
    int group, heat;
    const char* title;
  };
  const Case cases[] = {
      {1, false, 1, 1, " 1 Vorlauf, Gruppe A"}, {2, false, 2, 1, " 1 Vorlauf, Gruppe B"},
      {3, false, 1, 2, " 2 Vorlauf, Gruppe A"}, {4, false, 2, 2, " 2 Vorlauf, Gruppe B"},
      {5, false, 1, 3, " 3 Vorlauf, Gruppe A"}, {6, false, 2, 3, " 3 Vorlauf, Gruppe B"},
      {7, true, 1, 1, "FINALE Gruppe B"},       {8, true, 2, 1, "FINALE Gruppe A"},
  };
  for (const Case& c : cases) {
    RunDecode d = decodeRunNumber(c.run, 2, 3);
    EXPECT_EQ(d.isFinal, c.isFinal) << "run " << c.run;
    EXPECT_EQ(d.group, c.group) << "run " << c.run;
    EXPECT_EQ(d.heat, c.heat) << "run " << c.run;
    EXPECT_EQ(d.title, c.title) << "run " << c.run;
  }
  EXPECT_EQ(decodeRunNumber(12, 2, 10).title, " 6 Vorlauf, Gruppe B");
  // Three groups: the finals run C, B, A.
  EXPECT_EQ(decodeRunNumber(4, 3, 1).title, "FINALE Gruppe C");
  EXPECT_EQ(decodeRunNumber(6, 3, 1).title, "FINALE Gruppe A");
  // A group count of 0 (no number typed) must not divide by zero.
  EXPECT_EQ(decodeRunNumber(1, 0, 1).title, " 1 Vorlauf, Gruppe A");
}

TEST(RunNumbering, RunMarkers) {
  struct Case {
    const char* line;
    int run;
  };
  const Case cases[] = {{"# 0#", 0},   {"#12#", 12},       {"# 7#", 7},
                        {"#99#", 99},  {"", 99},           {"ENDE DES 3 LAUFS", 99},
                        {"#1#", 99},   {"#x1#", 99},       {"#1 #", 99},
                        {"#100#", 99}, {"# 3#trailing", 3}};
  for (const Case& c : cases) EXPECT_EQ(parseRunMarker(c.line), c.run) << '"' << c.line << '"';
  EXPECT_EQ(runMarker(3), "# 3#");
  EXPECT_EQ(runMarker(42), "#42#");
}

// A valid file with one group-race record, as lines, for the damage cases.
std::vector<std::string> validGroupFile() {
  return concat(expectedGroupSetup(*groupHeader()), kSampleRecordLines);
}

TEST(ProtocolDamage, RefusedWithMessage) {
  struct Case {
    const char* what;
    std::size_t line;  // 0-based line to change
    const char* text;
  };
  const std::size_t rec = 83;  // first line of the record
  const Case cases[] = {
      {"driver count not a number", 12, "fünf"},
      {"more than 100 drivers", 12, "101"},
      {"group sizes not the driver count", 15, "1"},
      {"more than 20 groups", 13, "21"},
      {"start number 51", 16, "51"},
      {"start number 0", 16, "0"},
      {"end line out of step", 28, "Ende Fahrer 9 Gruppe 1"},
      {"settings end missing", 81, "# 1#"},
      {"record driver count garbage", rec, "Anzahl der Fahrer : zwei"},
      {"start line garbage", rec + 1, "Startzeit         : 01.05.1994"},
      {"identity start number 77", rec + 2, "77,Adam,Vor1"},
      {"lap count above the lines", rec + 3, "4"},
      {"lap count 101", rec + 3, "101"},
      {"penalty 256", rec + 4, "256"},
      {"lap line not a number", rec + 6, "18,10"},
      {"run marker broken", rec + 13, "#1#"},
      {"closing line of another run", rec + 14, "ENDE DES 2 LAUFS"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::vector<std::string> lines = validGroupFile();
    lines[c.line] = c.text;
    std::string path = dir.file("kaputt.pro");
    writeFile(path, crlfLines(lines));
    int records = 0;
    Text message;
    EXPECT_EQ(readAll(path, records, message), ProtocolStatus::Damaged) << c.what;
    EXPECT_NE(message.find("Protokoll"), std::string::npos) << c.what;
    EXPECT_EQ(readFile(path), crlfLines(lines)) << c.what << ": file changed";
  }
  // Too many groups also when the setting itself is the cause.
  std::vector<std::string> lines = validGroupFile();
  lines[1] = "21";
  lines[13] = "21";
  writeFile(dir.file("gruppen.pro"), crlfLines(lines));
  int records = 0;
  Text message;
  EXPECT_EQ(readAll(dir.file("gruppen.pro"), records, message), ProtocolStatus::Damaged);
  EXPECT_NE(message.find("20 Gruppen"), std::string::npos) << message;
}

TEST(ProtocolDamage, EveryCutIsRefusedOrReadWhole) {
  std::vector<std::string> lines = validGroupFile();
  TempDir dir;
  std::string path = dir.file("kurz.pro");
  for (std::size_t keep = 1; keep < lines.size(); ++keep) {
    std::vector<std::string> head(lines.begin(), lines.begin() + static_cast<long>(keep));
    writeFile(path, crlfLines(head));
    int records = 0;
    Text message;
    ProtocolStatus s = readAll(path, records, message);
    // Only the end of the settings block is a clean end; every other cut is refused.
    if (keep == 83) {
      EXPECT_EQ(s, ProtocolStatus::Ok) << keep;
      EXPECT_EQ(records, 0);
    } else {
      EXPECT_EQ(s, ProtocolStatus::Damaged) << "cut after line " << keep;
    }
  }
}

// Blank lines an editor left at the end are no damage: the file reads whole, and the next
// run goes right after the last record. A blank line with a record after it stays damage.
TEST(ProtocolDamage, BlankLinesAtTheEndAreNoDamage) {
  TempDir dir;
  struct Case {
    const char* what;
    std::vector<std::string> tail;
    ProtocolStatus status;
  };
  const Case cases[] = {
      {"one empty line", {""}, ProtocolStatus::Ok},
      {"blanks, a tab and empty lines", {"", "   ", "\t", ""}, ProtocolStatus::Ok},
      {"a record after a blank line", concat({""}, kSampleRecordLines), ProtocolStatus::Damaged},
  };
  for (const Case& c : cases) {
    std::string path = dir.file("rennen.pro");
    writeFile(path, crlfLines(concat(validGroupFile(), c.tail)) + "\x1a");
    int records = 0;
    Text message;
    ASSERT_EQ(readAll(path, records, message), c.status) << c.what << ": " << message;
    if (c.status != ProtocolStatus::Ok) {
      EXPECT_NE(message.find("(Zeile 99)"), std::string::npos) << c.what << ": " << message;
      continue;
    }
    EXPECT_EQ(records, 1) << c.what;
    int last = 0;
    ASSERT_EQ(readLastRunNumber(path, last), 0);
    EXPECT_EQ(last, 1) << c.what;
    ASSERT_EQ(writeRunRecord(path, *sampleRecord(), RaceMode::Group, dir.file("buff.dat")), 0)
        << c.what;
    std::vector<std::string> lines = validGroupFile();
    EXPECT_EQ(readFile(path).substr(0, crlfLines(lines).size()), crlfLines(lines)) << c.what;
    EXPECT_EQ(readAll(path, records, message), ProtocolStatus::Ok) << c.what << ": " << message;
    EXPECT_EQ(records, 2) << c.what;
  }
}

TEST(ProtocolDamage, WrongHeaderIsNoProtocol) {
  TempDir dir;
  writeFile(dir.file("x.pro"), crlfLines({"FAHRERDATEN", "1"}));
  int records = 0;
  Text message;
  EXPECT_EQ(readAll(dir.file("x.pro"), records, message), ProtocolStatus::NotAProtocol);
  EXPECT_EQ(message, "Leider keine Protokolldatei");
  EXPECT_EQ(readAll(dir.file("fehlt.pro"), records, message), ProtocolStatus::OpenFailed);
}

// Every write step of recording fails in turn: the protocol is always the old one or the
// new one, whole, and a failure is reported as such.
TEST(ProtocolRecording, CrashSafeAtEveryWriteStep) {
  TempDir dir;
  std::string path = dir.file("rennen.pro");
  ASSERT_EQ(writeGroupHeader(path, *groupHeader()), 0);
  const std::string before = readFile(path);
  const std::string after = before + crlfLines(kSampleRecordLines);

  plat::setWriteFaultAt(0);
  ASSERT_EQ(writeRunRecord(path, *sampleRecord(), RaceMode::Group, dir.file("buff.dat")), 0);
  const int steps = plat::writeStepsTaken();
  ASSERT_GT(steps, 80);
  writeFile(path, before);

  for (int n = 1; n <= steps + 1; ++n) {
    plat::setWriteFaultAt(n);
    int code = writeRunRecord(path, *sampleRecord(), RaceMode::Group, dir.file("buff.dat"));
    plat::setWriteFaultAt(0);
    std::string now = readFile(path);
    if (n <= steps) {
      EXPECT_EQ(code, 101) << "step " << n;
      EXPECT_EQ(now, before) << "step " << n;
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(now, after);
      EXPECT_EQ(readFile(dir.file("buff.dat")), before);
    }
    EXPECT_TRUE(leftoverTempFiles(dir.work()).empty()) << "step " << n;
    writeFile(path, before);
  }
}

TEST(ProtocolRecording, NothingRecordedWhenFilesCannotBeOpened) {
  TempDir dir;
  EXPECT_EQ(
      writeRunRecord(dir.file("fehlt.pro"), *sampleRecord(), RaceMode::Group, dir.file("buff.dat")),
      2);
  EXPECT_FALSE(fileExists(dir.file("buff.dat")));
  std::string path = dir.file("rennen.pro");
  ASSERT_EQ(writeGroupHeader(path, *groupHeader()), 0);
  std::string before = readFile(path);
  EXPECT_EQ(writeRunRecord(path, *sampleRecord(), RaceMode::Group, dir.root() + "/nix/buff.dat"),
            3);
  EXPECT_EQ(readFile(path), before);
}

TEST(ProtocolRecording, LongFreeRunTitleSurvivesTheCopy) {
  // A 79-character title plus "@" and the minutes is longer than a text; later records
  // must not cut it.
  TempDir dir;
  std::string path = dir.file("frei.pro");
  auto h = std::make_unique<ProtocolHeader>();
  h->mode = RaceMode::Free;
  ASSERT_EQ(writeFreeHeader(path, *h), 0);
  auto rec = std::make_unique<RunRecord>();
  rec->runNumber = 1;
  rec->dateText = "01.01.2000";
  rec->closingLine = freeRaceClosingLine(std::string(79, 'T'), 12);
  ASSERT_EQ(writeRunRecord(path, *rec, RaceMode::Free, dir.file("buff.dat")), 0);
  rec->runNumber = 2;
  ASSERT_EQ(writeRunRecord(path, *rec, RaceMode::Free, dir.file("buff.dat")), 0);
  // The first record's closing line is followed by the second record, both whole.
  std::string text = readFile(path);
  EXPECT_NE(text.find(std::string(79, 'T') + "@12\r\nAnzahl der Fahrer"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 84), std::string(79, 'T') + "@12\r\n");
}

TEST(ProtocolRecord, RescueFileKeepsTheRunAndNeverReplacesAFile) {
  TempDir dir;
  const std::string path = dir.file("rennen.pro");
  ASSERT_EQ(writeGroupHeader(path, *groupHeader()), 0);
  const std::string before = readFile(path);
  // The protocol with the run: a protocol of its own to go on with.
  ASSERT_EQ(writeRescueFile(path, *sampleRecord(), RaceMode::Group, dir.file("rennen.r01")), 0);
  EXPECT_EQ(readFile(dir.file("rennen.r01")), before + crlfLines(kSampleRecordLines));
  EXPECT_EQ(readFile(path), before);
  // An existing file is never replaced.
  EXPECT_NE(writeRescueFile(path, *sampleRecord(), RaceMode::Group, dir.file("rennen.r01")), 0);
  EXPECT_EQ(readFile(dir.file("rennen.r01")), before + crlfLines(kSampleRecordLines));
  // Without a readable protocol, the run's lines alone.
  ASSERT_EQ(writeRescueFile(dir.file("fehlt.pro"), *sampleRecord(), RaceMode::Group,
                            dir.file("fehlt.r01")),
            0);
  EXPECT_EQ(readFile(dir.file("fehlt.r01")), crlfLines(kSampleRecordLines));
}

TEST(RaceModelRecord, RecordFromTheTimedRunAndTheNote) {
  TempDir dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.work().c_str()), 0);

  auto model = std::make_unique<RaceModel>();
  RaceModel& race = *model;
  clearDriverTable(race);
  race.mode = RaceMode::Group;
  setGroupSettings(race.settings);
  auto h = groupHeader();
  for (int i = 0; i < 5; ++i) race.drivers[i] = h->drivers[i];
  race.driverCount = 5;
  for (int k = 0; k < 5; ++k) race.groupAssignment[k] = static_cast<uint8_t>(k + 1);
  race.groupSizes[0] = 3;
  race.groupSizes[1] = 2;
  auto built = std::make_unique<ProtocolHeader>();
  headerFromModel(race, *built);
  ASSERT_EQ(writeGroupHeader("rennen.pro", *built), 0);
  EXPECT_EQ(readFile("rennen.pro"), crlfLines(expectedGroupSetup(*h)));
  std::string before = readFile("rennen.pro");

  race.nextRun = 1;
  race.runDriverCount = 2;
  race.startTime = 3270700;
  race.runDateText = "01.05.1994";
  resetRunSlots(race, race.startTime);
  race.slots[0].laps = 3;
  race.slots[0].lapEntries[0] = -905;
  race.slots[0].lapEntries[1] = 1810;
  race.slots[0].lapEntries[2] = -2733;
  race.slots[0].penaltyLaps = 1;
  EXPECT_TRUE(appendRunRecord(race, "rennen.pro"));
  EXPECT_EQ(readFile("rennen.pro"), before + crlfLines(kSampleRecordLines));
  EXPECT_EQ(readFile("buff.dat"), before);

  ASSERT_EQ(writeCurrentProtocolNote("C:/RENNEN/rennen.pro"), 0);
  EXPECT_EQ(readFile("buff.dat"), "C:/RENNEN/rennen.pro\r\n");
  Text name;
  ASSERT_EQ(readCurrentProtocolNote(name), 0);
  EXPECT_EQ(name, "C:/RENNEN/rennen.pro");
  EXPECT_FALSE(appendRunRecord(race, "fehlt.pro"));
  ASSERT_EQ(chdir(old), 0);
}

}  // namespace

TEST(ProtocolRecord, RunNinetyNineReadsBack) {
  TempDir dir;
  std::string path = dir.file("rennen.pro");
  ASSERT_EQ(writeGroupHeader(path, *groupHeader()), 0);
  auto record = sampleRecord();
  record->runNumber = 99;
  record->closingLine = groupRaceClosingLine(99);
  ASSERT_EQ(writeRunRecord(path, *record, RaceMode::Group, dir.file("buff.dat")), 0);
  int last = 0;
  ASSERT_EQ(readLastRunNumber(path, last), 0);
  EXPECT_EQ(last, 99);
  int records = 0;
  Text message;
  EXPECT_EQ(readAll(path, records, message), ProtocolStatus::Ok) << message;
  EXPECT_EQ(records, 1);
}
