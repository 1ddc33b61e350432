// The PC's scan codes of the keys whose code depends on the modifier held, for every
// backend that turns its keys into PC key pairs (the terminal, the graphics window).
#pragma once

#include <cstdint>

namespace plat::pcscan {

// The keys, as indexes into kRows; kF1 .. kF1 + 11 are F1 .. F12.
enum Key : uint8_t {
  kF1 = 0,
  kHome = 12,
  kUp,
  kPgUp,
  kLeft,
  kCentre,  // the keypad's 5 without NumLock
  kRight,
  kEnd,
  kDown,
  kPgDn,
  kIns,
  kDel,
  kBackTab,  // Shift+Tab
  kKeyCount
};

// Scan codes plain, with Shift, with Ctrl, with Alt; 0 where the PC has none.
struct Row {
  uint8_t plain, shift, ctrl, alt;
};

inline constexpr Row kRows[kKeyCount] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {71, 0, 119, 151},  {72, 0, 141, 152},  {73, 0, 132, 153},    {75, 0, 115, 155},
    {76, 0, 143, 0},    {77, 0, 116, 157},  {79, 0, 117, 159},    {80, 0, 145, 160},
    {81, 0, 118, 161},  {82, 0, 146, 162},  {83, 0, 147, 163},    {15, 15, 15, 15},
};

// The scan code with the modifiers held: Alt before Ctrl before Shift; a modifier the key
// has no code for gives way to the next, the plain code last.
constexpr uint8_t scanCode(Key key, bool shift, bool ctrl, bool alt) {
  const Row& row = kRows[key];
  if (alt && row.alt != 0) return row.alt;
  if (ctrl && row.ctrl != 0) return row.ctrl;
  if (shift && row.shift != 0) return row.shift;
  return row.plain;
}

}  // namespace plat::pcscan
