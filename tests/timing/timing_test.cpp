// The timing run driven headless inside the test process: virtual clock, timed keys,
// scripted light barrier and the port trace; the slots are read from the program's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "racewriter.h"
#include "tests/support/zvtest.h"
#include "tests/timing/timingfixture.h"

using namespace zvtest;

namespace {

const char* const kClock = "01.05.1994 10:00:00.00";
constexpr int kStart = 3600000;  // 10:00:00.00 in hundredths

std::vector<std::string> baseFixture() {
  return {"mode=1",          "nextRun=1",          "groupCount=2",       "heatsPerGroup=3",
          "heatMinutes=10",  "heatsDropped=1",     "finalMinutes=15",    "eventTitle=Testlauf",
          "trackLength=179", "lightBarrier=N",     "trafficLight=N",     "digitalDisplay=N",
          "preRunMinutes=1", "driver=1,Anna,Adam", "driver=2,Bert,Berg", "driver=3,Cleo,Cordes"};
}

std::vector<std::string> with(std::vector<std::string> fixture,
                              const std::vector<std::string>& extra) {
  // A later line of the same name wins in the driver; drivers are appended.
  fixture.insert(fixture.end(), extra.begin(), extra.end());
  return fixture;
}

// "HH:MM:SS.hh" a number of hundredths later (within the day).
std::string later(const std::string& at, int hundredths) {
  int h = 0, m = 0, sec = 0, hs = 0;
  std::sscanf(at.c_str(), "%d:%d:%d.%d", &h, &m, &sec, &hs);
  int t = ((h * 60 + m) * 60 + sec) * 100 + hs + hundredths;
  char out[48];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d.%02d", t / 360000 % 24, t / 6000 % 60,
                t / 100 % 60, t % 100);
  return out;
}

