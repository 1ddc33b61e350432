// STANDARD.DT over the default printer profile.
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "ergebnis/printerprofile.h"
#include "tests/support/zvtest.h"

namespace {

std::vector<std::string> defaultLines() {
  std::vector<std::string> lines;
  for (int k = 0; k < kProfileEntries; ++k) lines.push_back(defaultProfileEntry(k));
  return lines;
}

TEST(PrinterProfile, DefaultsAreTheShippedFile) {
  EXPECT_EQ(defaultProfileEntry(1), "Drucker normieren            : 27 64");
  EXPECT_EQ(defaultProfileEntry(1).size(), 36u);
  EXPECT_EQ(zvtest::readFile(zvtest::sourcePath("data/STANDARD.DT")),
            zvtest::crlfLines(defaultLines()));
}

struct ProfileCase {
  const char* what;
  int entry;
  std::string line;      // replaces line entry + 1 of the default file
  std::string expected;  // the entry after loading
};

TEST(PrinterProfile, LinesReplaceTheirEntryOnlyWithTheLayout) {
  const std::string normieren = "Drucker normieren            : ";
  const ProfileCase cases[] = {
      {"line 1 replaces the name unconditionally", 0, "Star LC-10", "Star LC-10"},
      {"new codes", 1, normieren + "27 64 0", normieren + "27 64 0"},
      {"\"-\" keeps the default", 1, normieren + "-", defaultProfileEntry(1)},
      {"a blank where the codes begin keeps the default", 1, normieren + " 27",
       defaultProfileEntry(1)},
      {"trailing blanks trimmed", 4, defaultProfileEntry(4) + "    ", defaultProfileEntry(4)},
      {"31 characters are too short", 4, "Seitenvorschub               :", defaultProfileEntry(4)},
      {"no \":\" as character 30", 2, "Papierenderkennung ein        27 57",
       defaultProfileEntry(2)},
  };
  zvtest::TempDir dir;
  std::string path = dir.file("STANDARD.DT");
  for (const ProfileCase& c : cases) {
    std::vector<std::string> lines = defaultLines();
    lines[c.entry] = c.line;
    zvtest::writeFile(path, zvtest::crlfLines(lines));
    PrinterProfile profile;
    loadPrinterProfile(profile, path);
    EXPECT_EQ(profile[c.entry], c.expected) << c.what;
  }
}

TEST(PrinterProfile, ShortFilesAreIgnoredAndTheRaceFolderComesFirst) {
  zvtest::TempDir dir;
  std::vector<std::string> lines = defaultLines();
  lines[0] = "Star LC-10";
  lines[1] = "Drucker normieren            : 27 64 9";
  lines.pop_back();  // 43 lines
  zvtest::writeFile(dir.file("STANDARD.DT"), zvtest::crlfLines(lines));
  PrinterProfile profile;
  loadPrinterProfile(profile, dir.file("STANDARD.DT"));
  EXPECT_EQ(profile[0], "Epson RX 80");
  EXPECT_EQ(profile[1], defaultProfileEntry(1));

  lines.push_back(defaultProfileEntry(43));
  lines.push_back("a 45th line is not read");
  zvtest::writeFile(dir.file("STANDARD.DT"), zvtest::crlfLines(lines));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.work().c_str()), 0);
  loadPrinterProfile(profile);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(profile[0], "Star LC-10");
  EXPECT_EQ(profile[1], "Drucker normieren            : 27 64 9");
  EXPECT_EQ(profile[43], defaultProfileEntry(43));

  // A copy from the PC whose name arrived in small letters is the same profile.
  ASSERT_EQ(rename(dir.file("STANDARD.DT").c_str(), dir.file("standard.dt").c_str()), 0);
  ASSERT_EQ(chdir(dir.work().c_str()), 0);
  loadPrinterProfile(profile);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(profile[0], "Star LC-10");
}

}  // namespace
