// Taking the terminal over and giving it back: the ncursesw session, the capabilities the
// presenter writes, and the bytes that leave the screen on every way out.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/runtime.h"
#include "terminal.h"
#include "terminal_session.h"
#include "terminal_state.h"

namespace plat {
namespace term {

TerminalState g_term;

namespace {

// ncursesw needs a UTF-8 character type; numbers and messages keep the "C" rules.
void chooseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr ||
      (std::strcmp(codeset, "UTF-8") != 0 && std::strcmp(codeset, "utf8") != 0))
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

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

}  // namespace

// A string capability of the current terminal, padding stripped; empty when it has none.
std::string stringCapability(const char* name) {
  const char* s = tigetstr(name);
  return s == reinterpret_cast<const char*>(-1) ? std::string() : withoutPadding(s);
}

// A parameterised capability with its parameters filled in, padding stripped.
std::string withParameters(const std::string& capability, int a, int b) {
  if (capability.empty()) return {};
  return withoutPadding(tiparm(capability.c_str(), a, b));
}

namespace {

// Terminals of the xterm family (xterm, VTE, konsole, kitty) all show 256 colours and the
// bright ones, also where their terminfo entry (TERM=xterm) admits only 8.
bool xtermLike(const char* type) { return std::strncmp(type, "xterm", 5) == 0; }

// How an emulator of the xterm family treats the shell's cursor when the window shrinks
// below the program's cursor. Each names itself to its programs; one started from another
// inherits the outer one's variable too, so with two names the emulator is not known.
enum class ShellCursorOnResize { TakenBack, Kept, Unknown };

ShellCursorOnResize shellCursorOnResize() {
  bool xterm = std::getenv("XTERM_VERSION") != nullptr;
  int others = 0;
  for (const char* name : {"VTE_VERSION", "KONSOLE_VERSION", "KITTY_WINDOW_ID"})
    others += std::getenv(name) != nullptr ? 1 : 0;
  if (xterm && others == 0) return ShellCursorOnResize::TakenBack;  // xterm moves it
  if (!xterm && others == 1) return ShellCursorOnResize::Kept;
  return ShellCursorOnResize::Unknown;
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

}  // namespace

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

namespace {

// The keypad stays numeric, as the PC's: the terminal description's "keypad on" (smkx)
// switches the cursor keys to their application form and most also the keypad (ESC =),
// whose keys then come as ESC O p … ESC O y, the same with NumLock on and off on tmux and
// rxvt. The keypad part is cut out of ncurses' own copy of the string, which it sends again
// after a stop.
void keepKeypadNumeric() {
  char* smkx = tigetstr("smkx");
  if (smkx == nullptr || smkx == reinterpret_cast<char*>(-1)) return;
  for (char* p = std::strstr(smkx, "\x1b="); p != nullptr; p = std::strstr(p, "\x1b="))
    std::memmove(p, p + 2, std::strlen(p + 2) + 1);
}

int linuxShiftState(void*) {
  char arg = 6;  // TIOCL_GETSHIFTSTATE
  if (ioctl(g_term.inFd, TIOCLINUX, &arg) != 0) return -1;
  return static_cast<unsigned char>(arg);
}

// Lets go of a session that could not be opened.
void dropScreen(TerminalState& t) {
  endwin();
  delscreen(t.screen);
  t.screen = nullptr;
}

}  // namespace

}  // namespace term

using namespace term;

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
  keepKeypadNumeric();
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
  ShellCursorOnResize onResize =
      xtermLike(type) ? shellCursorOnResize() : ShellCursorOnResize::Kept;
  t.takeBackCursorShift = onResize == ShellCursorOnResize::TakenBack;
  t.parkHiddenCursor = onResize == ShellCursorOnResize::Unknown;
  t.lastRow = 0;
  t.rows = LINES;
  t.pushedRows = 0;
  t.savedCursorShift = 0;
  t.decoder.setup(type, linuxShiftState, nullptr);
  buildLeaveSequence(t);
  if (t.altSendsEscape) writeAll(t.outFd, kAltEscapeOn, sizeof kAltEscapeOn - 1);
  t.shownValid = false;
  t.shownCursorVisible = -1;
  t.cursorRow = t.cursorColumn = -1;
  t.currentKnown = false;
  t.out.clear();
  t.tooSmall = false;
  t.open = true;
  installTerminalSignalHandlers();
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
