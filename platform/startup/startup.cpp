#include "startup.h"

#include <sys/stat.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/serial/lapsource.h"
#include "platform/sound/machinesound.h"
#include "platform/sound/sound.h"
#include "platform/terminal/console.h"
#include "platform/terminal/headless.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_session.h"

namespace plat {

namespace {

// The backends of this run, kept until its end.
struct Backends {
  std::unique_ptr<Presenter> presenter;
  std::unique_ptr<KeySource> keys;
  std::unique_ptr<SoundSink> sound;
  bool terminal = false;
};

Backends& backends() {
  static Backends b;
  return b;
}

void restoreOnSignal(int signal) {
  runProgramEndCleanups();
  if (backends().terminal) emergencyRestoreTerminal();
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

// The end of every way out but a signal: the final screen, then the terminal given back.
void endBackends() {
  presentScreen(PresentReason::Final);
  settleSound();
  if (backends().presenter) backends().presenter->shutdown();
}

[[noreturn]] void malformedVariable(const char* name, const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n", name, problem.c_str());
  std::exit(kMalformedVariableExit);
}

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
void checkVariables() {
  if (const char* clock = environmentValue("ZV_CLOCK")) {
    if (!startVirtualClock(clock))
      malformedVariable("ZV_CLOCK",
                        std::string("expected \"DD.MM.YYYY HH:MM:SS.hh\", got \"") + clock + "\"");
  }
  if (const char* heap = environmentValue("ZV_HEAP")) {
    int64_t bytes = 0;
    if (!wholeNumberIn(heap, 0, int64_t{1} << 50, bytes))
      malformedVariable("ZV_HEAP", std::string("expected a number of bytes, got \"") + heap + "\"");
    setHeapFreeBytes(bytes);
  }
  if (const char* source = environmentValue("ZV_LAPSOURCE")) {
    LapSourceChoice chosen;
    std::string error;
    if (!parseLapSourceChoice(source, chosen, error)) malformedVariable("ZV_LAPSOURCE", error);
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
  Backends& r = backends();
  setProgramArguments(argc, argv);
  checkVariables();
  bool headless = false;

  if (const char* script = environmentValue("ZV_KEYS")) {
    std::string error;
    r.keys = makeScriptKeySource(script, error);
    if (!r.keys) malformedVariable("ZV_KEYS", error);
    r.presenter = makeHeadlessPresenter(screenDumpFolder());
    headless = true;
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
  setRunningHeadless(headless);
  if (const char* soundFile = environmentValue("ZV_SOUND"))
    r.sound = makeRecordingSoundSink(soundFile);
  else if (headless)
    r.sound = makeRecordingSoundSink("");
  else
    r.sound = makeMachineSoundSink(terminalBell);

  setPresenter(r.presenter.get());
  setKeySource(r.keys.get());
  setSoundSink(r.sound.get());
  setProgramEndHook(endBackends);
  installSignalHandlers();
}

}  // namespace plat
