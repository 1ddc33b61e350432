// The presenter: writes its own escape sequences from terminfo, only the cells that
// changed, attributes tracked between writes, and nothing at all for an unchanged screen.
#include <algorithm>
#include <cstring>
#include <memory>

#include "pcpalette.h"
#include "platform/cp437.h"
#include "terminal.h"
#include "terminal_session.h"
#include "terminal_state.h"

namespace plat {
namespace term {

namespace {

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
  // A hidden cursor waits at the top left on an emulator of the xterm family not known by
  // name (see parkHiddenCursor); elsewhere it stays where the last cell left it.
  if (visible != 0)
    moveTo(t, t.wantedY - 1, t.wantedX - 1);
  else if (t.parkHiddenCursor)
    moveTo(t, 0, 0);
  flushOutput(t);
}

}  // namespace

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

// xterm scrolls its screens up by the rows a shrink leaves the cursor below the bottom, and a
// later growth brings as many back, moving the shell's saved cursor down by them. Rows the
// shell had scrolled off itself may come back too; those the program cannot know.
void onResize(TerminalState& t) {
  if (t.takeBackCursorShift && LINES < t.rows && t.lastRow > LINES - 1) {
    t.pushedRows += t.lastRow - (LINES - 1);
  } else if (t.takeBackCursorShift && LINES > t.rows) {
    int back = std::min(LINES - t.rows, t.pushedRows);
    t.pushedRows -= back;
    t.savedCursorShift += back;
  }
  t.rows = LINES;
  t.lastRow = std::min(t.lastRow, LINES - 1);
  buildLeaveSequence(t);
  updateScreen(t, true);
}

namespace {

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

}  // namespace

}  // namespace term

std::unique_ptr<Presenter> makeTerminalPresenter() {
  return std::make_unique<term::TerminalPresenter>();
}

}  // namespace plat
