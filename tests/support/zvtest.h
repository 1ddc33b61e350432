// Test support: run a program of the suite headless and read what it left behind.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zvtest {

// A temporary folder removed again at the end of the test. Layout:
//   root/work     the program's current directory (race files go here)
//   root/screens  ZV_SCREENS dumps
//   root/keys     the ZV_KEYS script
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& root() const { return root_; }
  std::string work() const { return root_ + "/work"; }
  std::string screens() const { return root_ + "/screens"; }
  // Path of a file in the work folder.
  std::string file(const std::string& name) const { return work() + "/" + name; }

 private:
  std::string root_;
};

struct RunOptions {
  std::vector<std::string> args;
  // Lines of the key script (names, decimal codes, "text", @HH:MM:SS.hh prefixes).
  std::vector<std::string> keys;
  // Further environment, e.g. {"ZV_CLOCK", "01.05.1994 09:05:07.00"}.
  std::map<std::string, std::string> env;
  int timeoutSeconds = 60;
  // When 0 or more: the program runs as this user and group, without further groups (for
  // tests of permissions, which root would pass by).
  int runAsUid = -1;
};

struct RunResult {
  int exitCode = -1;  // -1 when killed by a signal or the timeout
  std::string out;
  std::string err;
  std::string screensDir;
  // The final screen (25 lines of 80 UTF-8 characters) and its attribute plane.
  std::string finalText() const;
  std::string finalAttributes() const;
  // Dump number n (1-based) written before the n-th blocking key read.
  std::string screenText(int n) const;
  int screenCount() const;
};

// Path of a built program (build tree's bin/).
std::string programPath(const std::string& name);
// Runs the program in dir.work() with ZV_KEYS and ZV_SCREENS set; screens are cleared first.
RunResult runProgram(const std::string& name, const TempDir& dir, const RunOptions& options);

// Runs check() as a user who may not write what others own (uid 65534 in a child process,
// when the tests run as root; in place otherwise), so that permission rules are tested
// where CI runs them. dir's folders are opened to that user first. The check's gtest
// failures count as failures of the calling test.
void asOrdinaryUser(const TempDir& dir, const std::function<void()>& check);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// Lines joined with CR LF (and a final CR LF), as the suite writes its files.
std::string crlfLines(const std::vector<std::string>& lines);

// Row y (1-based) of a dump text, without its line end.
std::string row(const std::string& dumpText, int y);
// The characters of row y from column x1 to x2 (1-based, inclusive), UTF-8.
std::string cells(const std::string& dumpText, int y, int x1, int x2);
// The two-digit attribute of cell (x, y) of an attribute dump, as a number.
int attributeAt(const std::string& attrDump, int x, int y);

// Compares with tests/<...>/expected/<name>; on a mismatch writes the actual text to
// mismatchDumpPath (the build tree, never the source tree). Returns an empty string when
// equal, else a description of the first difference.
std::string compareWithGolden(const std::string& actual, const std::string& goldenPath);
// <ZV_BIN>/golden-mismatches/<the golden file's path in the source tree>.actual.
std::string mismatchDumpPath(const std::string& goldenPath);

// Source tree path (ZV_SRC).
std::string sourcePath(const std::string& relative);

}  // namespace zvtest
