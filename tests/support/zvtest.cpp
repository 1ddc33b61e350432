#include "zvtest.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zvtest {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "zvtest-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  fs::create_directories(work());
  fs::create_directories(screens());
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make read-only folders of a test removable again.
  for (auto it = fs::recursive_directory_iterator(root_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool fileExists(const std::string& path) { return fs::exists(path); }

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

std::string sourcePath(const std::string& relative) {
  const char* src = std::getenv("ZV_SRC");
  return std::string(src != nullptr ? src : ZV_DEFAULT_SRC) + "/" + relative;
}

std::string programPath(const std::string& name) {
  const char* bin = std::getenv("ZV_BIN");
  return std::string(bin != nullptr ? bin : ZV_DEFAULT_BIN) + "/bin/" + name;
}

std::string RunResult::finalText() const { return readFile(screensDir + "/final.txt"); }
std::string RunResult::finalAttributes() const { return readFile(screensDir + "/final.attr"); }

std::string RunResult::screenText(int n) const {
  char name[32];
  std::snprintf(name, sizeof name, "/%03d.txt", n);
  return readFile(screensDir + name);
}

int RunResult::screenCount() const {
  int n = 0;
  while (fileExists(screensDir + "/" + [&] {
    char name[32];
    std::snprintf(name, sizeof name, "%03d.txt", n + 1);
    return std::string(name);
  }()))
    ++n;
  return n;
}

void asOrdinaryUser(const TempDir& dir, const std::function<void()>& check) {
  if (geteuid() != 0) {
    check();
    return;
  }
  constexpr uid_t kNobody = 65534;
  for (const std::string& folder : {dir.root(), dir.work()})
    fs::permissions(folder, fs::perms::all, fs::perm_options::add);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    check();
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  ASSERT_TRUE(WIFEXITED(status)) << "the check as uid 65534 ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the check failed as uid 65534 (126: could not change user)";
}

RunResult runProgram(const std::string& name, const TempDir& dir, const RunOptions& options) {
  RunResult result;
  result.screensDir = dir.screens();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir.screens(), ec)) fs::remove(e.path(), ec);
  std::string keysPath = dir.root() + "/keys";
  {
    std::ofstream keys(keysPath, std::ios::binary | std::ios::trunc);
    for (const auto& k : options.keys) keys << k << "\n";
  }
  std::string outPath = dir.root() + "/stdout", errPath = dir.root() + "/stderr";
  std::string path = programPath(name);

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.work().c_str()) != 0) _exit(126);
    setenv("ZV_KEYS", keysPath.c_str(), 1);
    setenv("ZV_SCREENS", dir.screens().c_str(), 1);
    for (const auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    FILE* o = std::freopen(outPath.c_str(), "w", stdout);
    FILE* e = std::freopen(errPath.c_str(), "w", stderr);
    if (o == nullptr || e == nullptr) _exit(126);
    if (options.runAsUid >= 0) {
      auto id = static_cast<uid_t>(options.runAsUid);
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(126);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    alarm(static_cast<unsigned>(options.timeoutSeconds));
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

namespace {
// Splits into lines without their line ends.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// Byte offsets of the UTF-8 characters of a line.
std::vector<std::size_t> charStarts(const std::string& line) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < line.size(); ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(line.size());
  return starts;
}
}  // namespace

std::string row(const std::string& dumpText, int y) {
  auto ls = lines(dumpText);
  return y >= 1 && y <= static_cast<int>(ls.size()) ? ls[y - 1] : std::string();
}

std::string cells(const std::string& dumpText, int y, int x1, int x2) {
  std::string line = row(dumpText, y);
  auto starts = charStarts(line);
  int count = static_cast<int>(starts.size()) - 1;
  if (x1 < 1 || x2 > count || x2 < x1) return {};
  return line.substr(starts[x1 - 1], starts[x2] - starts[x1 - 1]);
}

int attributeAt(const std::string& attrDump, int x, int y) {
  std::string line = row(attrDump, y);
  if (static_cast<int>(line.size()) < x * 2) return -1;
  return std::stoi(line.substr((x - 1) * 2, 2), nullptr, 16);
}

std::string mismatchDumpPath(const std::string& goldenPath) {
  const char* bin = std::getenv("ZV_BIN");
  std::string root = std::string(bin != nullptr ? bin : ZV_DEFAULT_BIN) + "/golden-mismatches/";
  // A golden file of the source tree keeps its place below the tests' folder; any other
  // only its name.
  std::string source = sourcePath("");
  std::string relative = goldenPath.compare(0, source.size(), source) == 0
                             ? goldenPath.substr(source.size())
                             : fs::path(goldenPath).filename().string();
  return root + relative + ".actual";
}

std::string compareWithGolden(const std::string& actual, const std::string& goldenPath) {
  std::string expected = readFile(goldenPath);
  if (expected == actual) return {};
  std::string dump = mismatchDumpPath(goldenPath);
  fs::create_directories(fs::path(dump).parent_path());
  writeFile(dump, actual);
  auto a = lines(actual), e = lines(expected);
  for (std::size_t i = 0; i < std::max(a.size(), e.size()); ++i) {
    std::string al = i < a.size() ? a[i] : "<missing>", el = i < e.size() ? e[i] : "<missing>";
    if (al != el)
      return "line " + std::to_string(i + 1) + "\n  expected: " + el + "\n  actual:   " + al +
             "\n(actual written to " + dump + ")";
  }
  return "differs in line ends (actual written to " + dump + ")";
}

}  // namespace zvtest
