// The terminal's signals: a stop and resume (SIGTSTP, SIGCONT) leave and redraw the
// screen, SIGIO announces input, and a fatal signal's handler writes only prepared bytes.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "terminal_state.h"

namespace plat::term {

volatile sig_atomic_t g_resumePending = 0;
// Input announces itself with SIGIO, so that a test for a waiting key costs no system call
// while none has come (the timing loop tests thousands of times a second).
volatile sig_atomic_t g_inputSignalled = 1;
bool g_inputAnnounced = false;

void writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

void leaveScreenFromSignal() {
  writeAll(g_term.outFd, "\x18", 1);  // CAN: ends an escape sequence the signal cut short
  writeAll(g_term.outFd, g_term.leave, g_term.leaveLength);
  if (g_term.haveShellModes) tcsetattr(g_term.inFd, TCSADRAIN, &g_term.shellModes);
}

namespace {

void onStop(int) {
  int savedErrno = errno;
  if (g_term.open) leaveScreenFromSignal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &mine, nullptr);
  g_resumePending = 1;
  errno = savedErrno;
}

void onContinue(int) { g_resumePending = 1; }

// The terminal's output draining signals too (the same open file): only input counts.
void onInput(int, siginfo_t* info, void*) {
  if (info == nullptr || info->si_code != POLL_OUT) g_inputSignalled = 1;
}

}  // namespace

void announceInput(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  g_inputAnnounced = false;
  if (flags < 0) return;
  if (on && (fcntl(fd, F_SETOWN, getpid()) != 0 || fcntl(fd, F_SETSIG, SIGIO) != 0)) return;
  if (fcntl(fd, F_SETFL, on ? flags | O_ASYNC : flags & ~O_ASYNC) != 0) return;
  g_inputAnnounced = on;
  g_inputSignalled = 1;
}

void installTerminalSignalHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onStop;
  sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = onContinue;
  sigaction(SIGCONT, &sa, nullptr);
  sa.sa_sigaction = onInput;
  sa.sa_flags = SA_RESTART | SA_SIGINFO;
  sigaction(SIGIO, &sa, nullptr);
}

}  // namespace plat::term
