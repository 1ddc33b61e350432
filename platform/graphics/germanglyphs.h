// The German letters the font files lack: ä ö ü Ä Ö Ü composed from the base letter and two
// dots above it, ß drawn as a glyph of its own.
#pragma once

#include <cstdint>

#include "hershey.h"

namespace gfx {

// Appends the seven glyphs after the file's 95. False when the font has no room left.
bool addGermanGlyphs(HersheyFont& font);
// Slot of a CP437 byte among the font's glyphs; -1 for a byte without a glyph.
int glyphSlot(uint8_t cp437);

}  // namespace gfx
