// The scripted mouse of headless runs (ZV_MOUSE=file: lines "x y", one left press each).
#pragma once

#include <string>

namespace gfx {

// Reads ZV_MOUSE once, if it is set; false with a message when the file cannot be read or a
// line is not two whole numbers.
bool loadMouseScript(std::string& error);

}  // namespace gfx
