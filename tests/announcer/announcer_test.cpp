// The announcer over a scripted run (which lines at which moment), and the speech backend:
// lines to ZV_SPEECH, to a speech program as one argument each without a shell, one after
// the other, and a missing speech program said once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/speech/speech.h"
#include "racefiles/announcer.h"
#include "tests/support/zvtest.h"

using namespace zvtest;

namespace {

// A step of the script: at run time t, a lap of driver d (1-based), or the end (d = 0 and
// end), or only the clock moving (d = 0).
struct Step {
  TimeHundredths t;
  int driver;
  bool end = false;
};

// Drives a picture through the script and collects "t: line" for every announcement.
std::vector<std::string> trace(const std::vector<Step>& script, plat::Speech* speech = nullptr) {
  auto before = std::make_unique<RunPicture>(), after = std::make_unique<RunPicture>();
  after->driverCount = 3;
  const char* names[] = {"Hans Meier", "Eva Ott", "J\x81rgen Wei\xe1haupt"};
  for (int i = 0; i < 3; ++i) {
    after->drivers[i].startNumber = i + 1;
    after->drivers[i].spokenName = names[i];
  }
  after->runDuration = 3 * 6000;
  after->started = true;
  std::vector<std::string> out;
  std::array<RunSlot, 3> slots{};
  for (const Step& s : script) {
    *before = *after;
    after->runTime = s.t;
    if (s.driver > 0) {
      // The slot as the timing run keeps it, taken over as the hook does.
      RunSlot& slot = slots[s.driver - 1];
      slot.lastLap = s.t - slot.totalTime;
      slot.lapEntries[slot.laps++] = s.t;
      slot.totalTime = s.t;
      if (slot.lastLap < slot.bestLap) slot.bestLap = slot.lastLap;
      takeSlot(*after, s.driver, slot);
    }
    after->ended = s.end;
    Announcements a = decideAnnouncements(*before, *after);
    for (int i = 0; i < a.count; ++i) {
      out.push_back(std::to_string(s.t) + ": " + plat::cp437ToUtf8(a.lines[i]));
      if (speech != nullptr) plat::speak(*speech, a.lines[i]);
    }
  }
  return out;
}

const std::vector<Step> kScript = {
    {900, 1},          // first lap: the lead and the fastest lap
    {950, 2},          // slower, behind on time: nothing
    {1000, 3},         // nothing
    {1700, 2},         // 750: Ott leads on laps and sets the fastest lap
    {1800, 1},         // 900: Meier two laps, later than Ott: nothing
    {2400, 3},         // 1400: Weißhaupt two laps, later still: nothing
    {2420, 1},         // 620: fastest lap, Meier three laps and leads
    {11990, 0},        // the clock alone, 1:00,10 left: not yet
    {12000, 0},        // one minute left: the last minute begins
    {12500, 0},        // still in it: said once
    {18000, 0, true},  // the end and its winner
    {18100, 0, true},  // ended stays ended: nothing more
};

}  // namespace

TEST(Announcer, ScriptedRunGivesTheRightLinesAtTheRightMoments) {
  EXPECT_EQ(trace(kScript), (std::vector<std::string>{
                                "900: In Führung: Hans Meier",
                                "900: Schnellste Runde: Hans Meier, 9,00 Sekunden",
                                "1700: In Führung: Eva Ott",
                                "1700: Schnellste Runde: Eva Ott, 7,50 Sekunden",
                                "2420: In Führung: Hans Meier",
                                "2420: Schnellste Runde: Hans Meier, 6,20 Sekunden",
                                "12000: noch eine Minute",
                                "18000: Der Lauf ist beendet",
                                "18000: Sieger: Hans Meier",
                            }));
}

TEST(Announcer, NothingBeforeTheStartAndNoMinuteInAShortRun) {
  auto before = std::make_unique<RunPicture>(), after = std::make_unique<RunPicture>();
  after->runDuration = before->runDuration = 6000;  // one minute: never "noch eine Minute"
  after->started = before->started = true;
  before->runTime = 0;
  after->runTime = 100;
  EXPECT_EQ(decideAnnouncements(*before, *after).count, 0);
  after->started = false;
  after->runDuration = 12000;
  after->runTime = 7000;
  EXPECT_EQ(decideAnnouncements(*before, *after).count, 0);
  // An end without any lap: no winner.
  after->started = after->ended = true;
  Announcements a = decideAnnouncements(*before, *after);
  ASSERT_EQ(a.count, 1);
  EXPECT_EQ(a.lines[0], "Der Lauf ist beendet");
}

TEST(Speech, HeadlessRunsWriteEachLineToTheFile) {
  TempDir dir;
  std::string file = dir.file("speech.txt");
  setenv("ZV_SPEECH", file.c_str(), 1);
  plat::Speech speech;
  plat::openSpeech(speech);
  unsetenv("ZV_SPEECH");
  ASSERT_EQ(speech.backend, plat::SpeechBackend::File);
  trace(kScript, &speech);
  plat::closeSpeech(speech);
  EXPECT_EQ(readFile(file),
            "In Führung: Hans Meier\nSchnellste Runde: Hans Meier, 9,00 Sekunden\n"
            "In Führung: Eva Ott\nSchnellste Runde: Eva Ott, 7,50 Sekunden\n"
            "In Führung: Hans Meier\nSchnellste Runde: Hans Meier, 6,20 Sekunden\n"
            "noch eine Minute\nDer Lauf ist beendet\nSieger: Hans Meier\n");
}

