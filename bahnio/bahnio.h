// Track hardware on the parallel port: the serial output chain that drives the traffic light,
// the four-digit display, display enable and signal line; the light barrier on the status
// register; the key-assignment file tast.kbd with its port address and lap keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace plat {
struct TextInput;
}

// The key-assignment file in the current directory.
inline constexpr const char* kKeyAssignmentFileName = "tast.kbd";
// Its name as the folder stores it: TAST.KBD copied from the PC stands in for tast.kbd.
std::string keyAssignmentFileName();
// Its first line; any other first line makes the whole file invalid.
inline constexpr const char* kKeyAssignmentHeader = "TASTATURBELEGUNG und so";

inline constexpr int kChainImageSize = 256;
inline constexpr int kDefaultChainLength = 24;
inline constexpr uint16_t kDefaultPortBase = 888;

// Chain positions (position 1 is the last bit clocked in).
inline constexpr int kChainDigit1 = 1;  // leftmost digit, positions 1..4
inline constexpr int kChainDigit2 = 5;
inline constexpr int kChainDigit3 = 9;
inline constexpr int kChainDigit4 = 13;  // rightmost digit, positions 13..16
inline constexpr int kChainRed = 17;
inline constexpr int kChainYellow = 18;
inline constexpr int kChainGreen = 19;
inline constexpr int kChainDisplayEnable = 20;
inline constexpr int kChainSignal = 21;
inline constexpr int kDarkDigit = 15;  // digit code that shows nothing

// I/O address of the data register; status register at portBase + 1.
extern uint16_t portBase;
// Positions 1..256 (index 0 unused), each 0 or 1.
extern std::array<uint8_t, kChainImageSize + 1> chainImage;
// Number of positions sent, 24 after initTrackHardware.
extern int chainLength;

// Start-up: portBase from tast.kbd (888 without a valid file), image cleared, chainLength 24.
// Nothing is sent. The port backend is opened on the first send or read.
void initTrackHardware();

// Clocks positions chainLength down to 1 out and latches them.
void sendChain();
// Positions 1..chainLength to 0, then sendChain.
void clearChain();
// Entry to 1 / 0, then sendChain.
void setChainBit(int position);
void clearChainBit(int position);
// Positions position..position+3 from bits 0..3 of code, then sendChain.
void showDigit(int position, int code);

// Bit 7 of the status register, 1 or 0; no waiting, no debouncing.
int readLightBarrier();

// Lap keys of start numbers 1..50: entry k (index k-1) of at most two characters, as the
// one-character text of the key code that matches it.
inline constexpr int kLapKeyCount = 50;
using LapKeyText = std::string;  // at most 2 characters
struct KeyTable {
  std::array<LapKeyText, kLapKeyCount> entries;
};

// Fills the German keyboard rows: 1..0, q..p, a..l and ö, y..-, then F1..F10 (250..241).
void defaultKeyTable(KeyTable& table);
// What loadKeyTable found.
enum class KeyTableStatus {
  ok,
  missing,  // no tast.kbd that can be read
  invalid,  // its first line is not the header (also an empty file)
};
struct KeyTableLoad {
  KeyTableStatus status = KeyTableStatus::ok;
  std::string problem;  // the German text the program shows for it; empty when ok
};
// Reads lines 3..52 of tast.kbd into the table; a missing or invalid file gives the
// default table, and the reason for the program to show. Shows nothing itself.
KeyTableLoad loadKeyTable(KeyTable& table);
// True when the key code, as a one-character text, equals entry startNumber (1..50) exactly.
bool lapKeyMatches(const KeyTable& table, int startNumber, uint8_t keyCode);

// Reads line 1 of the opened tast.kbd: true when it is the header. An empty file has no
// header; a read fault ends the program with its run-time error.
bool readKeyAssignmentHeader(plat::TextInput& in);

// A port address line: decimal, or hexadecimal after "$"; blanks around allowed.
// False when it is not a whole number in 0..65535.
bool parsePortAddress(const std::string& text, uint16_t& address);
