#include "runtime.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "platform/sound/machinesound.h"
#include "platform/sound/sound.h"
#include "platform/terminal/console.h"
#include "platform/terminal/headless.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_session.h"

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
  std::unique_ptr<Presenter> presenter;
  std::unique_ptr<KeySource> keys;
  std::unique_ptr<SoundSink> sound;
  bool headless = false;
  bool terminal = false;
  int64_t heapBytes = int64_t{1} << 30;
  static constexpr int kMaxCleanups = 8;
  void (*cleanups[kMaxCleanups])() = {};
  int cleanupCount = 0;
  bool ending = false;
};

Runtime& rt() {
  static Runtime r;
  return r;
}

void runCleanups() {
  Runtime& r = rt();
  while (r.cleanupCount > 0) r.cleanups[--r.cleanupCount]();
}

void restoreOnSignal(int signal) {
  runCleanups();
  if (rt().terminal) emergencyRestoreTerminal();
  std::signal(signal, SIG_DFL);
  std::raise(signal);  // delivered with its default action once the handler returns
}

// Every signal whose default action ends the program restores the terminal first (SIGIO
// excepted: the terminal presenter takes it to learn of input). A file-size limit is
// ignored so that an over-long write fails as a write error instead.
void installSignalHandlers() {
  static constexpr int kEnding[] = {
      SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
      SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGSYS};
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = restoreOnSignal;
  for (int s : kEnding) sigaction(s, &sa, nullptr);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaction(s, &sa, nullptr);
  sa.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &sa, nullptr);
}

void finish() {
  Runtime& r = rt();
  if (r.ending) return;
  r.ending = true;
  runCleanups();
  presentScreen(PresentReason::Final);
  settleSound();
  if (r.presenter) r.presenter->shutdown();
  std::fflush(stdout);
}

[[noreturn]] void malformedVariable(const char* name, const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n", name, problem.c_str());
  std::exit(kMalformedVariableExit);
}

constexpr int64_t kMaxEscapeDelayMs = 2000;

// Makes the folder and any missing parents; false with errno set when that fails.
bool makeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

// The dump folder of ZV_SCREENS, made when missing; a file of that name is refused.
std::string screenDumpFolder() {
  const char* dumps = environmentValue("ZV_SCREENS");
  if (dumps == nullptr) return {};
  struct stat st {};
  if (stat(dumps, &st) == 0 && !S_ISDIR(st.st_mode))
    malformedVariable("ZV_SCREENS", std::string("\"") + dumps + "\" is not a folder");
  if (!makeFolders(dumps))
    malformedVariable("ZV_SCREENS", std::string("cannot make the folder \"") + dumps +
                                        "\": " + std::strerror(errno));
  return dumps;
}

// The ZV_ variables that every run reads, checked before anything is started.
void checkVariables(Runtime& r) {
  if (const char* clock = environmentValue("ZV_CLOCK")) {
    if (!startVirtualClock(clock))
      malformedVariable("ZV_CLOCK",
                        std::string("expected \"DD.MM.YYYY HH:MM:SS.hh\", got \"") + clock + "\"");
  }
  if (const char* heap = environmentValue("ZV_HEAP")) {
    if (!wholeNumberIn(heap, 0, int64_t{1} << 50, r.heapBytes))
      malformedVariable("ZV_HEAP", std::string("expected a number of bytes, got \"") + heap + "\"");
  }
  if (const char* delay = environmentValue("ZV_ESCDELAY")) {
    int64_t ms = 0;
    if (!wholeNumberIn(delay, 0, kMaxEscapeDelayMs, ms))
      malformedVariable("ZV_ESCDELAY", "expected milliseconds from 0 to " +
                                           std::to_string(kMaxEscapeDelayMs) + ", got \"" + delay +
                                           "\"");
  }
}

}  // namespace

void startPlatform(int argc, char** argv) {
  Runtime& r = rt();
  r.args.assign(argv, argv + argc);
  checkVariables(r);

  if (const char* script = environmentValue("ZV_KEYS")) {
    std::string error;
    r.keys = makeScriptKeySource(script, error);
    if (!r.keys) malformedVariable("ZV_KEYS", error);
    r.presenter = makeHeadlessPresenter(screenDumpFolder());
    r.headless = true;
  } else {
    std::string error;
    if (!openTerminal(error)) {
      std::fprintf(stderr, "%s\nRuntime error %d\n", error.c_str(), kScreenUnavailable);
      std::exit(kScreenUnavailable);
    }
    r.terminal = true;
    r.presenter = makeTerminalPresenter();
    r.keys = makeTerminalKeySource();
  }
  if (const char* soundFile = environmentValue("ZV_SOUND"))
    r.sound = makeRecordingSoundSink(soundFile);
  else if (r.headless)
    r.sound = makeRecordingSoundSink("");
  else
    r.sound = makeMachineSoundSink(terminalBell);

  setPresenter(r.presenter.get());
  setKeySource(r.keys.get());
  setSoundSink(r.sound.get());
  installSignalHandlers();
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
