#include "terminal_keys.h"

#include <ncurses.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "pcscancodes.h"
#include "platform/cp437.h"

namespace plat {

namespace {

using namespace pcscan;

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

PcKey scanKey(int logical, int mods) {
  return PcKey{0, scanCode(static_cast<Key>(logical), (mods & kShift) != 0, (mods & kCtrl) != 0,
                           (mods & kAlt) != 0)};
}

// Modifier digit of the xterm convention (2 Shift, 3 Alt, 5 Ctrl, ...) to our bits.
int modsOfDigit(int digit) {
  int bits = digit - 1;
  int mods = 0;
  if (bits & 1) mods |= kShift;
  if (bits & 2) mods |= kAlt;
  if (bits & 4) mods |= kCtrl;
  return mods;
}

struct NamedKey {
  const char* name;
  uint8_t logical;
};

// Extended terminfo names of cursor and paging keys; the digit 2..8 names the modifiers.
constexpr NamedKey kNamedKeys[] = {
    {"kUP", kUp},   {"kDN", kDown},  {"kLFT", kLeft}, {"kRIT", kRight}, {"kHOM", kHome},
    {"kEND", kEnd}, {"kPRV", kPgUp}, {"kNXT", kPgDn}, {"kIC", kIns},    {"kDC", kDel},
};

// The cursor and paging keys that ncurses names itself, plain and with Shift.
bool standardKey(int code, int& logical, int& mods) {
  mods = 0;
  switch (code) {
    case KEY_HOME:
    case KEY_FIND:  // the VT220's Find, where the PC keyboard's Home sends the same
    case KEY_A1: logical = kHome; return true;
    case KEY_UP: logical = kUp; return true;
    case KEY_PPAGE:
    case KEY_A3: logical = kPgUp; return true;
    case KEY_LEFT: logical = kLeft; return true;
    case KEY_B2: logical = kCentre; return true;
    case KEY_RIGHT: logical = kRight; return true;
    case KEY_END:
    case KEY_SELECT:  // the VT220's Select: End
    case KEY_C1: logical = kEnd; return true;
    case KEY_DOWN: logical = kDown; return true;
    case KEY_NPAGE:
    case KEY_C3: logical = kPgDn; return true;
    case KEY_IC: logical = kIns; return true;
    case KEY_DC: logical = kDel; return true;
    case KEY_BTAB: logical = kBackTab; return true;
    default: break;
  }
  mods = kShift;
  switch (code) {
    case KEY_SHOME:
    case KEY_SFIND: logical = kHome; return true;
    case KEY_SR: logical = kUp; return true;
    case KEY_SPREVIOUS: logical = kPgUp; return true;
    case KEY_SLEFT: logical = kLeft; return true;
    case KEY_SRIGHT: logical = kRight; return true;
    case KEY_SEND: logical = kEnd; return true;
    case KEY_SF: logical = kDown; return true;
    case KEY_SNEXT: logical = kPgDn; return true;
    case KEY_SIC: logical = kIns; return true;
    case KEY_SDC: logical = kDel; return true;
    default: break;
  }
  mods = 0;
  return false;
}

// The character of a keypad key in its application form ESC O final (the VT100's keypad:
// p..y the digits, M Enter, j..o and X the signs); 0 for another final.
uint8_t keypadCharacter(uint32_t final) {
  if (final >= 'p' && final <= 'y') return static_cast<uint8_t>('0' + (final - 'p'));
  if (final >= 'j' && final <= 'o') return static_cast<uint8_t>("*+,-./"[final - 'j']);
  if (final == 'M') return 13;
  if (final == 'X') return '=';
  return 0;
}

// The keypad character of a key the terminal description names by its application form
// (xterm's ka1 is ESC O w, the keypad's 7); 0 for any other key.
uint8_t namedKeypadCharacter(int code) {
  char* bound = keybound(code, 0);
  if (bound == nullptr) return 0;
  uint8_t ch = 0;
  if (bound[0] == '\x1b' && bound[1] == 'O' && bound[2] != '\0' && bound[3] == '\0')
    ch = keypadCharacter(static_cast<unsigned char>(bound[2]));
  std::free(bound);
  return ch;
}

// A key the terminal description names that sends one control character (the Linux
// console's suspend key is Ctrl+Z) is that character; 0 for any other.
uint8_t singleByteKey(int code) {
  char* bound = keybound(code, 0);
  if (bound == nullptr) return 0;
  uint8_t ch = bound[0] != '\0' && bound[1] == '\0' ? static_cast<uint8_t>(bound[0]) : 0;
  std::free(bound);
  return ch < 32 ? ch : 0;
}

}  // namespace

void KeyDecoder::setup(const char* termType, ShiftStateProbe probe, void* probeContext) {
  linux_ = std::strncmp(termType, "linux", 5) == 0;
  rxvt_ = std::strncmp(termType, "rxvt", 4) == 0;
  probe_ = probe;
  probeContext_ = probeContext;
  hasPushback_ = false;
  extendedCount_ = 0;
  constexpr int kMaxExtended = static_cast<int>(sizeof extended_ / sizeof extended_[0]);
  auto add = [&](const char* name, int logical, int mods) {
    char* sequence = tigetstr(name);
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) return;
    int code = key_defined(sequence);
    if (code <= 0 || extendedCount_ >= kMaxExtended) return;
    extended_[extendedCount_++] = {code, static_cast<uint8_t>(logical), static_cast<uint8_t>(mods)};
  };
  for (const NamedKey& k : kNamedKeys) {
    add(k.name, k.logical, kShift);  // kUP, kDN: Shift without a digit
    for (int digit = 2; digit <= 8; ++digit) {
      char name[8];
      std::snprintf(name, sizeof name, "%s%d", k.name, digit);
      add(name, k.logical, modsOfDigit(digit));
    }
  }
  add("kcbt2", kBackTab, 0);
}