namespace {

// A stand-in speech program that appends its arguments, one a line, then a separator, and
// takes a moment as a real one would.
void standIn(const TempDir& dir, const std::string& name) {
  std::string path = dir.root() + "/bin/" + name;
  mkdir((dir.root() + "/bin").c_str(), 0755);
  writeFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " + dir.file("said") +
                      "; done\necho -- >> " + dir.file("said") + "\nsleep 0.1\n");
  chmod(path.c_str(), 0755);
}

std::string waitForAll(plat::Speech& speech, const std::string& file, int separators) {
  for (int i = 0; i < 300; ++i) {
    std::string said = fileExists(file) ? readFile(file) : "";
    std::size_t n = 0;
    for (std::size_t at = said.find("--\n"); at != std::string::npos;
         at = said.find("--\n", at + 1))
      ++n;
    if (static_cast<int>(n) >= separators && plat::speechIdle(speech)) return said;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return readFile(file);
}

}  // namespace

TEST(Speech, ProgramsGetEachLineAsOneArgumentInTurn) {
  struct Case {
    const char* program;
    const char* languageFlag;
    plat::SpeechBackend backend;
  } cases[] = {{"spd-say", "-l", plat::SpeechBackend::SpdSay},
               {"espeak-ng", "-v", plat::SpeechBackend::Espeak}};
  for (const Case& c : cases) {
    TempDir dir;
    standIn(dir, c.program);
    plat::Speech speech;
    std::string path = dir.root() + "/bin";
    plat::openSpeech(speech, path.c_str());
    ASSERT_EQ(speech.backend, c.backend) << c.program;
    // Texts a shell would take apart; the first still speaking while the others queue.
    EXPECT_EQ(plat::speak(speech, "In F\x81hrung: $(touch x); `id` \"Ott\""),
              plat::SpeakResult::Queued);
    EXPECT_EQ(plat::speak(speech, "noch eine Minute"), plat::SpeakResult::Queued);
    EXPECT_EQ(plat::speak(speech, "Sieger: Eva Ott"), plat::SpeakResult::Queued);
    std::string said = waitForAll(speech, dir.file("said"), 3);
    std::string lang = std::string(c.languageFlag) + "\nde\n";
    EXPECT_EQ(said, lang + "In Führung: $(touch x); `id` \"Ott\"\n--\n" + lang +
                        "noch eine Minute\n--\n" + lang + "Sieger: Eva Ott\n--\n")
        << c.program;
    EXPECT_FALSE(fileExists(dir.file("x")));
    plat::closeSpeech(speech);
  }
}

TEST(Speech, MissingProgramIsSaidOnce) {
  TempDir dir;
  plat::Speech speech;
  plat::openSpeech(speech, dir.root().c_str());
  EXPECT_EQ(speech.backend, plat::SpeechBackend::None);
  EXPECT_EQ(plat::speak(speech, "noch eine Minute"), plat::SpeakResult::Missing);
  EXPECT_EQ(plat::speak(speech, "noch eine Minute"), plat::SpeakResult::Dropped);
  EXPECT_EQ(plat::speak(speech, "Sieger"), plat::SpeakResult::Dropped);
}

// The last words of a run: the line being spoken (a slow program) is cut short, the queued
// one dropped, and the end said next as one utterance.
TEST(Speech, SpeakNowCutsShortAndSaysTheLinesAsOne) {
  TempDir dir;
  std::string path = dir.root() + "/bin/espeak-ng";
  mkdir((dir.root() + "/bin").c_str(), 0755);
  // The slow line leaves its process id behind and sleeps in that very process.
  writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$3\" >> " + dir.file("said") +
                      "\n[ \"$3\" = \"Schnellste Runde\" ] && echo $$ > " + dir.file("pid") +
                      " && exec sleep 30\nexit 0\n");
  chmod(path.c_str(), 0755);
  plat::Speech speech;
  std::string folder = dir.root() + "/bin";
  plat::openSpeech(speech, folder.c_str());
  ASSERT_EQ(speech.backend, plat::SpeechBackend::Espeak);
  plat::speak(speech, "Schnellste Runde");
  plat::speak(speech, "noch eine Minute");
  for (int i = 0; i < 300 && !fileExists(dir.file("pid")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fileExists(dir.file("pid")));
  pid_t slow = std::stoi(readFile(dir.file("pid")));
  const std::string end[] = {"Der Lauf ist beendet", "Sieger: Eva Ott"};
  EXPECT_EQ(plat::speakNow(speech, end), plat::SpeakResult::Queued);
  std::string said = waitForAll(speech, dir.file("said"), 0);
  EXPECT_EQ(said, "Schnellste Runde\nDer Lauf ist beendet. Sieger: Eva Ott\n");
  EXPECT_EQ(kill(slow, 0), -1) << "the slow line was cut short and reaped";
  plat::closeSpeech(speech);
}
