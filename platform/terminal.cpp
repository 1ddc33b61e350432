// The terminal backend: an ncursesw session in raw mode, the presenter that sends only
// the cells that changed, the key source, and the restore paths (normal end, signals,
// suspend and resume, resize).
#include "terminal.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <ncurses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "clock.h"
#include "cp437.h"
#include "runtime.h"
#include "terminal_keys.h"
#include "terminal_session.h"

namespace plat {

namespace {

// The one terminal session, shared by the presenter, the key source and the signal handlers. It
// keeps two images: what the terminal shows and what the program wants; drawing sends the
// difference.
struct TerminalState {
  SCREEN* screen = nullptr;
  int inFd = -1;
  int outFd = -1;
  bool open = false;
  bool colour = false;
  bool brightPairs = false;  // 16 foregrounds as colour pairs, else bold for 8..15
  bool pairZeroTrick = false;  // only 64 pairs: grey on black is pair 0
  bool linuxConsole = false;
  termios shellModes{};
  bool haveShellModes = false;
  // What a fatal signal writes to leave the screen: plain attributes, cursor, keypad off.
  char leave[512]{};
  size_t leaveLength = 0;
  // What the terminal shows now.
  ScreenImage shown;
  // False means that the content of the terminal is unknown, so every cell counts as changed at
  // the next update.
  bool shownValid = false;
  int shownCursorX = -1, shownCursorY = -1;
  int shownCursorVisible = -1;
  // What the program presented last.
  ScreenImage wanted;
  int wantedX = 1, wantedY = 1;
  bool wantedVisible = true;
  bool haveWanted = false;
  bool tooSmall = false;
  KeyDecoder decoder;
};

TerminalState g_term;
// The signal handlers only set this flag; the redraw waits until serviceTerminal runs in normal
// code, because ncurses must not be called from a handler.
volatile sig_atomic_t g_resumePending = 0;

// ---- Set-up ----

// ncursesw needs a UTF-8 character type; numbers and messages keep the "C" rules.
void chooseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || (std::strcmp(codeset, "UTF-8") != 0 && std::strcmp(codeset, "utf8") != 0))
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

int escapeDelayMs() {
  const char* text = std::getenv("ZV_ESCDELAY");
  if (text == nullptr || *text == '\0') return 25;
  char* end = nullptr;
  long ms = std::strtol(text, &end, 10);
  if (*end != '\0' || ms < 0 || ms > 2000) return 25;
  return static_cast<int>(ms);
}

// PC colour numbers have blue in bit 0 and red in bit 2, ANSI the reverse: PC 1 (blue) becomes 4,
// PC 4 (red) becomes 1.
constexpr short kAnsiOfDos[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void setUpColours(TerminalState& t) {
  // The order counts: COLOR_PAIRS has its value only after start_color.
  t.colour = has_colors() && start_color() == OK && COLOR_PAIRS >= 64;
  if (!t.colour) {
    setMonochromeDisplay(true);
    return;
  }
  // Eight backgrounds with 16 foregrounds take pairs 1 to 128 (1 + 7 * 16 + 15), hence more than
  // 128 must exist.
  t.brightPairs = COLORS >= 16 && COLOR_PAIRS > 128;
  // The plain numbering runs from 1 to 64 and needs 65 pairs. With just 64, the numbering 0 to 63
  // is used instead.
  t.pairZeroTrick = !t.brightPairs && COLOR_PAIRS <= 64;
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg) {
      if (t.brightPairs) {
        short ansi = static_cast<short>(kAnsiOfDos[fg & 7] + ((fg & 8) != 0 ? 8 : 0));
        init_pair(static_cast<short>(1 + bg * 16 + fg), ansi, kAnsiOfDos[bg]);
      } else if (fg < 8) {
        // The XOR turns foreground 7 into 0, so grey on black falls on pair 0, which ncurses
        // reserves for the default colours and which init_pair cannot set. cellOf must use the
        // same formulas.
        int pair = t.pairZeroTrick ? bg * 8 + (fg ^ 7) : 1 + bg * 8 + fg;
        if (pair != 0) init_pair(static_cast<short>(pair), kAnsiOfDos[fg], kAnsiOfDos[bg]);
      }
    }
}

void appendCapability(TerminalState& t, const char* name) {
  const char* s = tigetstr(name);
  // tigetstr gives nullptr for a capability the terminal lacks and -1 for a name that is not a
  // string capability.
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
  size_t n = std::strlen(s);
  // A sequence that does not fit is left out whole, since half an escape sequence would garble the
  // screen.
  if (t.leaveLength + n >= sizeof t.leave) return;
  std::memcpy(t.leave + t.leaveLength, s, n);
  t.leaveLength += n;
}

// Prepared in advance because a signal handler may only write bytes.
void buildLeaveSequence(TerminalState& t) {
  t.leaveLength = 0;
  appendCapability(t, "sgr0");
  appendCapability(t, "cnorm");
  appendCapability(t, "rmkx");
  const char* rmcup = tigetstr("rmcup");
  if (rmcup != nullptr && rmcup != reinterpret_cast<const char*>(-1) && *rmcup != '\0') {
    appendCapability(t, "rmcup");
  } else {
    // Without an alternate screen to leave, the cursor goes to the last row so that the shell
    // prompt appears below the program's picture. The row depends on LINES, which is why onResize
    // builds the sequence again.
    const char* cup = tigetstr("cup");
    if (cup != nullptr && cup != reinterpret_cast<const char*>(-1)) {
      const char* move = tiparm(cup, LINES - 1, 0);
      size_t n = move != nullptr ? std::strlen(move) : 0;
      if (t.leaveLength + n < sizeof t.leave) {
        std::memcpy(t.leave + t.leaveLength, move, n);
        t.leaveLength += n;
      }
    }
  }
  if (t.leaveLength + 2 < sizeof t.leave) {
    std::memcpy(t.leave + t.leaveLength, "\r\n", 2);
    t.leaveLength += 2;
  }
}

// Signature wanted by the key decoder; the pointer is not used. The ioctl reads the request code
// from arg and writes the shift state over it. -1 means that the state cannot be had.
int linuxShiftState(void*) {
  char arg = 6;  // TIOCL_GETSHIFTSTATE
  if (ioctl(g_term.inFd, TIOCLINUX, &arg) != 0) return -1;
  return static_cast<unsigned char>(arg);
}

// ---- Signals ----

void writeAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    // A signal may interrupt the write before any byte went out; it is tried again. Any other
    // failure gives up, as nothing more can be done from a handler.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

void leaveScreenFromSignal() {
  // The bytes go first, and TCSADRAIN lets them drain before the shell's modes return.
  writeAll(g_term.outFd, g_term.leave, g_term.leaveLength);
  if (g_term.haveShellModes) tcsetattr(g_term.inFd, TCSADRAIN, &g_term.shellModes);
}

// Gives the screen back, then really stops the process: the default action is put in place and the
// signal, blocked while its handler runs, is unblocked and raised again. After SIGCONT, execution
// goes on behind the raise, and the handler is installed anew for the next stop.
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

// Called after newterm, because ncurses installs a SIGTSTP handler of its own there, which this
// one has to replace.
void installSignalHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onStop;
  sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = onContinue;
  sigaction(SIGCONT, &sa, nullptr);
}