KeyDecoder::Raw KeyDecoder::read(WINDOW* window, int waitMs) {
  if (hasPushback_) {
    hasPushback_ = false;
    return pushback_;
  }
  wint_t ch = 0;
  wtimeout(window, waitMs);
  untouchwin(window);  // the presenter draws by itself: a read must never refresh
  Raw raw;
  raw.status = wget_wch(window, &ch);
  raw.code = static_cast<uint32_t>(ch);
  return raw;
}

void KeyDecoder::pushBack(const Raw& raw) {
  pushback_ = raw;
  hasPushback_ = true;
}

int KeyDecoder::heldModifiers() const {
  int shiftState = probe_ != nullptr ? probe_(probeContext_) : -1;
  if (shiftState < 0) return 0;
  int mods = 0;
  if (shiftState & kLinuxShift) mods |= kShift;
  if (shiftState & kLinuxCtrl) mods |= kCtrl;
  if (shiftState & kLinuxAlt) mods |= kAlt;
  return mods;
}

bool KeyDecoder::functionKey(int code, int& logical, int& mods) const {
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    int n = code - KEY_F(0);
    if (linux_) {
      // The console's keymap sends Shift+F1..F10 as F11..F20 and Ctrl+Fn as Fn: the shift
      // state tells them apart.
      int held = heldModifiers();
      if (n >= 13 && n <= 20) {
        logical = kF1 + n - 11;
        mods = held | kShift;
      } else if ((n == 11 || n == 12) && (held & kShift) != 0) {
        logical = kF1 + n - 11;
        mods = held;
      } else if (n <= 12) {
        logical = kF1 + n - 1;
        mods = held;
      } else {
        return false;
      }
      return true;
    }
    if (rxvt_) {
      // F11..F20 are Shift+F1..F10; F11 and F12 themselves send the same and have no code.
      if (n > 20) return false;
      logical = kF1 + (n - 1) % 10;
      mods = n > 10 ? kShift : 0;
      return true;
    }
    static constexpr int kGroupMods[6] = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
    logical = kF1 + (n - 1) % 12;
    mods = kGroupMods[(n - 1) / 12];
    return true;
  }
  if (standardKey(code, logical, mods)) {
    if (linux_) mods |= heldModifiers();
    return true;
  }
  for (int i = 0; i < extendedCount_; ++i)
    if (extended_[i].code == code) {
      logical = extended_[i].logical;
      mods = extended_[i].mods;
      return true;
    }
  return false;
}

