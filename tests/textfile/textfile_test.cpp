// Text files: line ends as the PC wrote and read them, and rewrites that never leave half a file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <string>
#include <vector>

#include "platform/files/textfile.h"
#include "tests/support/zvtest.h"

using namespace zvtest;

namespace {

std::vector<std::string> readAllLines(const std::string& path, std::size_t maxLength = 255) {
  plat::TextInput in;
  EXPECT_EQ(plat::openTextInput(in, path), 0);
  std::vector<std::string> lines;
  std::string line;
  while (plat::readTextLine(in, line, maxLength)) lines.push_back(line);
  plat::closeTextInput(in);
  return lines;
}

TEST(TextFile, LineEndsAndEndOfFileAsThePcRead) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},              // LF only, last line without an end
      {"a\rjunk\r\nb\r\n", {"a", "b"}},  // a CR ends the text; the rest is skipped
      {"\r\r\nx\r\n", {"", "x"}},        // a key line holding 13 reads as empty
      {"a\r\n\x1a"
       "b\r\n",
       {"a"}},  // Ctrl+Z ends the file
      {"", {}},
      {"\r\n\r\n", {"", ""}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    writeFile(dir.file("t.txt"), c.bytes);
    EXPECT_EQ(readAllLines(dir.file("t.txt")), c.lines);
  }
  writeFile(dir.file("t.txt"), "abcdefgh\r\nz\r\n");
  EXPECT_EQ(readAllLines(dir.file("t.txt"), 3), (std::vector<std::string>{"abc", "z"}));
}

TEST(TextFile, RewriteKeepsPermissionsAndWritesCrLf) {
  TempDir dir;
  std::string path = dir.file("f.dat");
  writeFile(path, "old\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  plat::TextOutput out;
  ASSERT_EQ(plat::beginTextOutput(out, path), 0);
  plat::writeTextLine(out, "neu");
  plat::writeTextLine(out, "");
  ASSERT_EQ(plat::commitTextOutput(out), 0);
  EXPECT_EQ(readFile(path), "neu\r\n\r\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(TextFile, FailedRewriteLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  std::string path = dir.file("f.dat");
  writeFile(path, "old\r\n");
  for (int step = 1; step <= 4; ++step) {
    plat::setWriteFaultAt(step);
    plat::TextOutput out;
    ASSERT_EQ(plat::beginTextOutput(out, path), 0);
    plat::writeTextLine(out, "new");
    EXPECT_EQ(plat::commitTextOutput(out), 101) << "step " << step;
    EXPECT_EQ(readFile(path), "old\r\n");
  }
  plat::setWriteFaultAt(0);
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.work())) entries += e.exists();
  EXPECT_EQ(entries, 1);
}

TEST(TextFile, ReadOnlyFileIsRefusedLikeOnThePc) {
  TempDir dir;
  std::string path = dir.file("f.dat");
  writeFile(path, "old\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  zvtest::asOrdinaryUser(dir, [&] {
    plat::TextOutput out;
    EXPECT_EQ(plat::beginTextOutput(out, path), 5);
  });
  EXPECT_EQ(readFile(path), "old\r\n");
}

TEST(TextFile, SpecialFilesAreNeitherReadNorReplaced) {
  TempDir dir;
  const std::string pipe = dir.file("demo.pro"), zero = dir.file("zero.pro"),
                    folder = dir.file("buff.dat");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
  std::filesystem::create_symlink("/dev/zero", zero);
  std::filesystem::create_directory(folder);
  for (const std::string& path : {pipe, zero, folder}) {
    // A pipe without a writer would block an ordinary open; /dev/zero would never end a line.
    plat::TextInput in;
    EXPECT_EQ(plat::openTextInput(in, path), plat::kNotARegularFile) << path;
    EXPECT_EQ(in.file, nullptr) << path;
    EXPECT_TRUE(plat::isSpecialFile(path)) << path;
    plat::TextOutput out;
    EXPECT_EQ(plat::beginTextOutput(out, path), plat::kNotARegularFile) << path;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_TRUE(std::filesystem::is_symlink(zero));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(plat::isSpecialFile(dir.file("fehlt.pro")));
}

TEST(TextFile, StaleTemporaryFilesOfTheSuiteGoWithTheNextRewrite) {
  TempDir dir;
  struct Case {
    const char* name;
    int ageSeconds;
    bool removed;
  };
  const Case cases[] = {
      {".zvtmpAbC123", plat::kStaleTempFileSeconds + 60, true},
      {".zvtmpXyZ789", 60, false},                              // may belong to a running program
      {".zvtmpkurz", plat::kStaleTempFileSeconds + 60, false},  // not a name the suite makes
      {"rennen.zvtmpABCDEF", plat::kStaleTempFileSeconds + 60, false},
      {".zvtmpAB-DEF", plat::kStaleTempFileSeconds + 60, false},
  };
  for (const Case& c : cases) {
    writeFile(dir.file(c.name), "halb");
    auto when = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(c.ageSeconds);
    std::filesystem::last_write_time(dir.file(c.name), when);
  }
  plat::TextOutput out;
  ASSERT_EQ(plat::beginTextOutput(out, dir.file("rennen.pro")), 0);
  plat::writeTextLine(out, "neu");
  ASSERT_EQ(plat::commitTextOutput(out), 0);
  for (const Case& c : cases) EXPECT_EQ(!fileExists(dir.file(c.name)), c.removed) << c.name;
}

}  // namespace
