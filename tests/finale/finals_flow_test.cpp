// A group race handed from zeitnahm to finale and back by the launcher's exit codes: the
// finals file finale writes is the one zeitnahm FINALE times the first final from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/zeitnahm/zflowsupport.h"

using namespace zvtest;
using namespace zflow;

namespace {

// A folder ZV_BIN can name: bin/ holds the launcher and, for each program, a wrapper that
// runs the real program with its own key script and screen folder per call
// (keys.<program>.<n>, screens.<program>.<n>) and logs the call.
struct Suite {
  std::string root;
  explicit Suite(const TempDir& dir) : root(dir.root() + "/suite") {
    std::filesystem::create_directories(root + "/bin");
    std::filesystem::copy_file(programPath("zorvantik"), root + "/bin/zorvantik");
    for (const char* program : {"menue", "zeitnahm", "finale"}) {
      std::string wrapper = root + "/bin/" + program;
      const std::string count = "'" + root + "/count." + program + "'";
      writeFile(wrapper,
                "#!/bin/sh\n"
                "n=$(( $(cat " +
                    count +
                    " 2>/dev/null || echo 0) + 1 ))\n"
                    "echo $n > " +
                    count +
                    "\n"
                    "echo \"" +
                    program + " $*\" >> '" + root +
                    "/calls.log'\n"
                    "ZV_KEYS='" +
                    root + "/keys." + program + ".'$n ZV_SCREENS='" + root + "/screens." + program +
                    ".'$n exec '" + programPath(program) + "' \"$@\"\n");
      std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    }
  }
  void keys(const std::string& program, int call, const std::vector<std::string>& lines) const {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    writeFile(root + "/keys." + program + "." + std::to_string(call), text);
    std::filesystem::create_directories(root + "/screens." + program + "." + std::to_string(call));
  }
  // The screen dumps of one call, in order.
  std::vector<std::string> screens(const std::string& program, int call) const {
    std::string dir = root + "/screens." + program + "." + std::to_string(call);
    std::vector<std::string> all;
    for (int n = 1;; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "/%03d.txt", n);
      if (!fileExists(dir + name)) return all;
      all.push_back(readFile(dir + name));
    }
  }
};

}  // namespace

TEST(FinalsFlow, LauncherHandsTheRaceToFinaleAndTimesTheFirstFinalFromItsFile) {
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(4));
  ASSERT_EQ(startZeitnahm(dir, groupSetUpKeys(2, 1, 0, {1, 2, 3, 4})).exitCode, 0);
  // Heat A: 1 two laps, 2 one lap (at 20 s); heat B: 3 one lap (at 10 s), 4 two laps.
  ASSERT_EQ(startZeitnahm(dir, loadKeys() + runKeys({"1", "1", "2"}, 2)).exitCode, 0);
  ASSERT_EQ(startZeitnahm(dir, loadKeys() + runKeys({"3", "4", "4"}, 2)).exitCode, 0);

  Suite suite(dir);
  suite.keys("menue", 1, {"Enter"});      // Zeitnehmung
  suite.keys("zeitnahm", 1, loadKeys());  // the first final is next: 99
  suite.keys("finale", 1, {"Enter"});     // the final groups shown
  suite.keys("zeitnahm", 2, runKeys({"2", "3", "3"}, 2));
  suite.keys("menue", 2, {"End", "Enter"});  // Programm beenden

  const char* oldBin = std::getenv("ZV_BIN");
  const std::string savedBin = oldBin != nullptr ? oldBin : "";
  setenv("ZV_BIN", suite.root.c_str(), 1);
  RunOptions o;
  o.env = {{"ZV_CLOCK", "01.05.1994 09:00:00.00"}, {"ZV_PORT", "sim"}};
  RunResult r = runProgram("zorvantik", dir, o);
  if (oldBin != nullptr)
    setenv("ZV_BIN", savedBin.c_str(), 1);
  else
    unsetenv("ZV_BIN");

  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(suite.root + "/calls.log"),
            "menue \nzeitnahm \nfinale \nzeitnahm FINALE\nmenue \n");
  // Worst first: 2 and 3 with one lap (3's the earlier), then 4 and 1 with two.
  std::vector<std::string> fin = fileLines(dir.file("rennen.FIN"));
  ASSERT_EQ(fin.size(), 16u);
  EXPECT_EQ((std::vector<std::string>{fin[0], fin[4], fin[8], fin[12]}),
            (std::vector<std::string>{"2,Nach2,Vorn2", "3,Nach3,Vorn3", "4,Nach4,Vorn4",
                                      "1,Nach1,Vorn1"}));
  std::vector<std::string> shown = suite.screens("finale", 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(cells(shown[0], 5, 5, 12), "B-FINALE");
  EXPECT_EQ(cells(shown[0], 7, 3, 15), "2,Nach2,Vorn2");

  // The final of letter B timed with the two worst drivers, recorded as run 3.
  shown = suite.screens("zeitnahm", 2);
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown[0].find("FINALE Gruppe B"), std::string::npos) << shown[0];
  std::vector<std::string> protocol = fileLines(dir.file("rennen.pro"));
  ASSERT_GE(protocol.size(), 3u);
  EXPECT_EQ(protocol[protocol.size() - 2], "# 3#");
  std::vector<std::string> identities;
  for (const std::string& l : protocol)
    if (l.size() > 2 && l[1] == ',') identities.push_back(l);
  ASSERT_EQ(identities.size(), 6u);
  EXPECT_EQ(identities[4], "2,Nach2,Vorn2");
  EXPECT_EQ(identities[5], "3,Nach3,Vorn3");

  // finale started again once the first final is recorded: buff.dat now holds the scratch
  // copy of the protocol, not its name; finale refuses and leaves the finals file alone.
  const std::string finals = readFile(dir.file("rennen.FIN"));
  RunResult again = runProgram("finale", dir, {.keys = {"Esc", "Esc"}});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  ASSERT_EQ(again.screenCount(), 2);
  EXPECT_NE(again.screenText(1).find("In buff.dat steht kein Protokollname"), std::string::npos)
      << again.screenText(1);
  EXPECT_NE(
      again.screenText(2).find("Entweder Finale noch nicht erreicht oder schon ueberschritten"),
      std::string::npos);
  EXPECT_EQ(readFile(dir.file("rennen.FIN")), finals);
}
