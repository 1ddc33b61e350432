#include "runtime.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "clock.h"
#include "console.h"
#include "headless.h"
#include "keyboard.h"
#include "sound.h"
#include "terminal.h"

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
  std::raise(signal);
}

void finish() {
  Runtime& r = rt();
  if (r.ending) return;
  r.ending = true;
  runCleanups();
  presentScreen(PresentReason::Final);
  if (r.presenter) r.presenter->shutdown();
  std::fflush(stdout);
}

}  // namespace

void startPlatform(int argc, char** argv) {
  Runtime& r = rt();
  r.args.assign(argv, argv + argc);
  if (const char* clock = environmentValue("ZV_CLOCK")) {
    if (!startVirtualClock(clock)) {
      std::fprintf(stderr, "ZV_CLOCK: expected \"DD.MM.YYYY HH:MM:SS.hh\", got \"%s\"\n", clock);
      std::exit(125);
    }
  }
  if (const char* heap = environmentValue("ZV_HEAP")) r.heapBytes = std::atoll(heap);

  if (const char* script = environmentValue("ZV_KEYS")) {
    std::string error;
    r.keys = makeScriptKeySource(script, error);
    if (!r.keys) {
      std::fprintf(stderr, "ZV_KEYS: %s\n", error.c_str());
      std::exit(125);
    }
    const char* dumps = environmentValue("ZV_SCREENS");
    r.presenter = makeHeadlessPresenter(dumps != nullptr ? dumps : "");
    r.headless = true;
  } else {
    std::string error;
    if (!openTerminal(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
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
    r.sound = makeMachineSoundSink();

  setPresenter(r.presenter.get());
  setKeySource(r.keys.get());
  setSoundSink(r.sound.get());

  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGSEGV, SIGABRT, SIGQUIT, SIGBUS, SIGFPE})
    std::signal(s, restoreOnSignal);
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

std::string findDataFile(std::string_view fileName) {
  std::string name(fileName);
  if (isRegularFile(name)) return name;
  // Beside the installed programs: <prefix>/bin/prog -> <prefix>/share/zorvantik.
  std::string besideExe;
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string exePath(exe, static_cast<std::size_t>(n));
    std::size_t slash = exePath.rfind('/');
    if (slash != std::string::npos) besideExe = exePath.substr(0, slash) + "/../share/zorvantik";
  }
  for (const char* dir : {environmentValue("ZV_DATA"), besideExe.c_str(),
                          static_cast<const char*>(ZV_DATA_DIR),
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