// ---- Drawing ----

cchar_t cellOf(const TerminalState& t, uint8_t ch, uint8_t attribute) {
  wchar_t text[2] = {ch == 0 ? L' ' : static_cast<wchar_t>(kCp437ToUnicode[ch]), 0};
  int fg = attribute & 0x0F;
  // Bits 4 to 6 are the background and bit 7 is blink. Attribute 0x1E is foreground 14 on
  // background 1: pair 31 with bright pairs; otherwise pair 15, or 9 with 64 pairs, and bold for
  // the brightness.
  int bg = (attribute >> 4) & 0x07;
  attr_t attrs = A_NORMAL;
  int pair = 0;
  if (t.colour) {
    if (t.brightPairs) {
      pair = 1 + bg * 16 + fg;
    } else {
      pair = t.pairZeroTrick ? bg * 8 + ((fg & 7) ^ 7) : 1 + bg * 8 + (fg & 7);
      if (fg & 8) attrs |= A_BOLD;
    }
  } else {
    // A monochrome adapter: grey on black is normal, black on grey inverse, 1 underlined.
    if (bg != 0 && (fg & 7) == 0)
      attrs |= A_REVERSE;
    else if ((fg & 7) == 1)
      attrs |= A_UNDERLINE;
    // Black on black must stay invisible, but without colours it would appear as normal text, so a
    // blank is drawn.
    if ((fg & 7) == bg && bg == 0) text[0] = L' ';
    if (fg & 8) attrs |= A_BOLD;
  }
  if (attribute & 0x80) attrs |= A_BLINK;
  cchar_t cell;
  setcchar(&cell, text, attrs, static_cast<short>(pair), nullptr);
  return cell;
}