// Return ends, J confirms, then the penalty of every driver, typed once the entry is there
// (keys typed before it appears are dropped).
std::vector<std::string> endKeys(const std::string& at, int drivers, bool confirm = true) {
  std::vector<std::string> k{"@" + at + " Enter"};
  if (confirm) k.push_back("\"J\"");
  for (int i = 0; i < drivers; ++i) {
    k.push_back(i == 0 ? "@" + later(at, 1) + " \"0\"" : "\"0\"");
    k.push_back("Enter");
  }
  return k;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Slot {
  int laps = -1, penalty = -1, last = 0, best = 0, total = 0;
  std::vector<int> entries;
};

struct Outcome {
  RunResult run;
  int result = -1, contacts = -1, expired = -1, start = -1;
  std::vector<Slot> slots;  // index 0 = position 1
  std::unique_ptr<TimingProgram> program;
};

Outcome runTimed(const TempDir& dir, const std::vector<std::string>& fixture,
                 const std::vector<std::string>& keys, std::map<std::string, std::string> env = {},
                 RunEventSink* events = nullptr) {
  if (!env.count("ZV_CLOCK")) env["ZV_CLOCK"] = kClock;
  timingfixture::InProcessRun r = timingfixture::runInProcess(dir, fixture, keys, env, events);
  Outcome o;
  o.run = r.screens;
  o.result = r.result;
  const TimingProgram& p = *r.program;
  o.contacts = p.timing.contacts.length;
  o.expired = p.timing.expired ? 1 : 0;
  o.start = p.race.startTime;
  for (int i = 1; i <= p.race.runDriverCount; ++i) {
    const RunSlot& s = p.race.slots[i - 1];
    Slot slot{s.laps, s.penaltyLaps, s.lastLap, s.bestLap, s.totalTime, {}};
    slot.entries.assign(s.lapEntries.begin(), s.lapEntries.begin() + s.laps);
    o.slots.push_back(slot);
  }
  o.program = std::move(r.program);
  return o;
}

// The first screen dump that shows the text, or empty.
std::string dumpShowing(const RunResult& r, const std::string& text) {
  for (int n = 1; n <= r.screenCount(); ++n)
    if (r.screenText(n).find(text) != std::string::npos) return r.screenText(n);
  return "";
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

int countLines(const std::string& path) {
  return fileExists(path) ? static_cast<int>(lines(readFile(path)).size()) : 0;
}

// Chain images latched on the port, decoded from the trace as the shift registers see it:
// positions 1..24 (index 0 unused).
std::vector<std::vector<int>> latchedImages(const std::string& tracePath) {
  std::vector<std::vector<int>> images;
  std::vector<int> shifted;
  int previous = 0;
  for (const std::string& l : lines(readFile(tracePath))) {
    std::istringstream in(l);
    int address = 0;
    std::string second;
    in >> address >> second;
    if (second == "read") continue;
    int v = std::stoi(second);
    if ((v & 2) && !(previous & 2)) shifted.push_back(v & 1);
    if ((v & 4) && !(previous & 4)) {
      std::vector<int> image(25, 0);
      for (int p = 1; p <= 24 && p <= static_cast<int>(shifted.size()); ++p)
        image[p] = shifted[shifted.size() - static_cast<std::size_t>(p)];
      images.push_back(image);
      shifted.clear();
    }
    previous = v;
  }
  return images;
}

int digitOf(const std::vector<int>& image, int position) {
  return image[position] + 2 * image[position + 1] + 4 * image[position + 2] +
         8 * image[position + 3];
}

TEST(TimingRun, LapKeyStoresRunTimeAndPenaltiesAreChecked) {
  TempDir dir;
  Outcome o = runTimed(dir, baseFixture(),
                       {"Enter", "@10:00:09.05 \"1\"", "@10:00:20.00 \"2\"", "@10:00:30.00 \"1\"",
                        "@10:00:40.00 Esc", "\"N\"", "@10:00:41.00 Enter", "\"J\"",
                        // penalties: refused texts, then accepted numbers
                        "@10:00:41.01 \"abc\"", "Enter", "\"256\"", "Enter", "\"-1\"", "Enter",
                        "\"7\"", "Enter", "Enter", "\"0\"", "Enter", "\"255\"", "Enter"},
                       {{"ZV_SOUND", dir.root() + "/sound"}});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.start, kStart);
  ASSERT_EQ(o.slots.size(), 3u);
  EXPECT_EQ(o.slots[0].entries, (std::vector<int>{905, 3000}));
  EXPECT_EQ(o.slots[0].last, 2095);
  EXPECT_EQ(o.slots[0].best, 905);
  EXPECT_EQ(o.slots[0].total, 3000);
  EXPECT_EQ(o.slots[1].entries, (std::vector<int>{2000}));
  EXPECT_EQ(o.slots[2].laps, 0);
  EXPECT_EQ(o.slots[0].penalty, 7);
  EXPECT_EQ(o.slots[1].penalty, 0);  // an empty line is refused too, then 0
  EXPECT_EQ(o.slots[2].penalty, 255);
  // The two questions and four refused penalty inputs beep; laps do not without the barrier.
  EXPECT_EQ(countLines(dir.root() + "/sound"), 6);
  EXPECT_FALSE(dumpShowing(o.run, "Lauf beenden ?").empty());
  std::string question = dumpShowing(o.run, "Wirklich abbrechen ?");
  ASSERT_FALSE(question.empty());
  EXPECT_EQ(cells(question, 7, 31, 33), "  2");
  EXPECT_EQ(cells(question, 7, 38, 48), "00:00:20:95");
  EXPECT_EQ(cells(question, 7, 52, 62), "00:00:09:05");
  EXPECT_EQ(cells(question, 3, 69, 79), "10:00:40:00");
  EXPECT_EQ(cells(question, 23, 23, 33), "00:00:40:00");
  EXPECT_EQ(cells(question, 24, 23, 33), "00:09:20:00");
  EXPECT_EQ(cells(question, 24, 53, 75), "Startzeit : 10:00:00:00");
  EXPECT_EQ(cells(question, 23, 53, 75), "Endzeit   : 10:10:00:00");
  EXPECT_FALSE(dumpShowing(o.run, "Bitte eine ganze Zahl von 0 bis 255").empty());
}

TEST(TimingRun, RunScreenLayout) {
  TempDir dir;
  Outcome o = runTimed(dir, with(baseFixture(), {"lightBarrier=J", "trafficLight=J", "nextRun=4"}),
                       {"Esc"});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  EXPECT_EQ(o.result, 0);
  std::string s = o.run.screenText(1);
  EXPECT_EQ(cells(s, 1, 1, 18), "Start mit [RETURN]");
  EXPECT_EQ(cells(s, 1, 64, 80), "Abbruch mit [ESC]");
  EXPECT_NE(row(s, 1).find("Testlauf"), std::string::npos);
  EXPECT_NE(row(s, 2).find(" 2 Vorlauf, Gruppe B"), std::string::npos);
  EXPECT_EQ(cells(s, 3, 2, 22), "Fahrzeit : 10 Minuten");
  EXPECT_EQ(cells(s, 5, 4, 6), "Nr.");
  EXPECT_EQ(cells(s, 5, 74, 77), "Rang");
  EXPECT_EQ(cells(s, 8, 4, 4), "2");
  EXPECT_EQ(cells(s, 8, 9, 17), "Berg Bert");
  EXPECT_EQ(cells(s, 7, 7, 7), "│");
  EXPECT_EQ(cells(s, 20, 3, 5), "───");
  EXPECT_EQ(cells(s, 21, 6, 16), "Kontakte : ");
  EXPECT_EQ(cells(s, 23, 38, 45), "██ ┌┐ ┌┐");
  EXPECT_EQ(cells(s, 24, 38, 45), "██ └┘ └┘");
  std::string attributes = readFile(o.run.screensDir + "/001.attr");
  EXPECT_EQ(attributeAt(attributes, 38, 23) & 0x0F, 12);
  EXPECT_EQ(attributeAt(attributes, 41, 23) & 0x0F, 14);
  EXPECT_EQ(attributeAt(attributes, 44, 24) & 0x0F, 10);
}

TEST(TimingRun, EqualLapsRankedByTotalTimeAndNoLapNoPlace) {
  TempDir dir;
  Outcome o =
      runTimed(dir, with(baseFixture(), {"trackLength=10"}),
               concat({"Enter", "@10:00:45.00 \"1\"", "@10:00:50.00 \"2\"", "@10:01:00.00 \"3\"",
                       "@10:01:10.00 \"3\"", "@10:01:20.00 \"1\"", "@10:01:25.00 Esc", "\"N\""},
                      endKeys("10:01:30.00", 3)));
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  std::string s = dumpShowing(o.run, "Wirklich abbrechen");
  ASSERT_FALSE(s.empty());
  // Laps: Adam 2 (at 80 s), Cordes 2 (at 70 s), Berg 1.
  EXPECT_EQ(cells(s, 9, 75, 76), " 1");
  EXPECT_EQ(cells(s, 7, 75, 76), " 2");
  EXPECT_EQ(cells(s, 8, 75, 76), " 3");
  EXPECT_EQ(o.slots[0].entries, (std::vector<int>{4500, 8000}));
  EXPECT_EQ(cells(s, 7, 66, 69), "0.90");  // 2 laps, 20 m in 80 s
  EXPECT_EQ(cells(s, 8, 66, 69), "0.72");  // 1 lap, 10 m in 50 s
}

TEST(TimingRun, FirstLapSpeedAndDriverWithoutPlace) {
  TempDir dir;
  Outcome o = runTimed(dir, with(baseFixture(), {"trackLength=10"}),
                       concat({"Enter", "@10:00:45.00 \"1\"", "@10:00:50.00 Esc", "\"N\""},
                              endKeys("10:00:55.00", 3)));
  std::string s = dumpShowing(o.run, "Wirklich abbrechen");
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(cells(s, 7, 66, 69), "0.80");
  EXPECT_EQ(cells(s, 7, 75, 76), " 1");
  EXPECT_EQ(cells(s, 8, 75, 76), "  ");
}

TEST(TimingRun, SpeedStaysInItsColumn) {
  TempDir dir;
  // A key pressed half a second after the start gives 1288.80 km/h; the next lap's 21.48
  // must not keep digits of it, nor the column line at 72 be overwritten.
  Outcome o = runTimed(dir, baseFixture(),
                       concat({"Enter", "@10:00:00.50 \"1\"", "@10:00:01.00 Esc", "\"N\"",
                               "@10:01:00.00 \"1\"", "@10:01:01.00 Esc", "\"N\""},
                              endKeys("10:01:02.00", 3)));
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  std::string first = dumpShowing(o.run, "Wirklich abbrechen");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(cells(first, 7, 66, 72), "1289  │");
  std::string later;
  for (int n = 1; n <= o.run.screenCount(); ++n)
    if (o.run.screenText(n).find("Wirklich abbrechen") != std::string::npos)
      later = o.run.screenText(n);
  EXPECT_EQ(cells(later, 7, 66, 72), "21.48 │");
}

TEST(TimingRun, ExpiryAtFirstNegativeRemainingTime) {
  TempDir dir;
  Outcome o = runTimed(
      dir, with(baseFixture(), {"heatMinutes=1"}),
      {"Enter", "@10:01:00.00 \"1\"", "@10:01:00.01 \"2\"", "@10:01:02.00 Esc", "\"N\"",
       "@10:01:03.00 Enter", "@10:01:03.01 \"0\"", "Enter", "\"0\"", "Enter", "\"0\"", "Enter"});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.expired, 1);
  std::string s = dumpShowing(o.run, "Wirklich abbrechen");
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(cells(s, 7, 35, 35), " ");  // counted at remaining time 0: not yet expired
  EXPECT_EQ(cells(s, 8, 35, 35), "☺");
  EXPECT_EQ(cells(s, 24, 6, 26), "-- Zeit abgelaufen --");
  // Return after expiry ends the run without the question.
  EXPECT_TRUE(dumpShowing(o.run, "Lauf beenden").empty());
  EXPECT_EQ(o.slots[1].entries, (std::vector<int>{6001}));
}

