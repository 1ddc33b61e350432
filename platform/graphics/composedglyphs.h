// The letters of code page 437 that the font files lack: the accented letters (é è ê ë á
// à â å ä í ì î ï ó ò ô ö ú ù û ü ÿ ñ ç and their capitals) composed from the base letter
// and a mark the text drawing adds, the ligatures æ Æ from their two letters, ¡ ¿ turned,
// and ß drawn as a glyph of its own.
#pragma once

#include <cstdint>

#include "hershey.h"

namespace gfx {

// Appends the composed glyphs after the file's 95. False when the font has no room left.
bool addComposedGlyphs(HersheyFont& font);
// Slot of a CP437 byte among the font's glyphs; -1 for a byte without a glyph.
int glyphSlot(uint8_t cp437);

}  // namespace gfx
