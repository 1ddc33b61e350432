// A built program on a pseudo-terminal of its own: the modes it switches on and gives back,
// and how it refuses a terminal it cannot use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/zvtest.h"

namespace {

struct PtyRun {
  std::string output;  // everything the program wrote to the terminal
  int exitCode = -1;   // -1 when it ended by a signal
  int signal = 0;
};

const std::string kAltEscapeOn = "\x1b[?1036;1039s\x1b[?1036;1039h";
const std::string kAltEscapeOff = "\x1b[?1036;1039l\x1b[?1036;1039r";

// What happens to a run besides its input: the window's rows in turn once text has been
// drawn (each waited for until the program has drawn again), and variables set for it.
struct PtyScript {
  std::vector<int> rowsInTurn;
  std::vector<std::pair<const char*, const char*>> environment;
};

// Runs menue on a pty of rows x columns with TERM=term. Once text has been drawn, the
// window takes the script's sizes, then input is typed or the signal sent; everything
// written is collected until the program ends. With noTerminal the program gets /dev/null
// as standard input instead of the pty.
PtyRun runOnPty(const char* term, int rows, int columns, const std::string& waitFor,
                const std::string& input, int signalToSend = 0, bool noTerminal = false,
                const PtyScript& script = {}) {
  PtyRun run;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  std::string menue = zvtest::programPath("menue");
  std::string suppressions = "suppressions=" + zvtest::sourcePath("tests/terminal/lsan.supp");
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return run;
  if (pid == 0) {
    setenv("TERM", term, 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("ZV_KEYS");
    unsetenv("ZV_SCREENS");
    for (const char* name : {"XTERM_VERSION", "VTE_VERSION", "KONSOLE_VERSION", "KITTY_WINDOW_ID"})
      unsetenv(name);
    for (auto [name, value] : script.environment) setenv(name, value, 1);
    setenv("LSAN_OPTIONS", suppressions.c_str(), 1);  // for the sanitizer builds
    if (noTerminal) {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
    }
    execl(menue.c_str(), menue.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  size_t resizes = 0, drawnFrom = 0;
  std::string marker = waitFor;
  auto start = std::chrono::steady_clock::now();
  bool sent = false;
  int status = 0;
  bool ended = false;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buf[8192];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) run.output.append(buf, static_cast<size_t>(n));
      if (n <= 0 && waitpid(pid, &status, 0) == pid) {
        ended = true;
        break;
      }
    } else if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    if (!sent && !waitFor.empty() && run.output.find(marker, drawnFrom) != std::string::npos &&
        resizes < script.rowsInTurn.size()) {
      // A window too small shows its notice, one large enough the screen again.
      size.ws_row = static_cast<unsigned short>(script.rowsInTurn[resizes++]);
      ioctl(master, TIOCSWINSZ, &size);
      drawnFrom = run.output.size();
      marker = size.ws_row < 25 ? "zu klein" : waitFor;
      continue;
    }
    if (!sent && !waitFor.empty() && run.output.find(marker, drawnFrom) != std::string::npos) {
      sent = true;
      if (!input.empty() && write(master, input.data(), input.size()) < 0) break;
      if (signalToSend != 0) kill(pid, signalToSend);
    }
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

TEST(TerminalPty, AltSendsEscapeIsOnForTheRunOfAnXtermAndOffOnEveryWayOut) {
  struct Case {
    const char* term;
    const char* what;
    std::string input;
    int signal;
  };
  const Case cases[] = {
      {"xterm", "Esc", "\x1b", 0},
      {"xterm-256color", "End Enter", "\x1bOF\r", 0},
      {"xterm", "SIGTERM", "", SIGTERM},
      {"xterm", "SIGHUP", "", SIGHUP},
  };
  for (const Case& c : cases) {
    PtyRun run = runOnPty(c.term, 25, 80, "Zeitnehmung starten", c.input, c.signal);
    std::string where = std::string(c.term) + ", " + c.what;
    size_t on = run.output.find(kAltEscapeOn);
    size_t firstText = run.output.find("Hauptmen");
    size_t off = run.output.rfind(kAltEscapeOff);
    size_t lastText = run.output.rfind("Zeitnehmung starten");
    ASSERT_NE(on, std::string::npos) << where << ": never switched on";
    ASSERT_NE(off, std::string::npos) << where << ": never switched off";
    EXPECT_LT(on, firstText) << where;
    EXPECT_GT(off, lastText) << where;
    EXPECT_EQ(run.output.find(kAltEscapeOn, on + 1), std::string::npos) << where;
    if (c.signal != 0)
      EXPECT_EQ(run.signal, c.signal) << where;
    else
      EXPECT_GE(run.exitCode, 0) << where;
  }
  // Terminals outside the xterm family never get the private modes.
  PtyRun tmux = runOnPty("tmux-256color", 25, 80, "Zeitnehmung starten", "\x1b");
  EXPECT_EQ(tmux.exitCode, 0);
  EXPECT_EQ(tmux.output.find("1036"), std::string::npos);
}

// The cursor keys are switched to their application form, the keypad never: its keys then
// send what they send on the PC, digits with NumLock and cursor keys without.
TEST(TerminalPty, TheKeypadStaysNumeric) {
  for (const char* term : {"xterm-256color", "tmux-256color", "rxvt-unicode-256color"}) {
    PtyRun run = runOnPty(term, 25, 80, "Zeitnehmung starten", "\x1b");
    EXPECT_EQ(run.exitCode, 0) << term;
    EXPECT_EQ(run.output.find("\x1b="), std::string::npos) << term << ": the keypad switched";
  }
  PtyRun xterm = runOnPty("xterm-256color", 25, 80, "Zeitnehmung starten", "\x1b");
  EXPECT_NE(xterm.output.find("\x1b[?1h"), std::string::npos) << "cursor keys not switched";
}

// A window that shrinks below the hidden cursor scrolls xterm's screens up, and growing it
// again moves the shell's saved cursor down by as many rows: in xterm itself the end takes
// back what came back, so the prompt returns to its row. The hidden cursor of menue's main
// menu rests on the bottom row, 16 rows below a window of 9. VTE, konsole and kitty keep
// the shell's cursor; where the emulator is not named, the cursor waits at the top left.
TEST(TerminalPty, TheEndTakesBackWhatXtermMovedTheShellsCursorByAndNothingElsewhere) {
  struct Case {
    const char* what;
    std::pair<const char*, const char*> emulator;
    std::vector<int> rowsInTurn;
    const char* takenBack;  // after the shell's screen is back; "" for nothing
  };
  const std::pair<const char*, const char*> xterm{"XTERM_VERSION", "XTerm(379)"};
  const Case cases[] = {
      {"xterm, shrunk and grown again", xterm, {9, 25}, "\x1b[16A"},
      {"xterm, shrunk and grown larger", xterm, {9, 40}, "\x1b[16A"},
      {"xterm, shrunk, grown in part", xterm, {9, 15}, "\x1b[6A"},
      {"xterm, shrunk only", xterm, {9}, ""},
      {"xterm, shrunk twice", xterm, {20, 9, 25}, "\x1b[5A"},
      {"VTE", {"VTE_VERSION", "7006"}, {9, 25}, ""},
      {"kitty", {"KITTY_WINDOW_ID", "1"}, {9, 25}, ""},
      {"not named", {"COLORTERM", "truecolor"}, {9, 25}, ""},
  };
  const std::string rmcup = "\x1b[?1049l";
  for (const Case& c : cases) {
    PtyRun run = runOnPty("xterm-256color", 25, 80, "Zeitnehmung starten", "\x1b", 0, false,
                          PtyScript{c.rowsInTurn, {c.emulator}});
    ASSERT_EQ(run.exitCode, 0) << c.what;
    size_t back = run.output.rfind(rmcup);
    ASSERT_NE(back, std::string::npos) << c.what;
    std::string after = run.output.substr(back + rmcup.size());
    std::smatch up;
    std::regex_search(after, up, std::regex("\x1b\\[[0-9]*A"));
    EXPECT_EQ(up.str(), c.takenBack) << c.what;
  }
}

// A program that cannot start its screen ends with a run-time error outside the menu's
// codes 0..9, so that the launcher never takes the refusal for a chosen entry.
TEST(TerminalPty, AScreenThatCannotStartEndsWithRunTimeError162) {
  struct Case {
    const char* what;
    const char* term;
    int rows, columns;
    bool noTerminal;
    const char* message;
  };
  const Case cases[] = {
      {"70 x 20", "xterm", 20, 70, false, "zu klein"},
      {"TERM=dumb", "dumb", 25, 80, false, "dumb"},
      {"TERM unknown", "zv-no-such-terminal", 25, 80, false, "unbekannt"},
      {"no terminal", "xterm", 25, 80, true, "Kein Terminal"},
  };
  for (const Case& c : cases) {
    PtyRun run = runOnPty(c.term, c.rows, c.columns, "", "", 0, c.noTerminal);
    EXPECT_EQ(run.exitCode, 162) << c.what << ": " << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
    EXPECT_NE(run.output.find("Runtime error 162"), std::string::npos) << c.what;
  }
}

}  // namespace
