// The headless interface through whole programs: malformed ZV_ variables, the dump folder,
// a run across midnight on timed keys, and a write beyond the file-size limit.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/zvtest.h"
#include "tests/zeitnahm/zflowsupport.h"

using namespace zvtest;

namespace {

TEST(HeadlessVariables, MalformedValuesEndWith125AndNameTheVariable) {
  TempDir dir;
  writeFile(dir.root() + "/plain-file", "x");
  struct Case {
    const char* variable;
    std::string value;
  };
  const Case cases[] = {
      {"ZV_ESCDELAY", "lang"},
      {"ZV_ESCDELAY", "-5"},
      {"ZV_ESCDELAY", "99999999999999999999"},
      {"ZV_ESCDELAY", "2001"},
      {"ZV_HEAP", "viel"},
      {"ZV_HEAP", "-1"},
      {"ZV_HEAP", "12 MB"},
      {"ZV_SCREENS", dir.root() + "/plain-file"},
      {"ZV_KEYS", dir.root()},
      {"ZV_CLOCK", "gestern"},
  };
  for (const Case& c : cases) {
    RunResult r = runProgram("menue", dir, {.keys = {"Esc"}, .env = {{c.variable, c.value}}});
    EXPECT_EQ(r.exitCode, 125) << c.variable << "=" << c.value << ": " << r.err;
    EXPECT_EQ(r.err.rfind(std::string(c.variable) + ": ", 0), 0u)
        << c.variable << "=" << c.value << ": " << r.err;
  }
  // Values in range are taken: the menu runs, and a heap too small for it is reported.
  RunResult r = runProgram(
      "menue", dir, {.keys = {"Esc"}, .env = {{"ZV_ESCDELAY", "2000"}, {"ZV_HEAP", "4000000"}}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  r = runProgram("menue", dir, {.keys = {"Esc"}, .env = {{"ZV_HEAP", "0"}}});
  EXPECT_NE(r.screenText(1).find("Nicht gen"), std::string::npos) << r.screenText(1);
}

TEST(HeadlessVariables, TheDumpFolderIsMadeWithItsParents) {
  TempDir dir;
  std::string folder = dir.root() + "/neu/tiefer";
  RunResult r = runProgram("menue", dir, {.keys = {"Esc"}, .env = {{"ZV_SCREENS", folder}}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(readFile(folder + "/001.txt").find("Hauptmen"), std::string::npos);
  EXPECT_NE(readFile(folder + "/final.txt").find("Hauptmen"), std::string::npos);
}

// A heat started at 23:59 and ended after midnight, through the whole timing program: the
// keys after midnight come in turn, and the laps across midnight have their real length.
TEST(HeadlessKeyScript, ARunFrom2359EndsAfterMidnight) {
  using namespace zflow;
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(2));
  const std::map<std::string, std::string> lateClock{{"ZV_CLOCK", "30.04.1994 23:59:00.00"}};
  ASSERT_EQ(startZeitnahm(dir, groupSetUpKeys(1, 1, 0, {1, 2}), {}, lateClock).exitCode, 0);
  std::vector<std::string> keys = loadKeys() + std::vector<std::string>{"Enter",
                                                                        "@23:59:40.00 \"1\"",
                                                                        "@23:59:50.00 \"2\"",
                                                                        "@00:00:30.00 \"1\"",
                                                                        "@00:00:45.00 \"2\"",
                                                                        "@00:01:00.00 \"1\"",
                                                                        "@00:01:10.00 Enter",
                                                                        "\"J\"",
                                                                        "@00:01:10.01 \"0\"",
                                                                        "Enter",
                                                                        "\"0\"",
                                                                        "Enter"};
  RunResult r = startZeitnahm(dir, keys, {}, lateClock);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  // The run record: driver 1 with three laps, driver 2 with two, each lap entry the time
  // since the start; the laps that cross midnight are 50 and 55 seconds long.
  std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
  auto lapsOf = [&](const std::string& identity) {
    std::vector<int> entries;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
      if (lines[i] == identity) {
        int laps = std::stoi(lines[i + 1]);
        for (int k = 0; k < laps; ++k) entries.push_back(std::stoi(lines[i + 3 + k]));
      }
    return entries;
  };
  std::vector<int> first = lapsOf("1,Nach1,Vorn1"), second = lapsOf("2,Nach2,Vorn2");
  ASSERT_EQ(first.size(), 3u) << r.err;
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(first[1] - first[0], 5000);
  EXPECT_EQ(first[2] - first[1], 3000);
  EXPECT_EQ(second[1] - second[0], 5500);
}

// A write beyond the file-size limit fails as a write ("Runtime error 101") instead of
// killing the program with SIGXFSZ, which would leave a real terminal raw.
TEST(HeadlessSignals, AWriteBeyondTheFileSizeLimitIsAWriteError) {
  TempDir dir;
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  limited.rlim_cur = 100;  // the key script fits, a new tast.kbd does not
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The failed write is reported in a box (closed with Esc) and the program goes on to its
  // menu's last entry, instead of dying of SIGXFSZ.
  RunResult r = runProgram("einstell", dir, {.keys = {"\"J\"", "Esc", "End", "Enter"}});
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The limit also keeps the screen dumps out; what counts is that no half file stands.
  EXPECT_FALSE(fileExists(dir.file("tast.kbd")));
}

}  // namespace
