// The terminal backend's shared state and the functions its files call in one another:
// set-up (terminal_setup.cpp), signals (terminal_signals.cpp), drawing (terminal_draw.cpp)
// and keys (terminal_input.cpp). Included by those files only.
#pragma once

#include <ncurses.h>
#include <termios.h>

#include <csignal>
#include <cstddef>
#include <string>

#include "console.h"
#include "terminal_keys.h"

namespace plat::term {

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
  // A window that shrinks below the hidden cursor's row scrolls xterm's screens up by the
  // rows it was below the new bottom; growing again moves the shell's saved cursor (and so
  // its prompt after the program) down by as many rows, which the end takes back. VTE,
  // konsole and kitty keep the shell's cursor; where the emulator is not known, a hidden
  // cursor waits at the top left, where no resize moves anything.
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
  int rows = 0;              // the terminal's rows before the next resize
  int pushedRows = 0;        // rows xterm scrolled up on shrinks, not yet grown back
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

extern TerminalState g_term;
// A stop and resume happened: the next present draws everything again.
extern volatile sig_atomic_t g_resumePending;
// SIGIO told of input since the last read; only trusted while g_inputAnnounced.
extern volatile sig_atomic_t g_inputSignalled;
extern bool g_inputAnnounced;

// xterm's "Alt sends Esc" and "Meta sends Esc" (private modes 1039 and 1036): saved, then
// switched on; at the end switched off and the saved state put back where xterm keeps one.
constexpr char kAltEscapeOn[] = "\x1b[?1036;1039s\x1b[?1036;1039h";
constexpr char kAltEscapeOff[] = "\x1b[?1036;1039l\x1b[?1036;1039r";

constexpr short kAnsiOfDos[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Set-up.
std::string stringCapability(const char* name);
std::string withParameters(const std::string& capability, int a, int b = 0);
std::string cursorShiftBack(const TerminalState& t);
void buildLeaveSequence(TerminalState& t);

// Signals.
void writeAll(int fd, const char* bytes, std::size_t length);
void leaveScreenFromSignal();
void announceInput(int fd, bool on);
void installTerminalSignalHandlers();

// Drawing.
void leaveScreen(TerminalState& t);
void serviceTerminal(TerminalState& t);
void onResize(TerminalState& t);

}  // namespace plat::term
