// The one-byte key codes of the suite: a CP437 character, or a code of its own for an
// extended key of the PC (textui's readKeyCode maps them). tast.kbd stores lap keys so.
#pragma once

#include <cstdint>

using KeyCode = uint8_t;

// Key codes of the keys the programs name.
enum : KeyCode {
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyCtrlT = 20,
  kKeyCtrlY = 25,
  kKeySpace = 32,
  kKeyCtrlHome = 157,
  kKeyLeft = 158,
  kKeyRight = 159,
  kKeyDown = 160,
  kKeyUp = 161,
  kKeyDel = 162,
  kKeyIns = 163,
  kKeyEsc = 164,
  kKeyCtrlPrtSc = 165,
  kKeyCtrlPgDn = 166,
  kKeyCtrlEnd = 167,
  kKeyCtrlRight = 168,
  kKeyCtrlLeft = 169,
  kKeyPgDn = 170,
  kKeyEnd = 171,
  kKeyPgUp = 172,
  kKeyHome = 173,
  kKeyAltH = 194,
  kKeyCtrlF6 = 224,
  kKeyF10 = 241,
  kKeyF1 = 250,
};