TEST(TimingRun, AnsweringNoToEndingGoesOn) {
  TempDir dir;
  Outcome o = runTimed(dir, baseFixture(),
                       concat({"Enter", "@10:00:10.00 Enter", "\"N\"", "@10:00:12.00 \"1\""},
                              endKeys("10:00:20.00", 3)));
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.slots[0].entries, (std::vector<int>{1200}));
}

TEST(TimingRun, EscapeConfirmedAbortsAndRecordsNothing) {
  TempDir dir;
  std::string protocol = crlfLines({"PROTOKOLL2_94", "unverändert"});
  writeFile(dir.file("rennen.pro"), protocol);
  Outcome o = runTimed(dir, with(baseFixture(), {"protocol=rennen.pro", "trafficLight=J"}),
                       {"Enter", "@10:00:10.00 \"1\"", "@10:00:20.00 Esc", "\"J\""},
                       {{"ZV_PORT_TRACE", dir.root() + "/trace"}});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(readFile(dir.file("rennen.pro")), protocol);
  EXPECT_FALSE(fileExists(dir.file("buff.dat")));
  // Abort with the traffic light: red on, yellow and green off.
  std::vector<std::vector<int>> images = latchedImages(dir.root() + "/trace");
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(images.back()[17], 1);
  EXPECT_EQ(images.back()[18], 0);
  EXPECT_EQ(images.back()[19], 0);
  // Escape while waiting for the start returns at once.
  TempDir dir2;
  Outcome w = runTimed(dir2, baseFixture(), {"Esc"});
  EXPECT_EQ(w.result, 0);
}

