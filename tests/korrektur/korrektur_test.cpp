// The correction screen: times as the official types them, and corrections of a recorded
// heat through ergebnis (F3 in the run menu): only that run's record changes, the log
// says what changed, refusals leave the protocol as it was.
#include <gtest/gtest.h>

#include "korrektur/correctionscreen.h"
#include "tests/ergebnis/fixturerace.h"
#include "tests/support/zvtest.h"

namespace {

using zvtest::row;

struct TypedTime {
  const char* typed;
  TimeHundredths hundredths;  // -1: refused
};

TEST(CorrectionScreen, TypedRunTimes) {
  const TypedTime cases[] = {
      {"2:31,07", 15107},    {"2:31.07", 15107},  {"2:31,7", 15170},
      {"0:02:31:07", 15107}, {"1:02:03", 372300}, {"45", 4500},
      {"9,5", 950},          {" 1:00,00 ", 6000}, {"", -1},
      {"2:61,00", -1},       {"abc", -1},         {"1:2:3:4:5", -1},
      {"2:31,123", -1},      {"-5", -1},          {"0:2:31:07,5", -1},
      {"1::2", -1},
  };
  for (const TypedTime& c : cases)
    EXPECT_EQ(parseTypedRunTime(c.typed), c.hundredths) << "typed \"" << c.typed << "\"";
}

// The lines of a text file.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find("\r\n", begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 2;
  }
  return lines;
}

class CorrectionThroughErgebnis : public ::testing::Test {
 protected:
  zvtest::TempDir dir;
  std::string protocol = dir.file("rennen.pro");
  std::string log = dir.file("rennen.kor");

  void SetUp() override { fixture::writeSmallRace(protocol, 3); }
  // ergebnis SCREEN: the protocol, F3 on the first run (heat 1 of group A), the keys on the
  // correction screen, then Esc in the run menu.
  zvtest::RunResult correctFirstRun(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"Enter", "F3"});
    keys.push_back("Esc");
    return zvtest::runProgram("ergebnis", dir, {{"SCREEN"}, keys, {}});
  }
};

// Everything outside run 1's record is byte for byte as before.
void expectOnlyRunOneChanged(const std::string& before, const std::string& after) {
  std::size_t firstRecord = before.find("Anzahl der Fahrer");
  std::size_t secondRecord = before.find("ENDE DES 1 LAUFS");
  ASSERT_NE(secondRecord, std::string::npos);
  EXPECT_EQ(after.substr(0, firstRecord), before.substr(0, firstRecord));
  std::size_t afterSecond = after.find("ENDE DES 1 LAUFS");
  EXPECT_EQ(after.substr(afterSecond), before.substr(secondRecord));
}

