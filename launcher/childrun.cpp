#include "childrun.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

volatile sig_atomic_t g_childPid = 0;
volatile sig_atomic_t g_endSignal = 0;
volatile sig_atomic_t g_stopRequested = 0;

// The terminal as it was when the launcher started: what a stopped or killed program must
// leave behind before the shell gets the terminal back.
struct termios g_savedTerminal;
bool g_haveTerminal = false;

constexpr int kPassedOnSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// The other signals whose default action ends the launcher.
constexpr int kFatalSignals[] = {SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,    SIGUSR1,
                                 SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGSTKFLT, SIGXCPU,
                                 SIGVTALRM, SIGPROF, SIGPWR,  SIGSYS,  SIGIO};

// The bytes that leave a program's screen (plain attributes, cursor, normal screen), kept
// where a signal handler may write them.
char g_screenReset[256];
std::size_t g_screenResetLength = 0;

void passOn(int signal) {
  g_endSignal = signal;
  if (g_childPid > 0) kill(static_cast<pid_t>(g_childPid), signal);
}

// A stop request (Ctrl+Z in a cooked terminal, or SIGTSTP sent to the whole job or to
// the launcher alone) is acted on outside the handler, see stopWithChild.
void onStopRequest(int) { g_stopRequested = 1; }

void setHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void setStopHandler() { setHandler(SIGTSTP, onStopRequest); }

void restoreTerminal() {
  if (g_haveTerminal) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_savedTerminal);
}

// Async-signal-safe: the running program asked to end (it restores the terminal itself),
// killed when it has not ended within a second.
void endChildNow() {
  pid_t pid = static_cast<pid_t>(g_childPid);
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  kill(pid, SIGCONT);
  int status = 0;
  for (int waited = 0; waited < 100; ++waited) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid || (w < 0 && errno != EINTR)) return;
    timespec tick{0, 10 * 1000 * 1000};
    nanosleep(&tick, nullptr);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

// A signal that ends the launcher: the program ended, the terminal given back, then the
// signal's own default action (a core dump for a fault).
void onFatalSignal(int signal) {
  int savedErrno = errno;
  endChildNow();
  g_childPid = 0;
  restoreTerminal();
  if (g_screenResetLength > 0 && isatty(STDOUT_FILENO)) {
    ssize_t ignored = write(STDOUT_FILENO, g_screenReset, g_screenResetLength);
    (void)ignored;
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signal);
  sigprocmask(SIG_UNBLOCK, &own, nullptr);
  raise(signal);
  errno = savedErrno;  // a fault returns to its instruction and meets the default action
}

// Stops the launcher as Ctrl+Z would, with the terminal as the shell left it; returns
// when it is continued.
void stopLauncher() {
  restoreTerminal();
  setHandler(SIGTSTP, SIG_DFL);
  sigset_t tstp, previous;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &previous);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  setStopHandler();
  g_stopRequested = 0;
}

// Wakes the waiting launcher when the program ends or stops.
void onChildChange(int) {}

bool waitForChild(pid_t pid, int& status, int options) {
  for (;;) {
    pid_t w = waitpid(pid, &status, options);
    if (w == pid) return true;
    if (w == 0 || errno != EINTR) return false;
  }
}

// The program stops itself on a stop signal sent to the whole job; when it was sent to the
// launcher alone, the program gets it now. Either way the launcher stops only once the
// program has stopped, and so given the terminal back. False when the program ended
// instead (status tells how).
constexpr int kOwnStopWaitMs = 200;
bool stopWithChild(pid_t pid, int& status) {
  bool stopped = false;
  for (int waitedMs = 0; waitedMs < kOwnStopWaitMs && !stopped; waitedMs += 10) {
    if (waitForChild(pid, status, WUNTRACED | WNOHANG)) {
      if (!WIFSTOPPED(status)) return false;
      stopped = true;
    } else {
      usleep(10 * 1000);
    }
  }
  if (!stopped) {
    kill(pid, SIGTSTP);
    if (!waitForChild(pid, status, WUNTRACED) || !WIFSTOPPED(status)) return false;
  }
  stopLauncher();
  kill(pid, SIGCONT);  // fg continues both; a SIGCONT to the launcher alone as well
  return true;
}

}  // namespace

void startSignalHandling(const std::string& screenReset) {
  g_haveTerminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0;
  g_screenResetLength = std::min(screenReset.size(), sizeof g_screenReset);
  std::memcpy(g_screenReset, screenReset.data(), g_screenResetLength);
  for (int s : kPassedOnSignals) setHandler(s, passOn);
  for (int s : kFatalSignals) setHandler(s, onFatalSignal);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) setHandler(s, onFatalSignal);
  // An over-long write of the launcher fails as a write error instead of ending it.
  setHandler(SIGXFSZ, SIG_IGN);
  setStopHandler();
  setHandler(SIGCHLD, onChildChange);
  // Restoring the terminal for a stopped program must not stop the launcher itself.
  setHandler(SIGTTOU, SIG_IGN);
  setHandler(SIGTTIN, SIG_IGN);
}

int endSignal() { return g_endSignal; }

void stopIfRequested() {
  if (g_stopRequested) stopLauncher();
}

void endBySignal(int signal) {
  setHandler(signal, SIG_DFL);
  raise(signal);
  _exit(128 + signal);
}

ChildEnd runChild(const std::string& path, const std::vector<std::string>& args) {
  ChildEnd end;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The signals the launcher acts on are held back except while it waits (sigsuspend), so
  // none can fall between a check and the wait, or between the fork and knowing the pid.
  sigset_t held, previous;
  sigemptyset(&held);
  for (int s : kPassedOnSignals) sigaddset(&held, s);
  sigaddset(&held, SIGTSTP);
  sigaddset(&held, SIGCHLD);
  sigprocmask(SIG_BLOCK, &held, &previous);
  const pid_t launcher = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    for (int s : kPassedOnSignals) setHandler(s, SIG_DFL);
    for (int s : kFatalSignals) setHandler(s, SIG_DFL);
    for (int s : {SIGTSTP, SIGTTOU, SIGTTIN, SIGCHLD, SIGXFSZ}) setHandler(s, SIG_DFL);
    // A launcher killed outright (SIGKILL) leaves no program behind: it ends as on a hang-up.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != launcher) _exit(128 + SIGHUP);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    execv(path.c_str(), argv.data());
    // Reached only when the file is there but no program can be started from it.
    std::fprintf(stderr, "Das Programm '%s' kann nicht gestartet werden.\n", args[0].c_str());
    _exit(127);
  }
  if (pid < 0) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return end;
  }
  g_childPid = pid;

  for (;;) {
    int status = 0;
    pid_t w = waitpid(pid, &status, WUNTRACED | WNOHANG);
    if (w < 0 && errno != EINTR) break;
    bool changed = w == pid;
    if (changed && WIFSTOPPED(status)) {
      // Stopped by a signal sent to the program (or the whole job): the launcher follows.
      stopLauncher();
      kill(pid, SIGCONT);
      continue;
    }
    if (!changed && g_stopRequested) {
      g_stopRequested = 0;
      if (stopWithChild(pid, status)) continue;
      changed = true;
    }
    if (!changed) {
      sigsuspend(&previous);
      continue;
    }
    if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
      end.signal = WTERMSIG(status);
      restoreTerminal();
    }
    break;
  }
  g_childPid = 0;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return end;
}