void showTooSmall(TerminalState& t) {
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  wchar_t line[160];
  waddwstr(stdscr, L"Das Terminal ist zu klein.\n");
  std::swprintf(line, 160, L"Gebraucht werden 80 x 25 Zeichen, es hat %d x %d.\n", COLS, LINES);
  waddwstr(stdscr, line);
  waddwstr(stdscr, L"Bitte das Fenster vergr\u00f6\u00dfern.");
  leaveok(stdscr, TRUE);
  wrefresh(stdscr);
  // stdscr now holds the message, so the remembered image no longer matches the terminal.
  t.shownValid = false;
}

// Brings the terminal to what the program presented last; full repaints everything.
void updateScreen(TerminalState& t, bool full) {
  if (!t.open || !t.haveWanted) return;
  if (LINES < kScreenRows || COLS < kScreenColumns) {
    // The message is drawn once when the window becomes too small, and again only on a full update
    // such as a further resize.
    if (!t.tooSmall || full) showTooSmall(t);
    t.tooSmall = true;
    return;
  }
  if (t.tooSmall) {
    t.tooSmall = false;
    full = true;
  }
  bool changed = false;
  if (full) {
    werase(stdscr);
    // Makes the next refresh clear the terminal and send everything, even cells that ncurses
    // believes are already right.
    clearok(curscr, TRUE);
    t.shownValid = false;
    changed = true;
  }
  for (int y = 1; y <= kScreenRows; ++y) {
    int x = 1;
    while (x <= kScreenColumns) {
      if (t.shownValid && t.shown.charAt(x, y) == t.wanted.charAt(x, y) &&
          t.shown.attrAt(x, y) == t.wanted.attrAt(x, y)) {
        ++x;
        continue;
      }
      // Neighbouring changed cells are collected and written in one call. If only columns 10 to 12
      // differ, start is 10 and n is 3, written at curses column 9, as curses counts from 0. The
      // extra element holds the terminator when the whole row changed.
      cchar_t run[kScreenColumns + 1];
      int start = x, n = 0;
      while (x <= kScreenColumns &&
             (!t.shownValid || t.shown.charAt(x, y) != t.wanted.charAt(x, y) ||
              t.shown.attrAt(x, y) != t.wanted.attrAt(x, y)))
        run[n++] = cellOf(t, t.wanted.charAt(x, y), t.wanted.attrAt(x, y)), ++x;
      std::memset(&run[n], 0, sizeof run[n]);
      mvwadd_wchnstr(stdscr, y - 1, start - 1, run, n);
      changed = true;
    }
  }
  t.shown = t.wanted;
  t.shownValid = true;

  int visible = t.wantedVisible ? 1 : 0;
  if (full) curs_set(1 - visible);  // ncurses skips a setting it believes is in force
  if (full || visible != t.shownCursorVisible) {
    curs_set(visible);
    t.shownCursorVisible = visible;
  }
  leaveok(stdscr, visible == 0 ? TRUE : FALSE);
  // Writing cells moves the curses cursor, so it must be put back after any change, even when the
  // program's cursor stayed where it was.
  if (visible != 0 && (changed || t.wantedX != t.shownCursorX || t.wantedY != t.shownCursorY)) {
    wmove(stdscr, t.wantedY - 1, t.wantedX - 1);
    t.shownCursorX = t.wantedX;
    t.shownCursorY = t.wantedY;
    changed = true;
  }
  if (changed) wrefresh(stdscr);
}

