#include "childrun.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_childPid = 0;
volatile sig_atomic_t g_endSignal = 0;

// The terminal as it was when the launcher started: what a stopped or killed program must
// leave behind before the shell gets the terminal back.
struct termios g_savedTerminal;
bool g_haveTerminal = false;

constexpr int kPassedOnSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void passOn(int signal) {
  g_endSignal = signal;
  if (g_childPid > 0) kill(static_cast<pid_t>(g_childPid), signal);
}

// A Ctrl+Z from the terminal reaches the program itself; one sent to the launcher alone
// (kill) is passed on, and the launcher stops when the program has.
void onStopRequest(int, siginfo_t* info, void*) {
  bool fromTerminal = info->si_code == SI_KERNEL;
  if (!fromTerminal && g_childPid > 0) kill(static_cast<pid_t>(g_childPid), SIGTSTP);
}

void setHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void setStopHandler() {
  struct sigaction action {};
  action.sa_sigaction = onStopRequest;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
}

void restoreTerminal() {
  if (g_haveTerminal) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_savedTerminal);
}

// Stops the launcher as Ctrl+Z would; returns when it is continued.
void stopLauncher() {
  setHandler(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  setStopHandler();
}

}  // namespace

void startSignalHandling() {
  g_haveTerminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0;
  for (int s : kPassedOnSignals) setHandler(s, passOn);
  setStopHandler();
  // Restoring the terminal for a stopped program must not stop the launcher itself.
  setHandler(SIGTTOU, SIG_IGN);
  setHandler(SIGTTIN, SIG_IGN);
}

int endSignal() { return g_endSignal; }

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

  // No signal may fall between the fork and the moment its pid is known.
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  pid_t pid = fork();
  if (pid == 0) {
    for (int s : kPassedOnSignals) setHandler(s, SIG_DFL);
    for (int s : {SIGTSTP, SIGTTOU, SIGTTIN}) setHandler(s, SIG_DFL);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  if (pid > 0) g_childPid = pid;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return end;

  for (;;) {
    int status = 0;
    pid_t w = waitpid(pid, &status, WUNTRACED);
    if (w < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (WIFSTOPPED(status)) {
      restoreTerminal();
      stopLauncher();
      kill(pid, SIGCONT);  // fg continues both; a SIGCONT to the launcher alone as well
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
  return end;
}
