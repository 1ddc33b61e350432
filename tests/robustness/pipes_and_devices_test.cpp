// Race files that are not regular files (a named pipe, a link to a device, a folder) and
// help windows off the screen: every program answers at once with a German message, never
// waits, spins or overflows, and writes nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/zvtest.h"

using namespace zvtest;
namespace fs = std::filesystem;

namespace {

bool anyScreenShows(const RunResult& r, const std::string& text) {
  for (int n = 1; n <= r.screenCount(); ++n)
    if (r.screenText(n).find(text) != std::string::npos) return true;
  return r.finalText().find(text) != std::string::npos;
}

void makePipe(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0) << path; }
void linkToZero(const std::string& path) { fs::create_symlink("/dev/zero", path); }

// One group of one driver, its only heat recorded: the next run is the final.
std::string groupRaceBeforeTheFinal() {
  std::vector<std::string> l{"PROTOKOLL2_94",
                             "1",
                             "1",
                             "10",
                             "0",
                             "15",
                             "",
                             "179",
                             "N",
                             "N",
                             "N",
                             "1",
                             "1",
                             "1",
                             "1",
                             "1",
                             "Vorn",
                             "Nach",
                             "",
                             "",
                             "",
                             "",
                             "",
                             "",
                             "",
                             "",
                             "",
                             "Ende Fahrer 1 Gruppe 1",
                             "# 0#",
                             "ENDE DER EINSTELLUNGEN",
                             "Anzahl der Fahrer : 1",
                             "Startzeit         : 01.05.1994,3240000",
                             "1,Nach,Vorn",
                             "0",
                             "0",
                             "Ende Fahrer 1",
                             "# 1#",
                             "ENDE DES 1 LAUFS"};
  return crlfLines(l);
}

struct Case {
  const char* what;
  const char* program;
  std::function<void(const TempDir&)> prepare;
  std::vector<std::string> keys;
  std::vector<std::string> args;
  const char* message;
  const char* special;  // the file that must still be what it was
};

}  // namespace

TEST(SpecialFiles, AreRefusedAtOnceAndLeftAsTheyAre) {
  // Without tast.kbd the timing program first reports it (Esc), then "J" and the chooser.
  const std::vector<std::string> load = {"Esc", "\"J\"", "Enter"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"protocol a pipe",
       "zeitnahm",
       [](const TempDir& d) { makePipe(d.file("demo.pro")); },
       with(load, {"Esc", "Esc"}),
       {},
       "Keine gewöhnliche Datei: ",
       "demo.pro"},
      {"protocol a link to /dev/zero",
       "zeitnahm",
       [](const TempDir& d) { linkToZero(d.file("demo.pro")); },
       with(load, {"Esc", "Esc"}),
       {},
       "Keine gewöhnliche Datei: ",
       "demo.pro"},
      {"buff.dat a pipe, started for the finals",
       "zeitnahm",
       [](const TempDir& d) { makePipe(d.file("buff.dat")); },
       {"Esc", "Esc"},
       {"x"},
       "Keine gewöhnliche Datei: buff.dat",
       "buff.dat"},
      {"finals file a pipe",
       "zeitnahm",
       [](const TempDir& d) {
         writeFile(d.file("rennen.pro"), groupRaceBeforeTheFinal());
         writeFile(d.file("buff.dat"), "rennen.pro\r\n");
         makePipe(d.file("rennen.FIN"));
       },
       {"Esc", "Esc", "Esc"},
       {"x"},
       "Keine gewöhnliche Datei: rennen.FIN",
       "rennen.FIN"},
      {"tast.kbd a pipe",
       "einstell",
       [](const TempDir& d) { makePipe(d.file("tast.kbd")); },
       {"Esc", "Down", "Enter", "Enter", "Esc", "End", "Enter"},
       {},
       "Keine gewöhnliche Datei: tast.kbd",
       "tast.kbd"},
      {"driver file a pipe",
       "starter",
       [](const TempDir& d) { makePipe(d.file("fahrer.dat")); },
       {"\"N\"", "25", "\"fahrer\"", "Enter", "Esc", "Esc"},
       {},
       "Dateiname oder Laufwerk nicht ok!",
       "fahrer.dat"},
      // The help file is then taken from the installed data folder.
      {"help file a pipe",
       "starter",
       [](const TempDir& d) { makePipe(d.file("SysHelp.Hlp")); },
       {"\"N\"", "Alt+H", "Esc", "Esc"},
       {},
       "Hilfe zum Eingabefeld",
       "SysHelp.Hlp"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.prepare(dir);
    RunResult r = runProgram(c.program, dir,
                             {.args = c.args,
                              .keys = c.keys,
                              .env = {{"ZV_PORT", "sim"}, {"ZV_CLOCK", "01.05.1994 09:00:00.00"}},
                              .timeoutSeconds = 20});
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    EXPECT_TRUE(anyScreenShows(r, c.message)) << c.what;
    EXPECT_FALSE(fs::is_regular_file(dir.file(c.special))) << c.what << ": replaced by a file";
    EXPECT_TRUE(fs::is_symlink(dir.file(c.special)) || fs::is_fifo(dir.file(c.special))) << c.what;
  }
}

TEST(HelpWindows, OffTheScreenAreRefusedWithoutHangingOrOverflowing) {
  for (const char* window : {"8 3 72 2147483647", "1 1 2000000000 25", "8 -2147483648 72 21"}) {
    TempDir dir;
    writeFile(dir.file("SysHelp.Hlp"),
              crlfLines({"#HilfeEingabefeld", window, " Titel ", " Fuss ", "Zeile", "#end"}));
    // starter's name box, Alt+H, both boxes closed, then out.
    RunResult r = runProgram(
        "starter", dir, {.keys = {"\"N\"", "Alt+H", "Esc", "Esc", "Esc"}, .timeoutSeconds = 20});
    EXPECT_EQ(r.exitCode, 0) << window << "\n" << r.err;
    EXPECT_TRUE(anyScreenShows(r, "Falsche Fensterparameter!")) << window;
    EXPECT_TRUE(anyScreenShows(r, "Hilfetext nicht gefunden!")) << window;
    EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << window << "\n" << r.err;
  }
}
