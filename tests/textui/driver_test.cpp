// The library inside a running program: the stack and heap aborts end it with exit code 0,
// and the chooser's page as a headless screen dump against a golden file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include <filesystem>

#include "tests/support/zvtest.h"

using namespace zvtest;
namespace fs = std::filesystem;

namespace {
bool blankScreen(const RunResult& r) {
  for (int y = 1; y <= 25; ++y)
    if (row(r.finalText(), y).find_first_not_of(' ') != std::string::npos) return false;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x)
      if (attributeAt(r.finalAttributes(), x, y) != 0x0f) return false;
  return true;
}
}  // namespace

TEST(Driver, TwentySixthPushEndsTheProgram) {
  TempDir dir;
  RunResult r = runProgram("textui_driver", dir, {.args = {"stack"}, .keys = {"Enter", "Esc"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Start-up level plus 24 pushes; the 26th level is refused.
  EXPECT_NE(r.out.find("depth 1\n"), std::string::npos);
  EXPECT_NE(r.out.find("depth 25\n"), std::string::npos);
  EXPECT_EQ(r.out.find("depth 26"), std::string::npos);
  ASSERT_EQ(r.screenCount(), 2);
  EXPECT_NE(row(r.screenText(1), 24)
                .find("Mehr als  25 Bild(er) auf dem Heap. Programm wird abgebrochen!"),
            std::string::npos);
  EXPECT_TRUE(blankScreen(r)) << "the screen is cleared in the start-up colours";
}

TEST(Driver, HeapCheckMessage) {
  const std::string message =
      " Nicht genügend Speicherplatz auf dem Heap. Programm wird abgebrochen!";
  {
    TempDir dir;
    RunResult r =
        runProgram("textui_driver", dir,
                   {.args = {"ensureheap", "5000"}, .keys = {"Esc"}, .env = {{"ZV_HEAP", "4999"}}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("heap ok"), std::string::npos);
    ASSERT_EQ(r.screenCount(), 1);
    EXPECT_NE(row(r.screenText(1), 24).find(message), std::string::npos);
    EXPECT_TRUE(blankScreen(r));
  }
  {
    // The start-up level takes 4000 of 6000 bytes: the box's own level no longer fits.
    TempDir dir;
    RunResult r =
        runProgram("textui_driver", dir,
                   {.args = {"errorbox", "Test"}, .keys = {"Esc"}, .env = {{"ZV_HEAP", "6000"}}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("box closed"), std::string::npos);
    EXPECT_NE(row(r.screenText(1), 24).find(message), std::string::npos);
  }
  {
    TempDir dir;
    RunResult r =
        runProgram("textui_driver", dir,
                   {.args = {"ensureheap", "1000"}, .keys = {}, .env = {{"ZV_HEAP", "6000"}}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("heap ok"), std::string::npos);
  }
}

TEST(Driver, ChooserPageMatchesGolden) {
  TempDir dir;
  std::string w = dir.work();
  fs::create_directory(w + "/Saison 1994");
  const char* files[] = {"RENNEN.PRO", "training.pro", "fahrer.dat", "Lauf am Sonntag.pro",
                         "tast.kbd",   "buff.dat",     "notizen.txt"};
  for (const char* f : files) writeFile(w + "/" + f, std::string(std::strlen(f) * 10, 'x'));
  // Fixed times (UTC) so the row-25 details do not depend on the day of the test.
  for (const auto& e : fs::directory_iterator(w)) {
    struct timespec times[2] = {{763'300'800, 0}, {763'300'800, 0}};  // 10.03.1994 12:00
    utimensat(AT_FDCWD, e.path().c_str(), times, 0);
  }
  RunResult r = runProgram("textui_driver", dir,
                           {.args = {"chooser", "*.*"},
                            .keys = {"Right", "Right", "Down", "Enter"},
                            .env = {{"TZ", "UTC"}}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "chosen " + w + "/tast.kbd\n");
  ASSERT_EQ(r.screenCount(), 4);
  // Row 1 holds the temporary path; it is checked here and left out of the golden page.
  std::string page = r.screenText(4);
  EXPECT_NE(row(page, 1).find("Inhaltsverzeichnis von: " + w + "/*.*"), std::string::npos);
  std::string rest = page.substr(page.find('\n') + 1);
  EXPECT_EQ(compareWithGolden(rest, sourcePath("tests/textui/expected/chooser_page.txt")), "");
  std::string attrs = readFile(r.screensDir + "/004.attr");
  EXPECT_EQ(compareWithGolden(attrs, sourcePath("tests/textui/expected/chooser_page.attr")), "");
}

TEST(Driver, FieldInARunningProgram) {
  TempDir dir;
  // Not stayWhenFull: the second character fills the field and ends it with Enter.
  RunResult r = runProgram("textui_driver", dir, {.args = {"field", "0", "2"}, .keys = {"\"ab\""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "text ab key 13\n");
  EXPECT_NE(row(r.screenText(1), 25).find("Hilfe mit Alt+H"), std::string::npos);
  EXPECT_EQ(row(r.finalText(), 25).find_first_not_of(' '), std::string::npos);
}
