// The golden-file comparison of the test support: a mismatch names its first differing line
// and is written into the build tree, never beside the golden file in the source tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "zvtest.h"

using namespace zvtest;

TEST(Golden, MismatchGoesToTheBuildTreeUnderTheGoldenFilesPath) {
  TempDir source, build;
  const std::string golden = source.root() + "/tests/x/expected/page.txt";
  std::filesystem::create_directories(source.root() + "/tests/x/expected");
  writeFile(golden, "eins\nzwei\n");
  setenv("ZV_SRC", source.root().c_str(), 1);
  setenv("ZV_BIN", build.root().c_str(), 1);

  EXPECT_EQ(compareWithGolden("eins\nzwei\n", golden), "");
  const std::string dump = build.root() + "/golden-mismatches/tests/x/expected/page.txt.actual";
  EXPECT_FALSE(fileExists(dump));

  std::string message = compareWithGolden("eins\ndrei\n", golden);
  EXPECT_NE(message.find("line 2"), std::string::npos) << message;
  EXPECT_NE(message.find(dump), std::string::npos) << message;
  EXPECT_EQ(readFile(dump), "eins\ndrei\n");
  EXPECT_FALSE(fileExists(golden + ".actual"));
  EXPECT_EQ(readFile(golden), "eins\nzwei\n");
}
