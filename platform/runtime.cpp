#include "runtime.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef ZV_DATA_DIR
#define ZV_DATA_DIR "/usr/local/share/zorvantik"
#endif
#ifndef ZV_SOURCE_DATA_DIR
#define ZV_SOURCE_DATA_DIR ""
#endif

namespace plat {

namespace {

struct Runtime {
  std::vector<std::string> args;
  bool headless = false;
  int64_t heapBytes = int64_t{1} << 30;
  static constexpr int kMaxCleanups = 8;
  void (*cleanups[kMaxCleanups])() = {};
  int cleanupCount = 0;
  void (*endHook)() = nullptr;
  bool ending = false;
};

Runtime& rt() {
  static Runtime r;
  return r;
}

void finish() {
  Runtime& r = rt();
  if (r.ending) return;
  r.ending = true;
  runProgramEndCleanups();
  if (r.endHook != nullptr) r.endHook();
  std::fflush(stdout);
}

}  // namespace

void setProgramArguments(int argc, char** argv) { rt().args.assign(argv, argv + argc); }
void setRunningHeadless(bool headless) { rt().headless = headless; }
void setHeapFreeBytes(int64_t bytes) { rt().heapBytes = bytes; }
void setProgramEndHook(void (*hook)()) { rt().endHook = hook; }

void runProgramEndCleanups() {
  Runtime& r = rt();
  while (r.cleanupCount > 0) r.cleanups[--r.cleanupCount]();
}

bool wholeNumberIn(const char* text, int64_t min, int64_t max, int64_t& value) {
  if (text == nullptr || *text == '\0') return false;
  int64_t n = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
    if (n > max) return false;  // also stops before an overflow
  }
  if (n < min) return false;
  value = n;
  return true;
}

int escapeDelayMs() {
  int64_t ms = 25;
  if (const char* own = environmentValue("ZV_ESCDELAY"))
    wholeNumberIn(own, 0, kMaxEscapeDelayMs, ms);
  else if (const char* curses = environmentValue("ESCDELAY"))
    wholeNumberIn(curses, 0, kMaxEscapeDelayMs, ms);
  return static_cast<int>(ms);
}

const char* environmentValue(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

bool runningHeadless() { return rt().headless; }

void endProgram(int exitCode) {
  finish();
  std::exit(exitCode);
}

void runtimeError(int errorNumber) {
  finish();
  std::fprintf(stderr, "Runtime error %d\n", errorNumber);
  std::exit(errorNumber);
}

int argumentCount() { return static_cast<int>(rt().args.size()) - 1; }

std::string argument(int index) {
  const auto& a = rt().args;
  return index >= 1 && index < static_cast<int>(a.size()) ? a[index] : std::string();
}

int64_t heapFreeBytes() { return rt().heapBytes; }

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string programPath() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
}

std::string findDataFile(std::string_view fileName) {
  std::string name(fileName);
  if (isRegularFile(name)) return name;
  // Beside the installed programs: <prefix>/bin/prog -> <prefix>/share/zorvantik.
  std::string besideExe;
  std::string exePath = programPath();
  std::size_t slash = exePath.rfind('/');
  if (slash != std::string::npos) besideExe = exePath.substr(0, slash) + "/../share/zorvantik";
  for (const char* dir :
       {environmentValue("ZV_DATA"), besideExe.c_str(), static_cast<const char*>(ZV_DATA_DIR),
        static_cast<const char*>(ZV_SOURCE_DATA_DIR)}) {
    if (dir == nullptr || *dir == '\0') continue;
    std::string path = std::string(dir) + "/" + name;
    if (isRegularFile(path)) return path;
  }
  return {};
}

void atProgramEnd(void (*cleanup)()) {
  Runtime& r = rt();
  if (r.cleanupCount < Runtime::kMaxCleanups) r.cleanups[r.cleanupCount++] = cleanup;
}

}  // namespace plat
