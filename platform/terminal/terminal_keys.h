// The terminal key decoder: ncurses' keypad decoding (terminfo, with its extended key
// names) plus a thin layer that turns what it reports into the PC's key pairs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard.h"

typedef struct _win_st WINDOW;

namespace plat {

// Modifier bits of the Linux console's shift state (TIOCLINUX subcode 6).
constexpr int kLinuxShift = 1 << 0;
constexpr int kLinuxCtrl = 1 << 2;
constexpr int kLinuxAlt = 1 << 3;

enum class DecodeStatus {
  Key,       // a key was decoded
  Nothing,   // no input waiting
  Consumed,  // input was read that gives no key (a dropped character, a mouse report)
  Resize,    // the terminal changed its size
};

class KeyDecoder {
 public:
  // Reads the shift state of the Linux console right after a key; -1 when unknown.
  using ShiftStateProbe = int (*)(void* context);

  // Learns the codes of the extended key names of the current screen, of terminal type
  // termType. Pre: keypad() is on.
  void setup(const char* termType, ShiftStateProbe probe, void* probeContext);
  // Decodes the next key without waiting longer than the escape delay.
  DecodeStatus next(WINDOW* window, PcKey& key);

 private:
  struct Raw {
    int status = -1;  // OK, KEY_CODE_YES or ERR as wget_wch returns them
    uint32_t code = 0;
  };
  // Waits at most waitMs for input (ncurses waits the escape delay itself within a
  // sequence its terminal description names).
  Raw read(WINDOW* window, int waitMs = 0);
  DecodeStatus afterEscape(WINDOW* window, PcKey& key);
  DecodeStatus escapeSequence(WINDOW* window, uint32_t introducer, PcKey& key);
  bool functionKey(int code, int& logical, int& mods) const;
  // The modifiers the Linux console's shift state shows as held; 0 when it is unknown.
  int heldModifiers() const;
  // The next read gives raw again.
  void pushBack(const Raw& raw);
  // The next byte of a sequence, waiting up to waitMs; false (a key of the terminal's own
  // kept for the next read) when none came.
  bool readFollowing(WINDOW* window, int waitMs, Raw& raw);

  struct Extended {
    int code;
    uint8_t logical;
    uint8_t mods;
  };
  Extended extended_[96]{};
  int extendedCount_ = 0;
  bool linux_ = false;
  bool rxvt_ = false;  // Shift adds ten to a function key's number, Ctrl ends with ^
  ShiftStateProbe probe_ = nullptr;
  void* probeContext_ = nullptr;
  Raw pushback_{};
  bool hasPushback_ = false;
};

// Decodes bytes as a terminal of type termType sends them, through ncurses on a pipe.
// linuxShiftState stands in for the console's shift state read after each key (-1: none).
std::vector<PcKey> decodeTerminalBytes(const char* termType, std::string_view bytes,
                                       int linuxShiftState = -1);
// As decodeTerminalBytes, the pieces arriving pauseMs apart, with an escape delay of escDelayMs.
std::vector<PcKey> decodeTerminalPieces(const char* termType,
                                        const std::vector<std::string>& pieces, int pauseMs,
                                        int escDelayMs, int linuxShiftState = -1);

}  // namespace plat
