#include "childrun.h"

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

volatile sig_atomic_t g_childPid = 0;
volatile sig_atomic_t g_endSignal = 0;
volatile sig_atomic_t g_stopRequested = 0;

// The terminal as it was when the launcher started: what a stopped or killed program must
// leave behind before the shell gets the terminal back.
struct termios g_savedTerminal;
bool g_haveTerminal = false;

constexpr int kPassedOnSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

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

void startSignalHandling() {
  g_haveTerminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0;
  for (int s : kPassedOnSignals) setHandler(s, passOn);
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
  pid_t pid = fork();
  if (pid == 0) {
    for (int s : kPassedOnSignals) setHandler(s, SIG_DFL);
    for (int s : {SIGTSTP, SIGTTOU, SIGTTIN, SIGCHLD}) setHandler(s, SIG_DFL);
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