DecodeStatus KeyDecoder::next(WINDOW* window, PcKey& key) {
  Raw raw = read(window);
  if (raw.status == ERR) return DecodeStatus::Nothing;
  if (raw.status == KEY_CODE_YES) {
    int code = static_cast<int>(raw.code);
    if (code == KEY_RESIZE) return DecodeStatus::Resize;
    if (code == KEY_BACKSPACE) {
      key = {8, 0};
      return DecodeStatus::Key;
    }
    if (code == KEY_ENTER) {
      key = {13, 0};
      return DecodeStatus::Key;
    }
    if (code == KEY_MOUSE) return DecodeStatus::Consumed;
    int logical = 0, mods = 0;
    if (uint8_t ch = namedKeypadCharacter(code); ch != 0)
      key = {ch, 0};
    else if (functionKey(code, logical, mods))
      key = scanKey(logical, mods);
    else
      key = {singleByteKey(code), 0};
    return DecodeStatus::Key;
  }
  uint32_t ch = raw.code;
  if (ch == 27) return afterEscape(window, key);
  if (ch == 127 || ch == 8) {
    key = {8, 0};
    return DecodeStatus::Key;
  }
  if (ch == '\n') {  // tmux's keypad Enter, and the end of a pasted line
    key = {13, 0};
    return DecodeStatus::Key;
  }
  if (ch == 0) {  // Ctrl+@ / Ctrl+Space
    key = {0, 3};
    return DecodeStatus::Key;
  }
  if (ch < 128) {
    key = {static_cast<uint8_t>(ch), 0};
    return DecodeStatus::Key;
  }
  int cp = unicodeToCp437(static_cast<char32_t>(ch));
  if (cp <= 0) return DecodeStatus::Consumed;
  key = {static_cast<uint8_t>(cp), 0};
  return DecodeStatus::Key;
}

// Pre: ESC has just been read. A key that follows at once makes it Alt+that key; Alt with
// a key that has no Alt code of its own (Backspace, Tab, Esc, punctuation) gives the unknown
// key 0 once, never an Esc that a form would take as "leave".
DecodeStatus KeyDecoder::afterEscape(WINDOW* window, PcKey& key) {
  Raw raw = read(window);
  key = {27, 0};
  if (raw.status == ERR) return DecodeStatus::Key;
  if (raw.status == KEY_CODE_YES) {
    int logical = 0, mods = 0;
    int code = static_cast<int>(raw.code);
    if (code == KEY_RESIZE) {
      pushBack(raw);  // a lone Esc, then the resize
      return DecodeStatus::Key;
    }
    key = functionKey(code, logical, mods) ? scanKey(logical, mods | kAlt) : PcKey{0, 0};
    return DecodeStatus::Key;
  }
  uint32_t ch = raw.code;
  if (ch == '[' || ch == 'O') return escapeSequence(window, ch, key);
  uint8_t scan = ch < 128 ? altKeyScan(ch) : 0;
  key = {0, scan};
  return DecodeStatus::Key;
}

bool KeyDecoder::readFollowing(WINDOW* window, int waitMs, Raw& raw) {
  raw = read(window, waitMs);
  if (raw.status == OK) return true;
  if (raw.status == KEY_CODE_YES) pushBack(raw);
  return false;
}