TEST(TimingRun, FinishedRunIsAppendedToTheProtocol) {
  TempDir dir;
  std::string protocol = crlfLines({"PROTOKOLL2_94", "# 0#", "ENDE DER EINSTELLUNGEN"});
  writeFile(dir.file("rennen.pro"), protocol);
  Outcome o = runTimed(dir, with(baseFixture(), {"protocol=rennen.pro"}),
                       concat({"Enter", "@10:00:09.05 \"1\""}, endKeys("10:00:15.00", 3)));
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  std::string text = readFile(dir.file("rennen.pro"));
  EXPECT_EQ(text.substr(0, protocol.size()), protocol);
  EXPECT_NE(text.find("Startzeit         : 01.05.1994,3600000\r\n1,Adam,Anna\r\n1\r\n0\r\n905\r\n"
                      "Ende Fahrer 1\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.substr(text.size() - 24), "# 1#\r\nENDE DES 1 LAUFS\r\n");
  EXPECT_EQ(readFile(dir.file("buff.dat")), protocol);
}

// Light barrier: contacts at 5.00 and 7.00 s, each a change of the reading from 1 to 0.
std::vector<std::string> twoContacts() {
  return {"10:00:00.00 1", "10:00:05.00 0", "10:00:05.10 1", "10:00:07.00 0", "10:00:07.10 1"};
}

TEST(TimingRunBarrier, ContactsQueueOldestFirstAndKeyWithoutContactBeeps) {
  TempDir dir;
  writeFile(dir.root() + "/barrier", crlfLines(twoContacts()));
  Outcome o =
      runTimed(dir, with(baseFixture(), {"lightBarrier=J"}),
               concat({"Enter", "@10:00:08.00 \"1\"", "@10:00:09.00 \"2\"", "@10:00:10.00 \"1\"",
                       "@10:00:11.00 Esc", "\"N\""},
                      endKeys("10:00:12.00", 3)),
               {{"ZV_BARRIER", dir.root() + "/barrier"}, {"ZV_SOUND", dir.root() + "/sound"}});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  // A contact-timed lap stores the contact's run time, negated; a lap without a contact
  // the key's, as it is.
  EXPECT_EQ(o.slots[0].entries, (std::vector<int>{-500, 1000}));
  EXPECT_EQ(o.slots[1].entries, (std::vector<int>{-700}));
  EXPECT_EQ(o.slots[1].last, 700);  // from the contact at 7.00
  // Driver 1: first lap to the contact at 5.00, second from there to the key at 10.00.
  EXPECT_EQ(o.slots[0].best, 500);
  EXPECT_EQ(o.slots[0].last, 500);
  EXPECT_EQ(o.contacts, 0);
  // Two contacts and the key without a contact beep, and the two questions.
  EXPECT_EQ(countLines(dir.root() + "/sound"), 5);
  std::string s = dumpShowing(o.run, "Wirklich abbrechen");
  EXPECT_EQ(cells(s, 21, 17, 18), "  ");
}

TEST(TimingRunBarrier, SpaceDuplicatesNewestBackspaceDropsIt) {
  TempDir dir;
  writeFile(dir.root() + "/barrier", crlfLines(twoContacts()));
  Outcome o = runTimed(dir, with(baseFixture(), {"lightBarrier=J"}),
                       concat({"Enter", "@10:00:08.00 Space", "@10:00:08.10 Space",
                               "@10:00:08.20 Backspace", "@10:00:08.30 Esc", "\"N\"",
                               "@10:00:09.00 \"3\"", "@10:00:09.10 \"1\"", "@10:00:09.20 \"2\""},
                              endKeys("10:00:12.00", 3)),
                       {{"ZV_BARRIER", dir.root() + "/barrier"}});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  std::string s = dumpShowing(o.run, "Wirklich abbrechen");
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(cells(s, 21, 17, 20), "♥♥♥ ");
  // Queue 5.00, 7.00, 7.00: taken oldest first by drivers 3, 1, 2.
  EXPECT_EQ(o.slots[2].last, 500);
  EXPECT_EQ(o.slots[0].last, 700);
  EXPECT_EQ(o.slots[1].last, 700);
  EXPECT_EQ(o.slots[1].entries, (std::vector<int>{-700}));
  EXPECT_EQ(o.contacts, 0);
}

TEST(TimingRunBarrier, ContactsWhileAQuestionIsOpenAreKept) {
  TempDir dir;
  writeFile(dir.root() + "/barrier", crlfLines({"10:00:00.00 1", "10:00:06.00 0", "10:00:06.10 1",
                                                "10:00:13.00 0", "10:00:13.10 1"}));
  Outcome o =
      runTimed(dir, with(baseFixture(), {"lightBarrier=J"}),
               concat({"Enter", "@10:00:05.00 Enter", "@10:00:08.00 \"N\"", "@10:00:09.00 \"1\"",
                       "@10:00:12.00 Esc", "@10:00:14.00 \"N\"", "@10:00:15.00 Esc", "\"N\""},
                      endKeys("10:00:16.00", 3)),
               {{"ZV_BARRIER", dir.root() + "/barrier"}});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  EXPECT_EQ(o.slots[0].entries, (std::vector<int>{-600}));
  EXPECT_EQ(o.slots[0].last, 600);
  // The contact during the second question stays queued, and its mark is shown again.
  EXPECT_EQ(o.contacts, 1);
  std::string s;
  for (int n = 1; n <= o.run.screenCount(); ++n)
    if (o.run.screenText(n).find("Wirklich abbrechen") != std::string::npos)
      s = o.run.screenText(n);
  EXPECT_EQ(cells(s, 21, 17, 18), "♥ ");
}

// Space copies the most recent contact; before the first one there is nothing to copy, and
// the key is refused with a beep.
TEST(TimingRunBarrier, SpaceBeforeAnyContactIsRefused) {
  TempDir dir;
  writeFile(dir.root() + "/barrier", crlfLines({"10:00:00.00 1"}));
  Outcome o = runTimed(
      dir, with(baseFixture(), {"lightBarrier=J"}),
      concat({"Enter", "@10:00:03.00 Space", "@10:00:04.00 \"1\""}, endKeys("10:00:12.00", 3)),
      {{"ZV_BARRIER", dir.root() + "/barrier"}, {"ZV_SOUND", dir.root() + "/sound"}});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  EXPECT_EQ(o.slots[0].entries, (std::vector<int>{400}));
  EXPECT_EQ(o.slots[0].last, 400);
  // Space, the lap without a contact, and the question at the end.
  EXPECT_EQ(countLines(dir.root() + "/sound"), 3);
}

TEST(TimingRunLimits, QueueLapsAndDrivers) {
  TempDir dir;
  // 21 contacts, one every 0.2 s from 1.0 s on.
  std::vector<std::string> barrier{"10:00:00.00 1"};
  for (int k = 0; k < 21; ++k) {
    char a[32], b[32];
    std::snprintf(a, sizeof a, "10:00:%02d.%02d 0", 1 + (k * 20) / 100, (k * 20) % 100);
    std::snprintf(b, sizeof b, "10:00:%02d.%02d 1", 1 + (k * 20 + 10) / 100, (k * 20 + 10) % 100);
    barrier.push_back(a);
    barrier.push_back(b);
  }
  writeFile(dir.root() + "/barrier", crlfLines(barrier));
  std::vector<std::string> fixture = with(baseFixture(), {"lightBarrier=J"});
  for (int d = 4; d <= 21; ++d)
    fixture.push_back("driver=" + std::to_string(d) + ",F" + std::to_string(d) + ",L" +
                      std::to_string(d));
  std::vector<std::string> keys{"Enter",
                                "@10:00:06.00 \"a\""};  // 'a' is the key of start number 21
  for (int k = 0; k < 101; ++k) keys.push_back("@10:00:07.00 \"1\"");
  keys = concat(keys, endKeys("10:00:20.00", 21));
  Outcome o =
      runTimed(dir, fixture, keys,
               {{"ZV_BARRIER", dir.root() + "/barrier"}, {"ZV_SOUND", dir.root() + "/sound"}});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  ASSERT_EQ(o.slots.size(), 21u);
  EXPECT_EQ(o.slots[20].laps, 0);   // the 21st driver is not counted
  EXPECT_EQ(o.slots[0].laps, 100);  // the 101st lap is ignored
  // 20 contacts queued, the 21st ignored; driver 1's first 20 laps took them.
  EXPECT_EQ(o.slots[0].entries[19], -480);  // the contact at 4.80
  EXPECT_EQ(o.slots[0].entries[20], 700);
  EXPECT_EQ(o.contacts, 0);
  // Beeps: 20 contacts + the ignored 21st + driver 21 + 80 laps without a contact + lap 101,
  // and the question at the end.
  EXPECT_EQ(countLines(dir.root() + "/sound"), 20 + 1 + 1 + 80 + 1 + 1);
}

TEST(TimingRunChain, CountdownLightsRedAtOnceAndSendsOnlyChangedDigits) {
  TempDir dir;
  Outcome o = runTimed(
      dir, with(baseFixture(), {"digitalDisplay=J", "preRunMinutes=1"}),
      // Tab during the countdown is read and ignored (and shows the screen).
      concat({"Enter", "@10:00:01.00 Tab", "@10:01:00.00 Esc", "\"N\""}, endKeys("10:01:30.00", 3)),
      {{"ZV_PORT_TRACE", dir.root() + "/trace"}});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  EXPECT_EQ(o.result, 1);
  std::vector<std::vector<int>> images = latchedImages(dir.root() + "/trace");
  ASSERT_GT(images.size(), 10u);
  // Display enable first, then the four digits dark.
  EXPECT_EQ(images[0][20], 1);
  const int positions[4] = {1, 5, 9, 13};
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(digitOf(images[k], positions[k - 1]), 15) << k;
  // Red within the first latches, before the countdown shows 58 seconds.
  std::size_t red = 0, at58 = 0;
  for (std::size_t k = 0; k < images.size(); ++k) {
    if (!red && images[k][17]) red = k;
    if (!at58 && digitOf(images[k], 9) == 5 && digitOf(images[k], 13) == 8) at58 = k;
  }
  ASSERT_GT(red, 0u);
  EXPECT_LT(red, 10u);
  EXPECT_LT(red, at58);
  // One minute of countdown: every second one digit latch, every ten seconds one more;
  // never the chain on every pass.
  std::size_t startDark = 0;  // the start sequence darkens all four digits again
  for (std::size_t k = at58; k < images.size(); ++k)
    if (digitOf(images[k], 1) == 15 && digitOf(images[k], 5) == 15 && digitOf(images[k], 9) == 15 &&
        digitOf(images[k], 13) == 15) {
      startDark = k;
      break;
    }
  ASSERT_GT(startDark, at58);
  EXPECT_LT(startDark, 90u);
  // Each latch in the countdown changes exactly one digit.
  for (std::size_t k = 6; k + 4 < startDark; ++k) {
    int changed = 0;
    for (int p : {1, 5, 9, 13}) changed += digitOf(images[k], p) != digitOf(images[k - 1], p);
    EXPECT_EQ(changed, 1) << "latch " << k;
  }
  // The countdown line is gone again and the run's clocks are back in its place.
  std::string running = dumpShowing(o.run, "Wirklich abbrechen");
  ASSERT_FALSE(running.empty());
  EXPECT_EQ(cells(running, 23, 6, 22), "Fahrzeit       : ");
  EXPECT_EQ(row(running, 23).find("Zeit bis zum Start"), std::string::npos);
  EXPECT_FALSE(dumpShowing(o.run, "Zeit bis zum Start : 00:00:59").empty());
  // The run started when the countdown reached 0.
  EXPECT_GE(o.start, kStart + 5900);
  EXPECT_LE(o.start, kStart + 6000);
}

// The display counts the remaining time down second by second, also while "Wirklich
// abbrechen ?" is open from 10 to 15 s into the run: the units of seconds never jump.
TEST(TimingRunChain, DisplayCountsOnWhileAQuestionIsOpen) {
  TempDir dir;
  Outcome o = runTimed(
      dir, with(baseFixture(), {"digitalDisplay=J", "preRunMinutes=1"}),
      concat({"Enter", "@10:01:10.00 Esc", "@10:01:15.00 \"N\""}, endKeys("10:01:20.00", 3)),
      {{"ZV_PORT_TRACE", dir.root() + "/trace"}});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  std::vector<std::vector<int>> images = latchedImages(dir.root() + "/trace");
  std::size_t startDark = 0;  // the start sequence darkens all four digits: the run follows
  for (std::size_t k = 0; k < images.size(); ++k)
    if (digitOf(images[k], 1) == 15 && digitOf(images[k], 5) == 15 && digitOf(images[k], 9) == 15 &&
        digitOf(images[k], 13) == 15)
      startDark = k;
  std::vector<int> units;  // the units of seconds as they change in the run
  for (std::size_t k = startDark + 1; k < images.size() && images[k][20] == 1; ++k) {
    int u = digitOf(images[k], 13);  // until the end of the run clears the chain
    if (u != 15 && (units.empty() || units.back() != u)) units.push_back(u);
  }
  ASSERT_GE(units.size(), 19u);
  for (std::size_t k = 1; k < units.size(); ++k)
    EXPECT_EQ(units[k], (units[k - 1] + 9) % 10) << "change " << k;
}

// Barrier reads in the trace while the signal line (position 21) was latched on.
int barrierReadsWhileSignalOn(const std::string& tracePath) {
  int previous = 0, reads = 0;
  bool signalOn = false;
  std::vector<int> bits;
  for (const std::string& l : lines(readFile(tracePath))) {
    std::istringstream in(l);
    int address = 0;
    std::string second;
    in >> address >> second;
    if (second == "read") {
      reads += signalOn ? 1 : 0;
      continue;
    }
    int v = std::stoi(second);
    if ((v & 2) && !(previous & 2)) bits.push_back(v & 1);
    if ((v & 4) && !(previous & 4)) {
      signalOn = bits.size() >= 21 && bits[bits.size() - 21] == 1;
      bits.clear();
    }
    previous = v;
  }
  return reads;
}

TEST(TimingRunChain, ExpirySignalPulseEndsWhileAQuestionWaits) {
  TempDir dir;
  writeFile(dir.root() + "/barrier", crlfLines({"10:00:00.00 0"}));
  Outcome o =
      runTimed(dir, with(baseFixture(), {"lightBarrier=J", "heatMinutes=1"}),
               {"Enter", "@10:01:00.05 Esc", "@10:01:05.00 \"N\"", "@10:01:06.00 Enter",
                "@10:01:06.01 \"0\"", "Enter", "\"0\"", "Enter", "\"0\"", "Enter"},
               {{"ZV_PORT_TRACE", dir.root() + "/trace"}, {"ZV_BARRIER", dir.root() + "/barrier"}});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  EXPECT_EQ(o.expired, 1);
  // Samples come every 180 us: 200 ms of pulse are some 1,100 reads, not the 5 s the
  // question stayed open.
  int reads = barrierReadsWhileSignalOn(dir.root() + "/trace");
  EXPECT_GT(reads, 900);
  EXPECT_LT(reads, 1500);
}

TEST(TimingRunChain, ExpirySignalPulseEndsBeforeAnAbortAnswered) {
  TempDir dir;
  // Without the barrier: expiry at 10:01:06.21 (after the light sequence), Escape at once,
  // the abort confirmed 4 s later.
  Outcome o = runTimed(dir, with(baseFixture(), {"trafficLight=J", "heatMinutes=1"}),
                       {"Enter", "@10:01:06.25 Esc", "@10:01:10.00 \"J\""},
                       {{"ZV_PORT_TRACE", dir.root() + "/trace"}});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  EXPECT_EQ(o.result, 0);
  std::vector<std::vector<int>> images = latchedImages(dir.root() + "/trace");
  ASSERT_GE(images.size(), 4u);
  // The signal went off before the abort set the lamps.
  for (std::size_t k = images.size() - 3; k < images.size(); ++k) EXPECT_EQ(images[k][21], 0) << k;
  EXPECT_EQ(images.back()[17], 1);
}

TEST(TimingRunChain, StartSequenceExpiryAndEndBits) {
  TempDir dir;
  Outcome o = runTimed(dir, with(baseFixture(), {"trafficLight=J", "heatMinutes=1"}),
                       concat({"Enter"}, endKeys("10:01:30.00", 3, false)),
                       {{"ZV_PORT_TRACE", dir.root() + "/trace"}});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  // Start after 6.2 s of light sequence.
  EXPECT_EQ(o.start, kStart + 620);
  std::vector<std::vector<int>> images = latchedImages(dir.root() + "/trace");
  std::vector<std::string> lamps;  // red yellow green signal per latch, after the digits
  for (std::size_t k = 4; k < images.size(); ++k)
    lamps.push_back(std::to_string(images[k][17]) + std::to_string(images[k][18]) +
                    std::to_string(images[k][19]) + std::to_string(images[k][21]));
  std::vector<std::string> expected = {
      "1000", "1100",                  // red, red and yellow
      "0100", "0000", "0010", "0011",  // green on with the signal
      "0010",                          // signal pulse over
      "0000",                          // green off after 30 s
      "1000", "1000", "1000", "1001",  // expiry: red, yellow and green off, signal
      "1000"};                         // signal pulse over
  EXPECT_EQ(lamps, expected);
  for (int p : {1, 5, 9, 13}) EXPECT_EQ(digitOf(images[3], p), 15);
  // The expiry line ends just before the picture: the red lamp stays whole beside it.
  std::string s = dumpShowing(o.run, "Zeit abgelaufen");
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(cells(s, 23, 38, 45), "██ ┌┐ ┌┐");
  EXPECT_EQ(cells(s, 24, 38, 45), "██ └┘ └┘");
}

}  // namespace

// Drivers 27 and 36 have the lap keys j and n by default.
TEST(TimingRunQuestions, LapKeysWhileAQuestionIsOpenAreCountedAndOnlyCapitalsAnswer) {
  TempDir dir;
  Outcome o =
      runTimed(dir, with(baseFixture(), {"driver=27,Jana,Jung", "driver=36,Nils,Noack"}),
               concat({"Enter", "@10:00:05.00 \"1\"", "@10:00:10.00 Enter", "@10:00:11.00 \"j\"",
                       "@10:00:12.00 \"n\"", "@10:00:13.00 \"1\"", "@10:00:14.00 \"N\"",
                       "@10:00:20.00 Esc", "@10:00:21.00 \"j\"", "@10:00:22.00 \"N\""},
                      endKeys("10:00:30.00", 5)));
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  ASSERT_EQ(o.result, 1);
  ASSERT_EQ(o.slots.size(), 5u);
  EXPECT_EQ(o.slots[0].entries, (std::vector<int>{500, 1300}));
  EXPECT_EQ(o.slots[3].entries, (std::vector<int>{1100, 2100}));
  EXPECT_EQ(o.slots[4].entries, (std::vector<int>{1200}));
  EXPECT_EQ(o.slots[3].last, 1000);

  std::string ending = dumpShowing(o.run, "Lauf beenden ?");
  ASSERT_FALSE(ending.empty());
  EXPECT_NE(ending.find("Lauf beenden ? Antwort mit Umschalt (J/N)?"), std::string::npos);
  // Laps counted under the box are drawn once it has closed, places included.
  std::string abort = dumpShowing(o.run, "Wirklich abbrechen ? Antwort mit Umschalt (J/N)?");
  ASSERT_FALSE(abort.empty());
  EXPECT_EQ(cells(abort, 7, 31, 33), "  2");
  EXPECT_EQ(cells(abort, 7, 75, 76), " 1");
  EXPECT_EQ(cells(abort, 10, 31, 33), "  1");
  EXPECT_EQ(cells(abort, 10, 38, 48), "00:00:11:00");
  EXPECT_EQ(cells(abort, 10, 75, 76), " 2");
  EXPECT_EQ(cells(abort, 11, 75, 76), " 3");
}

// A tast.kbd may give a driver the capital J: pressed under "Wirklich abbrechen ?" it counts
// his lap and must not abort the run, since the small j answers.
TEST(TimingRunQuestions, CapitalJAsALapKeyDoesNotAnswer) {
  TempDir dir;
  std::vector<std::string> kbd{"TASTATURBELEGUNG und so", "$378", "J", "2", "3"};
  kbd.resize(52);
  writeFile(dir.file("tast.kbd"), crlfLines(kbd));
  Outcome o = runTimed(dir, with(baseFixture(), {"keys=file"}),
                       {"Enter", "@10:00:05.00 Esc", "@10:00:06.00 \"J\"", "@10:00:07.00 \"n\"",
                        "@10:00:10.00 Enter", "\"j\"", "@10:00:10.01 \"0\"", "Enter", "\"0\"",
                        "Enter", "\"0\"", "Enter"});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  EXPECT_EQ(o.result, 1);
  ASSERT_EQ(o.slots.size(), 3u);
  EXPECT_EQ(o.slots[0].entries, (std::vector<int>{600}));
}

// The time runs out while "Lauf beenden ?" is open: the lap counted under the box carries
// the mark of a lap after expiry, and the expiry shows once the box has closed.
TEST(TimingRunQuestions, TimeRunningOutUnderAQuestion) {
  TempDir dir;
  Outcome o = runTimed(dir, with(baseFixture(), {"heatMinutes=1"}),
                       {"Enter", "@10:00:50.00 Enter", "@10:01:05.00 \"1\"", "@10:01:06.00 \"N\"",
                        "@10:01:08.00 Esc", "\"N\"", "@10:01:10.00 Enter", "@10:01:10.01 \"0\"",
                        "Enter", "\"0\"", "Enter", "\"0\"", "Enter"});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  EXPECT_EQ(o.expired, 1);
  EXPECT_EQ(o.slots[0].entries, (std::vector<int>{6500}));
  std::string s = dumpShowing(o.run, "Wirklich abbrechen");
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(cells(s, 7, 35, 35), "☺");
  EXPECT_EQ(cells(s, 24, 6, 26), "-- Zeit abgelaufen --");
}

// Two keys on one contact and its Space copy give a lap of no length. It stays in the
// protocol but must not stand as a best lap no later lap can beat.
TEST(TimingRunBarrier, LapOfNoLengthIsNoBestLap) {
  TempDir dir;
  writeFile(dir.root() + "/barrier",
            crlfLines({"10:00:00.00 1", "10:00:09.00 0", "10:00:09.10 1"}));
  Outcome o =
      runTimed(dir, with(baseFixture(), {"lightBarrier=J"}),
               concat({"Enter", "@10:00:09.50 Space", "@10:00:09.60 \"1\"", "@10:00:09.70 \"1\"",
                       "@10:00:19.00 \"1\"", "@10:00:25.00 \"1\"", "@10:00:26.00 Esc", "\"N\""},
                      endKeys("10:00:30.00", 3)),
               {{"ZV_BARRIER", dir.root() + "/barrier"}});
  ASSERT_EQ(o.run.exitCode, 0) << o.run.err;
  EXPECT_EQ(o.slots[0].entries, (std::vector<int>{-900, -900, 1900, 2500}));
  EXPECT_EQ(o.slots[0].best, 600);
  std::string s = dumpShowing(o.run, "Wirklich abbrechen");
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(cells(s, 7, 52, 62), "00:00:06:00");
}

namespace {

// The light-barrier run of the exact contact times: driver 1 takes a contact at 1.03 two
// seconds later, drivers 2 and 3 a contact at 6.00 and its Space copy, Backspace drops the
// contact at 8.40 and driver 1 takes the one at 8.00, then a key of his finds the queue empty.
std::vector<std::string> exactTimesBarrier() {
  return {"10:00:00.00 1", "10:00:01.03 0", "10:00:01.13 1", "10:00:06.00 0", "10:00:06.10 1",
          "10:00:08.00 0", "10:00:08.10 1", "10:00:08.40 0", "10:00:08.45 1"};
}

std::vector<std::string> exactTimesKeys() {
  return concat({"Enter", "@10:00:03.03 \"1\"", "@10:00:04.00 Esc", "\"N\"", "@10:00:06.50 Space",
                 "@10:00:07.00 \"2\"", "@10:00:07.10 \"3\"", "@10:00:08.50 Backspace",
                 "@10:00:09.00 \"1\"", "@10:00:10.00 \"1\"", "@10:00:11.00 Esc", "\"N\""},
                endKeys("10:00:12.00", 3));
}

// Heat 1 of group A, drivers 1..3 of the fixture, in a protocol that ergebnis reads.
void writeExactTimesRace(const std::string& path) {
  racewriter::RacePlan plan;
  plan.groupSizes = {3, 3};
  plan.heats = 3;
  plan.drivers = {{1, "Anna", "Adam"}, {2, "Bert", "Berg"},  {3, "Cleo", "Cordes"},
                  {4, "Dora", "Dahl"}, {5, "Emil", "Ernst"}, {6, "Fritz", "Fink"}};
  ASSERT_TRUE(racewriter::writeRace(path, plan));
}

TEST(TimingRunBarrier, ContactTimedLapsKeepTheContactsTimeInProtocolPrintoutAndTable) {
  TempDir dir;
  writeExactTimesRace(dir.file("rennen.pro"));
  std::string header = readFile(dir.file("rennen.pro"));
  writeFile(dir.root() + "/barrier", crlfLines(exactTimesBarrier()));
  Outcome o = runTimed(dir, with(baseFixture(), {"lightBarrier=J", "protocol=rennen.pro"}),
                       exactTimesKeys(), {{"ZV_BARRIER", dir.root() + "/barrier"}});
  ASSERT_EQ(o.result, 1) << o.run.err;
  EXPECT_EQ(readFile(dir.file("rennen.pro")),
            header + crlfLines({"Anzahl der Fahrer : 3",
                                "Startzeit         : 01.05.1994,3600000",
                                "1,Adam,Anna",
                                "3",
                                "0",
                                "-103",
                                "-800",
                                "1000",
                                "Ende Fahrer 1",
                                "2,Berg,Bert",
                                "1",
                                "0",
                                "-600",
                                "Ende Fahrer 2",
                                "3,Cordes,Cleo",
                                "1",
                                "0",
                                "-600",
                                "Ende Fahrer 3",
                                "# 1#",
                                "ENDE DES 1 LAUFS"}));

  // The run screen: the first lap from the contact, then the lap to the key at 10.00.
  std::string first = dumpShowing(o.run, "Wirklich abbrechen");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(cells(first, 7, 38, 48), "00:00:01:03");
  std::string last;
  for (int n = 1; n <= o.run.screenCount(); ++n)
    if (o.run.screenText(n).find("Wirklich abbrechen") != std::string::npos)
      last = o.run.screenText(n);
  EXPECT_EQ(cells(last, 7, 38, 48), "00:00:02:00");
  EXPECT_EQ(cells(last, 7, 52, 62), "00:00:01:03");
  EXPECT_EQ(cells(last, 8, 38, 48), "00:00:06:00");

  // The printout and the table show the same laps: 1.03 and 6.97 from contacts (no "*"),
  // 2.00 from the key.
  std::string printout = dir.root() + "/drucker.prn";
  RunResult printed = runProgram(
      "ergebnis", dir, {{"PRINTER"}, {"Enter", "Enter"}, {{"ZV_PRINTER", "file:" + printout}}});
  ASSERT_EQ(printed.exitCode, 0) << printed.err;
  std::string stream = readFile(printout);
  std::size_t adam = stream.find("Name :  Adam Anna");
  ASSERT_NE(adam, std::string::npos) << stream;
  EXPECT_NE(stream.find("00:01:03  00:06:97  00:02:00* ", adam), std::string::npos);
  RunResult table = runProgram("ergebnis", dir, {{"SCREEN"}, {"Enter", "F2", "Enter", "Esc"}, {}});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  std::string csv = readFile(dir.file("rennen_lauf01.csv"));
  EXPECT_NE(csv.find("1,03;6,97;2,00"), std::string::npos) << csv;
}

// What a journal would write: the run's events in order.
class RecordedEvents : public RunEventSink {
 public:
  struct Event {
    char kind;  // s start, l lap, c contact, d drop, x expiry, e end, p penalty
    int position = 0, value = 0;
    bool contactTimed = false;
  };
  std::vector<Event> events;
  TimeHundredths start = 0;
  void runStarted(const TimingProgram& p) override {
    start = p.race.startTime;
    events.push_back({'s'});
  }
  void lapCounted(const TimingProgram&, int position, TimeHundredths runTime,
                  bool contactTimed) override {
    events.push_back({'l', position, runTime, contactTimed});
  }
  void contactQueued(const TimingProgram&, TimeHundredths at) override {
    events.push_back({'c', 0, at});
  }
  void contactDropped(const TimingProgram&) override { events.push_back({'d'}); }
  void runExpired(const TimingProgram&) override { events.push_back({'x'}); }
  void runEnded(const TimingProgram&) override { events.push_back({'e'}); }
  void penaltyEntered(const TimingProgram&, int position, int laps) override {
    events.push_back({'p', position, laps});
  }
};

// Applying the events of a run to a fresh program gives the slots the run left.
TEST(TimingRunEvents, TheRunsEventsRebuildItsSlots) {
  TempDir dir;
  writeFile(dir.root() + "/barrier", crlfLines(exactTimesBarrier()));
  RecordedEvents recorded;
  std::vector<std::string> keys = exactTimesKeys();
  keys.back() = "\"2\"";  // the last penalty 2
  keys.push_back("Enter");
  Outcome o = runTimed(dir, with(baseFixture(), {"lightBarrier=J"}), keys,
                       {{"ZV_BARRIER", dir.root() + "/barrier"}}, &recorded);
  ASSERT_EQ(o.result, 1) << o.run.err;
  std::string kinds;
  for (const auto& e : recorded.events) kinds += e.kind;
  EXPECT_EQ(kinds, "sclccllccdlleppp");

  auto rebuilt = std::make_unique<TimingProgram>();
  rebuilt->race.startTime = recorded.start;
  rebuilt->timing.trackLengthMetres = o.program->timing.trackLengthMetres;
  resetRunSlots(rebuilt->race, recorded.start);
  for (const auto& e : recorded.events) {
    if (e.kind == 'l') applyLap(*rebuilt, e.position, e.value, e.contactTimed);
    if (e.kind == 'c') applyContact(*rebuilt, e.value);
    if (e.kind == 'd') applyContactDropped(*rebuilt);
    if (e.kind == 'x') applyExpiry(*rebuilt);
    if (e.kind == 'p')
      rebuilt->race.slots[e.position - 1].penaltyLaps = static_cast<uint8_t>(e.value);
  }
  for (int i = 0; i < 3; ++i) {
    const RunSlot& a = o.program->race.slots[i];
    const RunSlot& b = rebuilt->race.slots[i];
    EXPECT_EQ(a.laps, b.laps) << i;
    EXPECT_TRUE(std::equal(a.lapEntries.begin(), a.lapEntries.end(), b.lapEntries.begin())) << i;
    EXPECT_EQ(a.bestLap, b.bestLap) << i;
    EXPECT_EQ(a.lastLap, b.lastLap) << i;
    EXPECT_EQ(a.totalTime, b.totalTime) << i;
    EXPECT_EQ(a.previousPassage, b.previousPassage) << i;
    EXPECT_EQ(a.penaltyLaps, b.penaltyLaps) << i;
    EXPECT_EQ(o.program->timing.speedKmh[i], rebuilt->timing.speedKmh[i]) << i;
  }
  EXPECT_EQ(o.program->race.slots[2].penaltyLaps, 2);
  EXPECT_EQ(rebuilt->timing.contacts.length, o.program->timing.contacts.length);
}

}  // namespace

namespace {

// Green goes out on the track 30 s into the run (10:00:36.20 after the light sequence), and
// the run screen's picture with it, also when a question covered the screen at that moment.
TEST(TimingRunChain, TrafficLightPictureFollowsTheGreenLamp) {
  TempDir dir;
  Outcome o = runTimed(dir, with(baseFixture(), {"trafficLight=J"}),
                       concat({"Enter", "@10:00:20.00 Esc", "\"N\"", "@10:00:30.00 Esc",
                               "@10:00:40.00 \"N\"", "@10:00:45.00 Esc", "\"N\""},
                              endKeys("10:00:50.00", 3)));
  ASSERT_EQ(o.result, 1) << o.run.err;
  std::vector<std::string> questions;
  for (int n = 1; n <= o.run.screenCount(); ++n)
    if (o.run.screenText(n).find("Wirklich abbrechen") != std::string::npos)
      questions.push_back(o.run.screenText(n));
  ASSERT_EQ(questions.size(), 3u);
  EXPECT_EQ(cells(questions[0], 23, 38, 45), "┌┐ ┌┐ ██");
  EXPECT_EQ(cells(questions[1], 23, 38, 45), "┌┐ ┌┐ ██");
  EXPECT_EQ(cells(questions[2], 23, 38, 45), "┌┐ ┌┐ ┌┐");
  EXPECT_EQ(cells(questions[2], 24, 38, 45), "└┘ └┘ └┘");
}

}  // namespace

namespace {

// During the countdown the live page shows the coming run, its drivers and the time to its
// start (the countdown is aborted at 30 s, so the page keeps what it showed then).
TEST(TimingRunLivePage, CountdownShowsTheComingRun) {
  TempDir dir;
  Outcome o = runTimed(dir,
                       with(baseFixture(), {"digitalDisplay=J", "preRunMinutes=1", "nextRun=3",
                                            "protocol=rennen.pro"}),
                       {"Enter", "@10:00:30.00 Esc"});
  ASSERT_EQ(o.result, 0) << o.run.err;
  std::string page = readFile(dir.file("rennen.html"));
  EXPECT_NE(page.find("<h2>2 Vorlauf, Gruppe A</h2>"), std::string::npos) << page;
  EXPECT_NE(page.find("<p>Zeit bis zum Start: 00:00:30:"), std::string::npos) << page;
  EXPECT_NE(page.find("<p>Fahrzeit: 10 Minuten</p>"), std::string::npos) << page;
  EXPECT_NE(page.find("Cordes Cleo"), std::string::npos);
  EXPECT_EQ(page.find("Noch zu fahren"), std::string::npos);
}

}  // namespace

namespace {

// A driver's "4" and Enter typed with the end, before the penalty entry appears, are
// dropped; in the entry, "4w" is refused with a beep and the hint, and the number counts.
TEST(TimingRunPenalties, KeysTypedBeforeTheEntryAreDroppedAndOnlyWholeNumbersCount) {
  TempDir dir;
  Outcome o = runTimed(dir, baseFixture(),
                       {"Enter", "@10:00:05.00 \"1\"", "@10:00:10.00 Enter", "\"J\"",
                        "@10:00:10.00 \"4\"", "@10:00:10.00 Enter", "@10:00:10.50 \"4w\"", "Enter",
                        "\"1\"", "Enter", "\"0\"", "Enter", "\"0\"", "Enter"},
                       {{"ZV_SOUND", dir.root() + "/sound"}});
  ASSERT_EQ(o.result, 1) << o.run.err;
  ASSERT_EQ(o.slots.size(), 3u);
  EXPECT_EQ(o.slots[0].penalty, 1);
  EXPECT_EQ(o.slots[1].penalty, 0);
  EXPECT_EQ(o.slots[2].penalty, 0);
  EXPECT_EQ(countLines(dir.root() + "/sound"), 2);  // the question, the refused "4w"
  std::string refused = dumpShowing(o.run, "Bitte eine ganze Zahl von 0 bis 255");
  ASSERT_FALSE(refused.empty());
  EXPECT_NE(row(refused, 11).find("1, Adam Anna : "), std::string::npos);
}

// A script's keys without a time are read as the program asks for them: penalties typed
// straight after the confirmation are the penalties, not keys typed ahead.
TEST(TimingRunPenalties, UntimedScriptKeysAfterTheConfirmationAreThePenalties) {
  TempDir dir;
  Outcome o = runTimed(dir, baseFixture(),
                       {"Enter", "@10:00:05.00 \"1\"", "@10:00:10.00 Enter", "\"J\"", "\"2\"",
                        "Enter", "\"0\"", "Enter", "\"7\"", "Enter"});
  ASSERT_EQ(o.result, 1) << o.run.err;
  ASSERT_EQ(o.slots.size(), 3u);
  EXPECT_EQ(o.slots[0].penalty, 2);
  EXPECT_EQ(o.slots[1].penalty, 0);
  EXPECT_EQ(o.slots[2].penalty, 7);
}

}  // namespace
