// Keys typed into the graphics window as the PC's key pairs.
#pragma once

#include <cstdint>

#include "platform/terminal/keyboard.h"

namespace gfx {

// The PC key of a key press in the window that gives no text of its own (Esc, Return,
// function, cursor and paging keys, the keypad without NumLock; letters with Ctrl or Alt).
// sdlScancode is SDL's scan code, sdlModifiers its modifier bits. False for a key that
// comes as text instead or has no PC form.
bool pcKeyFromWindowKey(int sdlScancode, int sdlModifiers, plat::PcKey& key);

}  // namespace gfx