// Pre: ESC and then '[' or 'O' have been read and terminfo knew no such key. Sequences
// in the xterm convention (CSI 1;5D, CSI 6;5~, SS3 P, SS3 5P) still decode; others give 0,0.
// Each further byte may take up to the escape delay, as on a slow link.
DecodeStatus KeyDecoder::escapeSequence(WINDOW* window, uint32_t introducer, PcKey& key) {
  const int wait = get_escdelay();
  Raw raw;
  if (!readFollowing(window, wait, raw)) {
    key = {0, static_cast<uint8_t>(introducer == '[' ? 26 : 24)};  // Alt+[ or Alt+O
    return DecodeStatus::Key;
  }
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  uint32_t final = raw.code;
  if (introducer == '[') {
    for (int guard = 0; guard < 32; ++guard) {
      uint32_t c = raw.code;
      if (c >= '0' && c <= '9') {
        if (count == 0) count = 1;
        params[count - 1] = params[count - 1] * 10 + static_cast<int>(c - '0');
      } else if (c == ';') {
        count = count == 0 ? 2 : count + 1;
        if (count > 4) count = 4;
      } else if (c >= 0x40 && c <= 0x7E) {
        break;
      }
      if (!readFollowing(window, wait, raw)) {
        key = {0, 0};
        return DecodeStatus::Key;
      }
    }
    final = raw.code;
  } else if (final >= '2' && final <= '8') {
    // SS3 2 Q: the modifier digit before the final, as konsole sends F1..F4 with modifiers.
    params[1] = static_cast<int>(final - '0');
    count = 2;
    if (!readFollowing(window, wait, raw)) {
      key = {0, 0};
      return DecodeStatus::Key;
    }
    final = raw.code;
  }
  if (introducer == 'O' && count == 0 && keypadCharacter(final) != 0) {
    key = {keypadCharacter(final), 0};
    return DecodeStatus::Key;
  }
  int mods = count >= 2 && params[1] >= 2 ? modsOfDigit(params[1]) : 0;
  int logical = -1;
  switch (final) {
    case 'A': logical = kUp; break;
    case 'B': logical = kDown; break;
    case 'C': logical = kRight; break;
    case 'D': logical = kLeft; break;
    case 'E': logical = kCentre; break;
    case 'H': logical = kHome; break;
    case 'F': logical = kEnd; break;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': logical = kF1 + static_cast<int>(final - 'P'); break;
    case 'Z': logical = kBackTab; break;
    case '~':
    case '$':    // rxvt: Shift
    case '^':    // rxvt: Ctrl
    case '@': {  // rxvt: Ctrl+Shift
      if (final == '$' || final == '@') mods |= kShift;
      if (final == '^' || final == '@') mods |= kCtrl;
      static constexpr int kTilde[25] = {
          -1,      kHome,   kIns,    kDel,    kEnd,    kPgUp,    kPgDn,   kHome, kEnd,
          -1,      -1,      kF1,     kF1 + 1, kF1 + 2, kF1 + 3,  kF1 + 4, -1,    kF1 + 5,
          kF1 + 6, kF1 + 7, kF1 + 8, kF1 + 9, -1,      kF1 + 10, kF1 + 11};
      // rxvt's Shift+F1..F10 are the numbers of F11..F20 (25..34 past the table's end).
      static constexpr int kRxvtShifted[12] = {kF1,     kF1 + 1, kF1 + 2, kF1 + 3,
                                               -1,      kF1 + 4, kF1 + 5, -1,
                                               kF1 + 6, kF1 + 7, kF1 + 8, kF1 + 9};
      if (rxvt_ && params[0] >= 23 && params[0] <= 34) {
        logical = kRxvtShifted[params[0] - 23];
        mods |= kShift;
      } else if (params[0] >= 0 && params[0] < 25) {
        logical = kTilde[params[0]];
      }
      break;
    }
    default: break;
  }
  key = logical >= 0 ? scanKey(logical, mods) : PcKey{0, 0};
  return DecodeStatus::Key;
}

namespace {
int fixedShiftState(void* context) { return *static_cast<int*>(context); }
}  // namespace

std::vector<PcKey> decodeTerminalBytes(const char* termType, std::string_view bytes,
                                       int linuxShiftState) {
  return decodeTerminalPieces(termType, {std::string(bytes)}, 0, 25, linuxShiftState);
}

std::vector<PcKey> decodeTerminalPieces(const char* termType,
                                        const std::vector<std::string>& pieces, int pauseMs,
                                        int escDelayMs, int linuxShiftState) {
  std::vector<PcKey> keys;
  int fds[2];
  if (pipe(fds) != 0) return keys;
  // The first piece is there before decoding starts, the others follow from a thread.
  auto writePiece = [&](const std::string& piece) {
    return write(fds[1], piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
  };
  if (!pieces.empty() && !writePiece(pieces[0])) {
    close(fds[0]);
    close(fds[1]);
    return keys;
  }
  std::atomic<bool> written{pieces.size() <= 1};
  std::thread writer([&] {
    for (size_t i = 1; i < pieces.size(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      writePiece(pieces[i]);
    }
    written = true;
  });
  const char* oldLocale = std::setlocale(LC_CTYPE, nullptr);
  std::string savedLocale = oldLocale != nullptr ? oldLocale : "C";
  std::setlocale(LC_CTYPE, "C.UTF-8");
  FILE* in = fdopen(fds[0], "r");
  FILE* out = std::fopen("/dev/null", "w");
  SCREEN* screen = in != nullptr && out != nullptr ? newterm(termType, out, in) : nullptr;
  if (screen != nullptr) {
    SCREEN* previous = set_term(screen);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(escDelayMs);
    KeyDecoder decoder;
    int state = linuxShiftState;
    decoder.setup(termType, fixedShiftState, &state);
    for (int guard = 0; guard < 100000; ++guard) {
      bool last = written;  // read before: a piece written after it is still decoded
      PcKey key;
      DecodeStatus status = decoder.next(stdscr, key);
      if (status == DecodeStatus::Key) keys.push_back(key);
      if (status != DecodeStatus::Nothing) continue;
      if (last) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    endwin();
    if (previous != nullptr) set_term(previous);
    delscreen(screen);
  }
  writer.join();
  if (in != nullptr)
    std::fclose(in);
  else
    close(fds[0]);
  if (out != nullptr) std::fclose(out);
  close(fds[1]);
  std::setlocale(LC_CTYPE, savedLocale.c_str());
  return keys;
}

}  // namespace plat
