// The terminal backend: an ncursesw session in raw mode, the presenter that sends only
// the cells that changed, the key source, and the restore paths (normal end, signals,
// suspend and resume, resize).
#include "terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <ncurses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pcpalette.h"
#include "platform/cp437.h"
#include "platform/runtime.h"
#include "terminal_keys.h"
#include "terminal_session.h"

namespace plat {

namespace {

struct TerminalState {
  SCREEN* screen = nullptr;
  int inFd = -1;
  int outFd = -1;
  bool open = false;
  bool colour = false;
  // How the 16 PC colours are shown: ANSI 0..7 with bold for the bright ones, ANSI 0..15,
  // or the nearest of a 256-colour terminal's fixed colours.
  enum class Palette { Ansi8, Ansi16, Fixed256 } palette = Palette::Ansi8;
  bool combinedColours = false;  // both colours of the 256 in one "ESC [ 38;5;f;48;5;b m"
  bool linuxConsole = false;
  bool altSendsEscape = false;  // xterm-like: Alt+key switched to an Esc prefix for the run
  // A window that shrinks below the cursor's row moves the shell's saved cursor (and so its
  // prompt after the program) down on the xterm family. xterm itself moves it by the rows
  // the cursor was below the new bottom, which the end takes back; on the other emulators
  // of the family a hidden cursor waits at the top left, where no resize moves it.
  bool parkHiddenCursor = false;
  bool takeBackCursorShift = false;
  struct Capabilities {
    std::string cup, sgr0, setaf, setab, bold, blink, reverse, underline;
    std::string cursorNormal, cursorInvisible, clear, home;
    bool autoMargin = false, newlineGlitch = false;
    // cup is the ANSI "ESC [ row;column H": written directly instead of through tiparm,
    // which parses the capability again for every move.
    bool ansiCup = false;
  } caps;
  // Output being put together, and what the terminal is known to be in.
  std::string out;
  int cursorRow = -1, cursorColumn = -1;
  int lastRow = 0;           // the row the terminal's cursor is on, also while cursorRow is not
  int savedCursorShift = 0;  // rows xterm moved the shell's saved cursor down
  struct {
    int fg = -1, bg = -1;
    unsigned modes = 0;
  } current;
  bool currentKnown = false;
  termios shellModes{};
  bool haveShellModes = false;
  // What a fatal signal writes to leave the screen: plain attributes, cursor, keypad off.
  char leave[512]{};
  size_t leaveLength = 0;
  // What the terminal shows now.
  ScreenImage shown;
  bool shownValid = false;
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
volatile sig_atomic_t g_resumePending = 0;

// ---- Set-up ----

// ncursesw needs a UTF-8 character type; numbers and messages keep the "C" rules.
void chooseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr ||
      (std::strcmp(codeset, "UTF-8") != 0 && std::strcmp(codeset, "utf8") != 0))
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

constexpr short kAnsiOfDos[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// xterm's "Alt sends Esc" and "Meta sends Esc" (private modes 1039 and 1036): saved, then
// switched on; at the end switched off and the saved state put back where xterm keeps one.
constexpr char kAltEscapeOn[] = "\x1b[?1036;1039s\x1b[?1036;1039h";
constexpr char kAltEscapeOff[] = "\x1b[?1036;1039l\x1b[?1036;1039r";

// A terminfo string without its padding ("$<5>", "$<2*/>"): a terminal emulator needs no
// delays, and written as it stands the padding would show as text.
std::string withoutPadding(const char* s) {
  std::string out;
  if (s == nullptr) return out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* q = p + 2;
      while ((*q >= '0' && *q <= '9') || *q == '.' || *q == '*' || *q == '/') ++q;
      if (*q == '>' && q > p + 2) {
        p = q;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// A string capability of the current terminal, padding stripped; empty when it has none.
std::string stringCapability(const char* name) {
  const char* s = tigetstr(name);
  return s == reinterpret_cast<const char*>(-1) ? std::string() : withoutPadding(s);
}

// A parameterised capability with its parameters filled in, padding stripped.
std::string withParameters(const std::string& capability, int a, int b = 0) {
  if (capability.empty()) return {};
  return withoutPadding(tiparm(capability.c_str(), a, b));
}

// Terminals of the xterm family (xterm, VTE, konsole, kitty) all show 256 colours and the
// bright ones, also where their terminfo entry (TERM=xterm) admits only 8.
bool xtermLike(const char* type) { return std::strncmp(type, "xterm", 5) == 0; }

// xterm itself names its version to the programs it runs; the other emulators that call
// themselves xterm name their own (a VTE or konsole started from an xterm inherits both).
bool runsInXtermItself() {
  return std::getenv("XTERM_VERSION") != nullptr && std::getenv("VTE_VERSION") == nullptr &&
         std::getenv("KONSOLE_VERSION") == nullptr && std::getenv("KITTY_WINDOW_ID") == nullptr;
}

// Pre: the session's terminal is current. A terminal without colours is a monochrome display.
void setUpCapabilities(TerminalState& t, const char* type) {
  TerminalState::Capabilities& c = t.caps;
  c.cup = stringCapability("cup");
  c.sgr0 = stringCapability("sgr0");
  c.setaf = stringCapability("setaf");
  c.setab = stringCapability("setab");
  c.bold = stringCapability("bold");
  c.blink = stringCapability("blink");
  c.reverse = stringCapability("rev");
  c.underline = stringCapability("smul");
  c.cursorNormal = stringCapability("cnorm");
  c.cursorInvisible = stringCapability("civis");
  c.clear = stringCapability("clear");
  c.home = stringCapability("home");
  c.ansiCup = withParameters(c.cup, 0, 0) == "\x1b[1;1H" &&
              withParameters(c.cup, 12, 39) == "\x1b[13;40H" &&
              withParameters(c.cup, 123, 456) == "\x1b[124;457H";
  c.autoMargin = tigetflag("am") > 0;
  c.newlineGlitch = tigetflag("xenl") > 0;
  int colours = tigetnum("colors");
  t.colour = colours >= 8 && !c.setaf.empty() && !c.setab.empty();
  if (t.colour && colours < 256 && xtermLike(type)) {
    c.setaf = "\x1b[38;5;%p1%dm";
    c.setab = "\x1b[48;5;%p1%dm";
    colours = 256;
  }
  t.palette = colours >= 256  ? TerminalState::Palette::Fixed256
              : colours >= 16 ? TerminalState::Palette::Ansi16
                              : TerminalState::Palette::Ansi8;
  t.combinedColours = t.palette == TerminalState::Palette::Fixed256 &&
                      withParameters(c.setaf, 16) == "\x1b[38;5;16m" &&
                      withParameters(c.setab, 16) == "\x1b[48;5;16m";
  setMonochromeDisplay(!t.colour);
}

// Adds bytes to the leave sequence when they fit whole.
void appendLeave(TerminalState& t, const std::string& bytes) {
  if (t.leaveLength + bytes.size() >= sizeof t.leave) return;
  std::memcpy(t.leave + t.leaveLength, bytes.data(), bytes.size());
  t.leaveLength += bytes.size();
}

// After the shell's screen is back: its cursor up by the rows xterm moved it down.
std::string cursorShiftBack(const TerminalState& t) {
  if (t.savedCursorShift <= 0) return {};
  return "\x1b[" + std::to_string(t.savedCursorShift) + "A";
}

// Prepared in advance because a signal handler may only write bytes.
void buildLeaveSequence(TerminalState& t) {
  t.leaveLength = 0;
  for (const char* name : {"sgr0", "cnorm", "rmkx"}) appendLeave(t, stringCapability(name));
  if (t.altSendsEscape) appendLeave(t, kAltEscapeOff);
  std::string rmcup = stringCapability("rmcup");
  if (!rmcup.empty()) {
    appendLeave(t, rmcup);
    appendLeave(t, cursorShiftBack(t));
  } else {
    appendLeave(t, withParameters(stringCapability("cup"), LINES - 1, 0));
    appendLeave(t, "\r\n");
  }
}

int linuxShiftState(void*) {
  char arg = 6;  // TIOCL_GETSHIFTSTATE
  if (ioctl(g_term.inFd, TIOCLINUX, &arg) != 0) return -1;
  return static_cast<unsigned char>(arg);
}

// ---- Signals ----

void writeAll(int fd, const char* bytes, size_t length) {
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

// Input announces itself with SIGIO, so that a test for a waiting key costs no system call
// while none has come (the timing loop tests thousands of times a second).
volatile sig_atomic_t g_inputSignalled = 1;
bool g_inputAnnounced = false;

// The terminal's output draining signals too (the same open file): only input counts.
void onInput(int, siginfo_t* info, void*) {
  if (info == nullptr || info->si_code != POLL_OUT) g_inputSignalled = 1;
}

void announceInput(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  g_inputAnnounced = false;
  if (flags < 0) return;
  if (on && (fcntl(fd, F_SETOWN, getpid()) != 0 || fcntl(fd, F_SETSIG, SIGIO) != 0)) return;
  if (fcntl(fd, F_SETFL, on ? flags | O_ASYNC : flags & ~O_ASYNC) != 0) return;
  g_inputAnnounced = on;
  g_inputSignalled = 1;
}

void installSignalHandlers() {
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

// ---- Drawing ----
// The presenter writes its own escape sequences from terminfo: only the cells that
// changed, attributes tracked between writes, and nothing at all for an unchanged screen.

using Style = decltype(TerminalState::current);
constexpr unsigned kBold = 1, kBlink = 2, kReverse = 4, kUnderline = 8;

Style styleOf(const TerminalState& t, uint8_t attribute, bool& blank) {
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  Style s;
  blank = false;
  if (t.colour && t.palette == TerminalState::Palette::Fixed256) {
    s.fg = k256OfPc[fg];
    s.bg = k256OfPc[bg];
  } else if (t.colour) {
    bool bright = (fg & 8) != 0;
    bool ansi16 = t.palette == TerminalState::Palette::Ansi16;
    s.fg = kAnsiOfDos[fg & 7] + (ansi16 && bright ? 8 : 0);
    s.bg = kAnsiOfDos[bg];
    if (!ansi16 && bright) s.modes |= kBold;  // no bright colours: bold stands for them
  } else {
    // A monochrome adapter: grey on black is normal, black on grey inverse, 1 underlined.
    if (bg != 0 && (fg & 7) == 0)
      s.modes |= kReverse;
    else if ((fg & 7) == 1)
      s.modes |= kUnderline;
    else if ((fg & 7) == 0 && bg == 0)
      blank = true;
    if (fg & 8) s.modes |= kBold;
  }
  if (attribute & 0x80) s.modes |= kBlink;
  return s;
}

void emit(TerminalState& t, const std::string& capability) { t.out += capability; }

// A number in decimal, without a temporary text (the presenter runs in polling loops).
void appendDecimal(std::string& out, int value) {
  char digits[12];
  int n = 0;
  unsigned v = static_cast<unsigned>(value < 0 ? 0 : value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out += digits[--n];
}

// One colour of the 256: "ESC [ 38;5;n m" (foreground) or "ESC [ 48;5;n m".
void append256Colour(std::string& out, char layer, int index) {
  out += "\x1b[";
  out += layer;
  out += "8;5;";
  appendDecimal(out, index);
  out += 'm';
}

void emitParam(TerminalState& t, const std::string& capability, int a, int b = 0) {
  t.out += withParameters(capability, a, b);
}

void resetAttributes(TerminalState& t) {
  emit(t, t.caps.sgr0);
  t.current = Style{};
  t.currentKnown = true;
}

void setStyle(TerminalState& t, const Style& s) {
  if (!t.currentKnown || (t.current.modes & ~s.modes) != 0) resetAttributes(t);
  unsigned add = s.modes & ~t.current.modes;
  if (add & kBold) emit(t, t.caps.bold);
  if (add & kBlink) emit(t, t.caps.blink);
  if (add & kReverse) emit(t, t.caps.reverse);
  if (add & kUnderline) emit(t, t.caps.underline);
  t.current.modes = s.modes;
  bool fgChanges = s.fg >= 0 && s.fg != t.current.fg, bgChanges = s.bg >= 0 && s.bg != t.current.bg;
  if (fgChanges && bgChanges && t.combinedColours) {
    t.out += "\x1b[38;5;";
    appendDecimal(t.out, s.fg);
    t.out += ";48;5;";
    appendDecimal(t.out, s.bg);
    t.out += 'm';
  } else if (t.combinedColours) {
    if (fgChanges) append256Colour(t.out, '3', s.fg);
    if (bgChanges) append256Colour(t.out, '4', s.bg);
  } else {
    if (fgChanges) emitParam(t, t.caps.setaf, s.fg);
    if (bgChanges) emitParam(t, t.caps.setab, s.bg);
  }
  t.current.fg = s.fg;
  t.current.bg = s.bg;
}

void moveTo(TerminalState& t, int row, int column) {
  if (row == t.cursorRow && column == t.cursorColumn) return;
  if (row == 0 && column == 0 && !t.caps.home.empty()) {
    emit(t, t.caps.home);
  } else if (t.caps.ansiCup) {
    t.out += "\x1b[";
    appendDecimal(t.out, row + 1);
    t.out += ';';
    appendDecimal(t.out, column + 1);
    t.out += 'H';
  } else {
    emitParam(t, t.caps.cup, row, column);
  }
  t.cursorRow = row;
  t.cursorColumn = column;
  t.lastRow = row;
}

void putCell(TerminalState& t, int row, int column, uint8_t ch, uint8_t attribute) {
  // Without the newline glitch the bottom-right cell of a full-size terminal would scroll.
  if (row == LINES - 1 && column == COLS - 1 && t.caps.autoMargin && !t.caps.newlineGlitch) return;
  bool blank = false;
  Style s = styleOf(t, attribute, blank);
  moveTo(t, row, column);
  setStyle(t, s);
  char32_t cp = ch == 0 || blank ? U' ' : kCp437ToUnicode[ch];
  appendUtf8(t.out, cp);
  if (++t.cursorColumn >= COLS) t.cursorRow = t.cursorColumn = -1;  // wrap pending: unknown
}

void flushOutput(TerminalState& t) {
  writeAll(t.outFd, t.out.data(), t.out.size());
  t.out.clear();
}

void clearTerminal(TerminalState& t) {
  resetAttributes(t);
  emit(t, t.caps.clear);
  t.cursorRow = t.cursorColumn = t.lastRow = 0;
  t.shownValid = false;
}

void showTooSmall(TerminalState& t) {
  clearTerminal(t);
  std::string size = "Gebraucht werden 80 x 25 Zeichen, es hat " + std::to_string(COLS) + " x " +
                     std::to_string(LINES) + ".";
  const std::string lines[3] = {"Das Terminal ist zu klein.", size,
                                "Bitte das Fenster vergrößern."};
  for (int i = 0; i < 3 && i < LINES; ++i) {
    emitParam(t, t.caps.cup, i, 0);
    t.out += lines[i].substr(0, static_cast<size_t>(COLS));
  }
  emitParam(t, t.caps.cup, 0, 0);
  t.cursorRow = t.cursorColumn = t.lastRow = 0;
  flushOutput(t);
}

// Brings the terminal to what the program presented last; full repaints everything.
void updateScreen(TerminalState& t, bool full) {
  if (!t.open || !t.haveWanted) return;
  if (LINES < kScreenRows || COLS < kScreenColumns) {
    if (!t.tooSmall || full) showTooSmall(t);
    t.tooSmall = true;
    return;
  }
  if (t.tooSmall) {
    t.tooSmall = false;
    full = true;
  }
  if (full || !t.shownValid) {
    clearTerminal(t);
    t.shownCursorVisible = -1;
  }
  constexpr std::size_t kRowBytes = kScreenColumns * 2;
  for (int y = 1; y <= kScreenRows; ++y) {
    // Most rows are as shown: one comparison of the row instead of one per cell.
    std::size_t row = static_cast<std::size_t>(ScreenImage::cellIndex(1, y));
    if (t.shownValid &&
        std::memcmp(t.wanted.bytes.data() + row, t.shown.bytes.data() + row, kRowBytes) == 0)
      continue;
    for (int x = 1; x <= kScreenColumns; ++x) {
      uint8_t ch = t.wanted.charAt(x, y), attribute = t.wanted.attrAt(x, y);
      if (t.shownValid && t.shown.charAt(x, y) == ch && t.shown.attrAt(x, y) == attribute) continue;
      putCell(t, y - 1, x - 1, ch, attribute);
    }
  }
  t.shown = t.wanted;
  t.shownValid = true;

  int visible = t.wantedVisible ? 1 : 0;
  if (visible != t.shownCursorVisible) {
    emit(t, visible != 0 ? t.caps.cursorNormal : t.caps.cursorInvisible);
    t.shownCursorVisible = visible;
  }
  // A hidden cursor waits at the top left on the xterm family other than xterm itself (see
  // parkHiddenCursor). tmux and the consoles keep the shell's cursor whatever the program's
  // cursor does, so there a hidden cursor stays where the last cell left it.
  if (visible != 0)
    moveTo(t, t.wantedY - 1, t.wantedX - 1);
  else if (t.parkHiddenCursor)
    moveTo(t, 0, 0);
  flushOutput(t);
}

// Leaves the terminal as the shell expects it: plain attributes, cursor shown, last row.
void leaveScreen(TerminalState& t) {
  t.out.clear();
  resetAttributes(t);
  emit(t, t.caps.cursorNormal);
  if (t.altSendsEscape) t.out += kAltEscapeOff;
  emitParam(t, t.caps.cup, LINES - 1, 0);
  flushOutput(t);
  endwin();
  t.out = cursorShiftBack(t);
  flushOutput(t);
}

// Catches up with a resume after a stop: ncurses re-enters its modes on its next refresh,
// then everything is drawn again.
void serviceTerminal(TerminalState& t) {
  if (!t.open || g_resumePending == 0) return;
  g_resumePending = 0;
  endwin();
  wrefresh(stdscr);
  if (t.altSendsEscape) writeAll(t.outFd, kAltEscapeOn, sizeof kAltEscapeOn - 1);
  t.currentKnown = false;
  t.cursorRow = t.cursorColumn = -1;
  updateScreen(t, true);
}

void onResize(TerminalState& t) {
  if (t.takeBackCursorShift && t.lastRow > LINES - 1) t.savedCursorShift += t.lastRow - (LINES - 1);
  t.lastRow = std::min(t.lastRow, LINES - 1);
  buildLeaveSequence(t);
  updateScreen(t, true);
}

// ---- Presenter and key source ----

// Real time for the key waits, also when the program runs on a virtual clock.
int64_t realMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

class TerminalPresenter : public Presenter {
 public:
  void present(const ScreenImage& image, int cursorX, int cursorY, bool cursorVisible,
               PresentReason) override {
    TerminalState& t = g_term;
    t.wanted = image;
    t.wantedX = std::clamp(cursorX, 1, kScreenColumns);
    t.wantedY = std::clamp(cursorY, 1, kScreenRows);
    t.wantedVisible = cursorVisible;
    t.haveWanted = true;
    if (!t.open) return;
    if (g_resumePending != 0) {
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

  // At most one system call when nothing comes: once ncurses has nothing buffered, only
  // the wait for the terminal to become readable (none for a test without waiting, while
  // SIGIO tells of input), and ncurses is asked again only when input came (or after a
  // while, for a resize between two waits).
  // The clock is read once per wait, and again only after an interruption: a polling loop
  // calls this hundreds of times a second.
  bool waitForKey(int64_t timeoutMicros) override {
    int64_t now = realMicros();
    bool drained =
        drained_ && g_inputSignalled == 0 && now - drainedSinceMicros_ < kDrainedTrustMicros;
    if (count_ > 0 || (!drained && fetch())) return true;
    if (drained && g_inputAnnounced && timeoutMicros <= 0) return false;
    int64_t deadline = now + (timeoutMicros > 0 ? timeoutMicros : 0);
    for (;;) {
      int ready = waitReadable(std::max<int64_t>(deadline - now, 0));
      if (ready != 0 && fetch()) return true;
      if (ready < 0) hangUp();
      if (ready == 0) return false;  // the whole wait has passed
      now = realMicros();
      if (now >= deadline) return false;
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
    g_inputSignalled = 0;  // before the read: input after it signals again
    for (int guard = 0; guard < 64; ++guard) {
      serviceTerminal(t);
      PcKey key;
      DecodeStatus status = t.decoder.next(stdscr, key);
      drained_ = status == DecodeStatus::Nothing;
      if (drained_) drainedSinceMicros_ = realMicros();
      if (status == DecodeStatus::Nothing) return false;
      if (status == DecodeStatus::Resize) {
        onResize(t);
        continue;
      }
      if (status == DecodeStatus::Consumed) continue;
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
    if (timeoutMicros >= 0) {
      ts.tv_sec = static_cast<time_t>(timeoutMicros / 1000000);
      ts.tv_nsec = static_cast<long>((timeoutMicros % 1000000) * 1000);
      tsp = &ts;
    }
    int r = ppoll(&p, 1, tsp, nullptr);
    if (r < 0) return 1;
    if (r == 0) return 0;
    if ((p.revents & POLLHUP) != 0) return -1;
    if ((p.revents & (POLLERR | POLLNVAL)) != 0 && (p.revents & POLLIN) == 0) return -1;
    return 1;
  }

  // The terminal is gone: no key can come any more.
  [[noreturn]] void hangUp() { endProgram(kScreenUnavailable); }

  static constexpr int kQueueSize = 16;
  PcKey queue_[kQueueSize];
  int count_ = 0;
  // ncurses holds no input read earlier: the terminal's readiness tells whether a key came.
  bool drained_ = false;
  int64_t drainedSinceMicros_ = 0;
  static constexpr int64_t kDrainedTrustMicros = 250000;
};

// Lets go of a session that could not be opened.
void dropScreen(TerminalState& t) {
  endwin();
  delscreen(t.screen);
  t.screen = nullptr;
}

}  // namespace

bool openTerminalOn(const char* termType, FILE* out, FILE* in, bool checkSize, std::string& error) {
  TerminalState& t = g_term;
  if (t.open) return true;
  chooseUtf8Locale();
  t.inFd = fileno(in);
  t.outFd = fileno(out);
  t.haveShellModes = tcgetattr(t.inFd, &t.shellModes) == 0;
  const char* type = termType != nullptr ? termType : std::getenv("TERM");
  if (type == nullptr || *type == '\0') {
    error = "Die Umgebungsvariable TERM ist nicht gesetzt; der Terminaltyp ist unbekannt.";
    return false;
  }
  t.screen = newterm(type, out, in);
  if (t.screen == nullptr) {
    error = std::string("Der Terminaltyp \"") + type + "\" ist unbekannt (TERM).";
    return false;
  }
  set_term(t.screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  typeahead(-1);
  set_escdelay(escapeDelayMs());
  if (checkSize && (LINES < kScreenRows || COLS < kScreenColumns)) {
    int columns = COLS, rows = LINES;
    dropScreen(t);
    error = "Das Terminal ist zu klein: gebraucht werden 80 x 25 Zeichen, es hat " +
            std::to_string(columns) + " x " + std::to_string(rows) + ".";
    return false;
  }
  setUpCapabilities(t, type);
  if (t.caps.cup.empty() || t.caps.clear.empty()) {
    dropScreen(t);
    error = std::string("Der Terminaltyp \"") + type + "\" kann den Cursor nicht setzen.";
    return false;
  }
  t.linuxConsole = std::strncmp(type, "linux", 5) == 0;
  t.altSendsEscape = xtermLike(type);
  t.takeBackCursorShift = xtermLike(type) && runsInXtermItself();
  t.parkHiddenCursor = xtermLike(type) && !t.takeBackCursorShift;
  t.lastRow = 0;
  t.savedCursorShift = 0;
  t.decoder.setup(t.linuxConsole, linuxShiftState, nullptr);
  buildLeaveSequence(t);
  if (t.altSendsEscape) writeAll(t.outFd, kAltEscapeOn, sizeof kAltEscapeOn - 1);
  t.shownValid = false;
  t.shownCursorVisible = -1;
  t.cursorRow = t.cursorColumn = -1;
  t.currentKnown = false;
  t.out.clear();
  t.tooSmall = false;
  t.open = true;
  installSignalHandlers();
  announceInput(t.inFd, true);
  return true;
}

void closeTerminal() {
  TerminalState& t = g_term;
  if (!t.open) return;
  t.open = false;
  announceInput(t.inFd, false);
  leaveScreen(t);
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

std::unique_ptr<KeySource> makeTerminalKeySource() { return std::make_unique<TerminalKeySource>(); }

void emergencyRestoreTerminal() {
  if (!g_term.open) return;
  g_term.open = false;
  announceInput(g_term.inFd, false);
  leaveScreenFromSignal();
}

// The terminal bell, for machines where no tone device opens.
void terminalBell() {
  if (g_term.open) beep();
}

}  // namespace plat