// Catches up with a resume after a stop: ncurses re-enters its modes on the next refresh.
void serviceTerminal(TerminalState& t) {
  if (!t.open || g_resumePending == 0) return;
  // Cleared before the redraw, so that a stop arriving during it is noticed at the next call.
  g_resumePending = 0;
  endwin();
  updateScreen(t, true);
  // Nothing has been presented yet, so updateScreen returned at once; this refresh alone brings
  // ncurses back into its modes.
  if (!t.haveWanted) wrefresh(curscr);
}

void onResize(TerminalState& t) {
  buildLeaveSequence(t);
  updateScreen(t, true);
}

// ---- Presenter and key source ----

class TerminalPresenter : public Presenter {
 public:
  void present(const ScreenImage& image, int cursorX, int cursorY, bool cursorVisible,
               PresentReason) override {
    TerminalState& t = g_term;
    t.wanted = image;
    // The cursor is clamped to the 80 x 25 page, so 0 becomes 1 and column 81 becomes 80.
    t.wantedX = cursorX < 1 ? 1 : cursorX > kScreenColumns ? kScreenColumns : cursorX;
    t.wantedY = cursorY < 1 ? 1 : cursorY > kScreenRows ? kScreenRows : cursorY;
    t.wantedVisible = cursorVisible;
    t.haveWanted = true;
    if (!t.open) return;
    if (g_resumePending != 0) {
      // The full repaint already uses the image stored above, so no second update is needed.
      serviceTerminal(t);
      return;
    }
    updateScreen(t, false);
  }

  void shutdown() override { closeTerminal(); }
};

class TerminalKeySource : public KeySource {
 public:
  bool keyWaiting() override { return count_ > 0 || fetch(); }

  bool waitForKey(int64_t timeoutMicros) override {
    if (keyWaiting()) return true;
    // A fixed deadline keeps the total wait right when signals or events without a key wake the
    // loop early. A timeout of zero or less only polls.
    int64_t deadline = monotonicMicros() + (timeoutMicros > 0 ? timeoutMicros : 0);
    for (;;) {
      int64_t left = deadline - monotonicMicros();
      if (left <= 0) return false;
      int ready = waitReadable(left);
      // Fetching comes before the hang-up test, so a key that arrived just before the line dropped
      // is still delivered.
      if (fetch()) return true;
      if (ready < 0) hangUp();
    }
  }

  PcKey readKey() override {
    for (;;) {
      if (count_ > 0 || fetch()) {
        PcKey key = queue_[0];
        for (int i = 1; i < count_; ++i) queue_[i - 1] = queue_[i];
        --count_;
        return key;
      }
      if (waitReadable(-1) < 0 && !fetch()) hangUp();
    }
  }

 private:
  // Decodes what is waiting without blocking; true when a key was queued.
  bool fetch() {
    TerminalState& t = g_term;
    if (!t.open) return false;
    // Limits how many resizes and consumed sequences one call handles, so a stream of them cannot
    // hold the caller here.
    for (int guard = 0; guard < 64; ++guard) {
      serviceTerminal(t);
      PcKey key;
      DecodeStatus status = t.decoder.next(stdscr, key);
      if (status == DecodeStatus::Nothing) return false;
      if (status == DecodeStatus::Resize) {
        onResize(t);
        continue;
      }
      if (status == DecodeStatus::Consumed) continue;
      // Callers fetch only when the queue is empty, so it fills with one key at a time.
      if (count_ < kQueueSize) queue_[count_++] = key;
      return true;
    }
    return false;
  }

  // Waits for input on the terminal; 1 readable (or interrupted), 0 timed out, -1 hung up.
  int waitReadable(int64_t timeoutMicros) {
    pollfd p{g_term.inFd, POLLIN, 0};
    timespec ts{};
    timespec* tsp = nullptr;
    // A negative timeout leaves tsp null, which makes ppoll wait without limit. 1500000
    // microseconds become 1 second and 500000000 nanoseconds.
    if (timeoutMicros >= 0) {
      ts.tv_sec = static_cast<time_t>(timeoutMicros / 1000000);
      ts.tv_nsec = static_cast<long>((timeoutMicros % 1000000) * 1000);
      tsp = &ts;
    }
    int r = ppoll(&p, 1, tsp, nullptr);
    // An interrupting signal counts as readable, so the caller fetches, and fetch handles a
    // pending resume or resize.
    if (r < 0) return 1;
    if (r == 0) return 0;
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (p.revents & POLLIN) == 0) return -1;
    if ((p.revents & POLLHUP) != 0) return -1;
    return 1;
  }

  // The terminal is gone: no key can come any more.
  [[noreturn]] void hangUp() { endProgram(1); }

  static constexpr int kQueueSize = 16;
  PcKey queue_[kQueueSize];
  int count_ = 0;
};

}  // namespace