TEST_F(CorrectionThroughErgebnis, DeletedLapLeavesTheRestOfTheProtocolAndIsLogged) {
  std::string before = zvtest::readFile(protocol);
  zvtest::RunResult r = correctFirstRun({"Tab", "Del", "F10"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string after = zvtest::readFile(protocol);
  ASSERT_NE(after, before);
  expectOnlyRunOneChanged(before, after);
  // Driver 1 drove 17 laps in run 1; now 16, and his first entry is gone.
  std::vector<std::string> b = linesOf(before), a = linesOf(after);
  std::size_t first = 0;
  while (b[first].rfind("Anzahl der Fahrer", 0) != 0) ++first;
  EXPECT_EQ(b[first + 3], "17");
  EXPECT_EQ(a[first + 3], "16");
  EXPECT_EQ(a[first + 5], b[first + 6]);
  std::vector<std::string> logLines = linesOf(zvtest::readFile(log));
  ASSERT_EQ(logLines.size(), 3u);
  EXPECT_NE(logLines[0].find("Lauf 1 Korrektur 1 Beginn 1"), std::string::npos) << logLines[0];
  EXPECT_NE(logLines[1].find("Fahrer 1 Runde 1 gel"), std::string::npos) << logLines[1];
  EXPECT_NE(logLines[2].find("gespeichert"), std::string::npos) << logLines[2];

  // The spreadsheet of run 1 now says it was corrected; run 2 was not.
  zvtest::RunResult csv = zvtest::runProgram(
      "ergebnis", dir, {{"SCREEN"}, {"Enter", "F2", "Enter", "Down", "F2", "Enter", "Esc"}, {}});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  std::vector<std::string> run1 = linesOf(zvtest::readFile(dir.file("rennen_lauf01.csv")));
  std::vector<std::string> run2 = linesOf(zvtest::readFile(dir.file("rennen_lauf02.csv")));
  ASSERT_GE(run1.size(), 2u);
  ASSERT_GE(run2.size(), 2u);
  EXPECT_NE(run1[0].find(";Korrigiert;"), std::string::npos) << run1[0];
  EXPECT_NE(run1[1].find(";ja;"), std::string::npos) << run1[1];
  EXPECT_EQ(run2[1].find(";ja;"), std::string::npos) << run2[1];
}

TEST_F(CorrectionThroughErgebnis, MovedLapAndPenaltyFollowOnTheScreen) {
  std::string before = zvtest::readFile(protocol);
  zvtest::RunResult r = correctFirstRun(
      {"Tab", "\"v\"", "\"2\"", "Enter", "Tab", "Down", "\"a\"", "25", "\"3\"", "Enter", "F10"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The screen before F10: driver 1 with 16 laps, driver 2 with one more and 3 penalty laps.
  std::string screen = r.screenText(r.screenCount() - 1);
  EXPECT_NE(row(screen, 22).find("Fahrer 2:"), std::string::npos) << screen;
  EXPECT_NE(row(screen, 22).find("3 Abzug"), std::string::npos) << screen;
  EXPECT_NE(row(screen, 7).find("16"), std::string::npos) << screen;
  std::string after = zvtest::readFile(protocol);
  expectOnlyRunOneChanged(before, after);
  std::vector<std::string> logLines = linesOf(zvtest::readFile(log));
  ASSERT_EQ(logLines.size(), 4u);
  EXPECT_NE(logLines[1].find("verschoben"), std::string::npos) << logLines[1];
  EXPECT_NE(logLines[2].find("Abzug 0 auf 3"), std::string::npos) << logLines[2];
}

TEST_F(CorrectionThroughErgebnis, RefusedOrDiscardedChangesLeaveTheProtocol) {
  std::string before = zvtest::readFile(protocol);
  // A lap far after the run's end is refused on row 25; a deleted lap is then discarded.
  zvtest::RunResult r =
      correctFirstRun({"Tab", "Ins", "\"99:00,00\"", "Enter", "Del", "Esc", "\"J\""});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  bool refused = false;
  for (int n = 1; n <= r.screenCount(); ++n)
    if (row(r.screenText(n), 25).find("Lauf") != std::string::npos &&
        row(r.screenText(n), 1).find("Sommerpokal") != std::string::npos)
      refused = true;
  EXPECT_TRUE(refused) << "no refusal on row 25";
  EXPECT_EQ(zvtest::readFile(protocol), before);
  EXPECT_FALSE(zvtest::fileExists(log));
}

}  // namespace

namespace {

// A heat corrected once a final was run is saved only when the official agrees; a final and
// a free race's run are corrected without a question.
TEST(CorrectionOfFinalsAndFreeRuns, HeatAfterAFinalAsksFinalAndFreeRunDoNot) {
  zvtest::TempDir dir;
  std::string protocol = dir.file("rennen.pro");
  fixture::writeSmallRace(protocol, 7);  // G = 2, H = 3: run 7 is the first final
  std::string before = zvtest::readFile(protocol);
  auto correct = [&](std::vector<std::string> menuKeys, std::vector<std::string> keys) {
    std::vector<std::string> all = {"Enter"};
    all.insert(all.end(), menuKeys.begin(), menuKeys.end());
    all.push_back("F3");
    all.insert(all.end(), keys.begin(), keys.end());
    all.push_back("Esc");
    return zvtest::runProgram("ergebnis", dir, {{"SCREEN"}, all, {}});
  };
  // Heat 1: asked, N, back on the screen, discarded.
  zvtest::RunResult r = correct({}, {"Tab", "Del", "F10", "\"N\"", "Esc", "\"J\""});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  bool asked = false;
  for (int n = 1; n <= r.screenCount(); ++n)
    asked = asked || r.screenText(n).find("Finale schon gefahren") != std::string::npos;
  EXPECT_TRUE(asked);
  EXPECT_EQ(zvtest::readFile(protocol), before);
  // Heat 1 again, J: saved.
  r = correct({}, {"Tab", "Del", "F10", "\"J\""});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string afterHeat = zvtest::readFile(protocol);
  EXPECT_NE(afterHeat, before);
  // The final (entry 7, after the six heats): no question, saved.
  r = correct({"Down", "Down", "Down", "Down", "Down", "Down"}, {"Tab", "Del", "F10"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string afterFinal = zvtest::readFile(protocol);
  EXPECT_NE(afterFinal, afterHeat);
  EXPECT_EQ(afterFinal.find("Finale schon gefahren"), std::string::npos);
  EXPECT_EQ(linesOf(zvtest::readFile(dir.file("rennen.kor"))).size(), 6u);

  zvtest::TempDir free;
  std::string freeProtocol = free.file("frei.pro");
  std::vector<fixture::Driver> drivers = fixture::smallRaceDrivers();
  drivers.resize(3);
  fixture::Run run;
  for (int i = 0; i < 3; ++i) run.push_back({i, fixture::steadyLaps(5 + i, 900), 0});
  fixture::writeFreeRace(freeProtocol, drivers, {run, run}, {"Training", "Rennen"});
  std::string freeBefore = zvtest::readFile(freeProtocol);
  r = zvtest::runProgram(
      "ergebnis", free,
      {{"SCREEN"}, {"Enter", "Down", "F3", "\"a\"", "\"2\"", "Enter", "F10", "Esc"}, {}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string freeAfter = zvtest::readFile(freeProtocol);
  ASSERT_NE(freeAfter, freeBefore);
  // Only the second run's record changed: the first run's record ends where it did.
  std::size_t secondRun = freeBefore.find("Training@");
  ASSERT_NE(secondRun, std::string::npos);
  EXPECT_EQ(freeAfter.substr(0, secondRun), freeBefore.substr(0, secondRun));
  EXPECT_NE(zvtest::readFile(free.file("frei.kor")).find("Lauf 2"), std::string::npos);
}

}  // namespace
