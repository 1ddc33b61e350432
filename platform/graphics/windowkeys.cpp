#include "windowkeys.h"

#include <SDL_keyboard.h>
#include <SDL_scancode.h>

#include "platform/terminal/pcscancodes.h"

namespace gfx {

namespace {

namespace pcscan = plat::pcscan;

// F1 .. F12 in the scan-code table.
constexpr pcscan::Key functionKey(int n) { return static_cast<pcscan::Key>(pcscan::kF1 + n - 1); }

// The window's keys whose scan code depends on the modifiers.
struct ExtendedKey {
  SDL_Scancode scancode;
  pcscan::Key key;
};

constexpr ExtendedKey kExtended[] = {
    {SDL_SCANCODE_F1, functionKey(1)},    {SDL_SCANCODE_F2, functionKey(2)},
    {SDL_SCANCODE_F3, functionKey(3)},    {SDL_SCANCODE_F4, functionKey(4)},
    {SDL_SCANCODE_F5, functionKey(5)},    {SDL_SCANCODE_F6, functionKey(6)},
    {SDL_SCANCODE_F7, functionKey(7)},    {SDL_SCANCODE_F8, functionKey(8)},
    {SDL_SCANCODE_F9, functionKey(9)},    {SDL_SCANCODE_F10, functionKey(10)},
    {SDL_SCANCODE_F11, functionKey(11)},  {SDL_SCANCODE_F12, functionKey(12)},
    {SDL_SCANCODE_HOME, pcscan::kHome},   {SDL_SCANCODE_UP, pcscan::kUp},
    {SDL_SCANCODE_PAGEUP, pcscan::kPgUp}, {SDL_SCANCODE_LEFT, pcscan::kLeft},
    {SDL_SCANCODE_RIGHT, pcscan::kRight}, {SDL_SCANCODE_END, pcscan::kEnd},
    {SDL_SCANCODE_DOWN, pcscan::kDown},   {SDL_SCANCODE_PAGEDOWN, pcscan::kPgDn},
    {SDL_SCANCODE_INSERT, pcscan::kIns},  {SDL_SCANCODE_DELETE, pcscan::kDel},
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
    key = {0, pcscan::scanCode(e.key, shift, ctrl, alt)};
    return true;
  }
  for (const ControlKey& c : kControl) {
    if (c.scancode != sdlScancode) continue;
    if (c.ch == 9 && shift) {
      key = {0, pcscan::scanCode(pcscan::kBackTab, true, false, false)};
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