bool openTerminalOn(const char* termType, FILE* out, FILE* in, bool checkSize,
                    std::string& error) {
  TerminalState& t = g_term;
  // A session that is already open is kept, and the arguments are ignored.
  if (t.open) return true;
  chooseUtf8Locale();
  t.inFd = fileno(in);
  t.outFd = fileno(out);
  // Saved before newterm and raw change the modes; the signal paths restore exactly these.
  t.haveShellModes = tcgetattr(t.inFd, &t.shellModes) == 0;
  const char* type = termType != nullptr ? termType : std::getenv("TERM");
  if (type == nullptr || *type == '\0') {
    error = "Die Umgebungsvariable TERM ist nicht gesetzt; der Terminaltyp ist unbekannt.";
    return false;
  }
  // newterm reports an unknown type by returning nullptr, where initscr would end the program.
  t.screen = newterm(type, out, in);
  if (t.screen == nullptr) {
    error = std::string("Der Terminaltyp \"") + type + "\" ist unbekannt (TERM).";
    return false;
  }
  set_term(t.screen);
  // Raw mode delivers Ctrl-C and Ctrl-Z as keys instead of signals, and nonl keeps Enter (13)
  // apart from Ctrl-J (10).
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  // Stops ncurses from breaking off a refresh when input is waiting.
  typeahead(-1);
  set_escdelay(escapeDelayMs());
  if (checkSize && (LINES < kScreenRows || COLS < kScreenColumns)) {
    // Copied for the message before the screen they describe is deleted.
    int columns = COLS, rows = LINES;
    endwin();
    delscreen(t.screen);
    t.screen = nullptr;
    error = "Das Terminal ist zu klein: gebraucht werden 80 x 25 Zeichen, es hat " +
            std::to_string(columns) + " x " + std::to_string(rows) + ".";
    return false;
  }
  setUpColours(t);
  t.linuxConsole = std::strncmp(type, "linux", 5) == 0;
  t.decoder.setup(t.linuxConsole, linuxShiftState, nullptr);
  buildLeaveSequence(t);
  t.shownValid = false;
  t.shownCursorVisible = -1;
  t.shownCursorX = t.shownCursorY = -1;
  t.tooSmall = false;
  // Set only after the leave sequence is ready, since the signal paths act on this flag.
  t.open = true;
  installSignalHandlers();
  return true;
}

void closeTerminal() {
  TerminalState& t = g_term;
  if (!t.open) return;
  // Dropped first: from here on presents, key fetches, the bell and the signal restore leave the
  // terminal alone, and a second close does nothing.
  t.open = false;
  endwin();
  delscreen(t.screen);
  t.screen = nullptr;
}

bool openTerminal(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error =
        "Kein Terminal: Ein- und Ausgabe müssen ein Terminal sein "
        "(für einen Lauf ohne Terminal ZV_KEYS setzen).";
    return false;
  }
  return openTerminalOn(nullptr, stdout, stdin, true, error);
}

std::unique_ptr<Presenter> makeTerminalPresenter() { return std::make_unique<TerminalPresenter>(); }

std::unique_ptr<KeySource> makeTerminalKeySource() {
  return std::make_unique<TerminalKeySource>();
}

// For fatal signals: it avoids ncurses and writes the prepared bytes directly. Clearing open makes
// a repeated call harmless.
void emergencyRestoreTerminal() {
  if (!g_term.open) return;
  g_term.open = false;
  leaveScreenFromSignal();
}

// The terminal bell, for machines where no tone device opens.
void terminalBell() {
  if (g_term.open) beep();
}

}  // namespace plat
