#include "windowkeys.h"

#include <SDL_keyboard.h>
#include <SDL_scancode.h>

namespace gfx {

namespace {

// Scan codes of a key plain, with Shift, with Ctrl and with Alt; 0 where the PC has none.
struct ExtendedKey {
  SDL_Scancode scancode;
  uint8_t plain, shift, ctrl, alt;
};

constexpr ExtendedKey kExtended[] = {
    {SDL_SCANCODE_F1, 59, 84, 94, 104},      {SDL_SCANCODE_F2, 60, 85, 95, 105},
    {SDL_SCANCODE_F3, 61, 86, 96, 106},      {SDL_SCANCODE_F4, 62, 87, 97, 107},
    {SDL_SCANCODE_F5, 63, 88, 98, 108},      {SDL_SCANCODE_F6, 64, 89, 99, 109},
    {SDL_SCANCODE_F7, 65, 90, 100, 110},     {SDL_SCANCODE_F8, 66, 91, 101, 111},
    {SDL_SCANCODE_F9, 67, 92, 102, 112},     {SDL_SCANCODE_F10, 68, 93, 103, 113},
    {SDL_SCANCODE_F11, 133, 135, 137, 139},  {SDL_SCANCODE_F12, 134, 136, 138, 140},
    {SDL_SCANCODE_HOME, 71, 71, 119, 151},   {SDL_SCANCODE_UP, 72, 72, 141, 152},
    {SDL_SCANCODE_PAGEUP, 73, 73, 132, 153}, {SDL_SCANCODE_LEFT, 75, 75, 115, 155},
    {SDL_SCANCODE_RIGHT, 77, 77, 116, 157},  {SDL_SCANCODE_END, 79, 79, 117, 159},
    {SDL_SCANCODE_DOWN, 80, 80, 145, 160},   {SDL_SCANCODE_PAGEDOWN, 81, 81, 118, 161},
    {SDL_SCANCODE_INSERT, 82, 82, 146, 162}, {SDL_SCANCODE_DELETE, 83, 83, 147, 163},
};

// Keys that give a control character of their own.
struct ControlKey {
  SDL_Scancode scancode;
  uint8_t ch;
};
constexpr ControlKey kControl[] = {
    {SDL_SCANCODE_ESCAPE, 27},   {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_TAB, 9},
};

// The keypad without NumLock: its cursor and paging keys (with NumLock its digits come as
// text).
struct KeypadKey {
  SDL_Scancode keypad, key;
};
constexpr KeypadKey kKeypad[] = {
    {SDL_SCANCODE_KP_7, SDL_SCANCODE_HOME},   {SDL_SCANCODE_KP_8, SDL_SCANCODE_UP},
    {SDL_SCANCODE_KP_9, SDL_SCANCODE_PAGEUP}, {SDL_SCANCODE_KP_4, SDL_SCANCODE_LEFT},
    {SDL_SCANCODE_KP_6, SDL_SCANCODE_RIGHT},  {SDL_SCANCODE_KP_1, SDL_SCANCODE_END},
    {SDL_SCANCODE_KP_2, SDL_SCANCODE_DOWN},   {SDL_SCANCODE_KP_3, SDL_SCANCODE_PAGEDOWN},
    {SDL_SCANCODE_KP_0, SDL_SCANCODE_INSERT}, {SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_DELETE},
};

}  // namespace

bool pcKeyFromWindowKey(int sdlScancode, int sdlModifiers, plat::PcKey& key) {
  if ((sdlModifiers & KMOD_NUM) == 0)
    for (const KeypadKey& k : kKeypad)
      if (k.keypad == sdlScancode) sdlScancode = k.key;
  bool shift = (sdlModifiers & KMOD_SHIFT) != 0;
  bool ctrl = (sdlModifiers & KMOD_CTRL) != 0;
  bool alt = (sdlModifiers & (KMOD_ALT | KMOD_GUI)) != 0;
  for (const ExtendedKey& e : kExtended) {
    if (e.scancode != sdlScancode) continue;
    uint8_t scan = alt ? e.alt : ctrl ? e.ctrl : shift ? e.shift : e.plain;
    if (scan == 0) return false;
    key = {0, scan};
    return true;
  }
  for (const ControlKey& c : kControl) {
    if (c.scancode != sdlScancode) continue;
    if (c.ch == 9 && shift) {
      key = {0, 15};  // Shift+Tab
    } else {
      key = {c.ch, 0};
    }
    return true;
  }
  // Letters and digits with Alt or Ctrl; without them they come as text.
  char base = 0;
  if (sdlScancode >= SDL_SCANCODE_A && sdlScancode <= SDL_SCANCODE_Z)
    base = static_cast<char>('a' + (sdlScancode - SDL_SCANCODE_A));
  else if (sdlScancode >= SDL_SCANCODE_1 && sdlScancode <= SDL_SCANCODE_9)
    base = static_cast<char>('1' + (sdlScancode - SDL_SCANCODE_1));
  else if (sdlScancode == SDL_SCANCODE_0)
    base = '0';
  if (base == 0) return false;
  if (alt) {
    key = {0, plat::altKeyScan(static_cast<char32_t>(base))};
    return key.scan != 0;
  }
  if (ctrl && base >= 'a' && base <= 'z') {
    key = {static_cast<uint8_t>(base - 'a' + 1), 0};
    return true;
  }
  return false;
}

}  // namespace gfx
