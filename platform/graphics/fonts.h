// The four stroked fonts of the graphics screen, read once from the Hershey font folder.
#pragma once

#include <string>

#include "graphics.h"
#include "hershey.h"

namespace gfx {

// Reads the four faces (and composes their German letters) on the first call; later calls
// give the first call's result. False with a German message when a file is missing or damaged.
bool loadFonts(std::string& error);
// Pre: loadFonts succeeded.
const HersheyFont& fontData(Font font);

}  // namespace gfx
