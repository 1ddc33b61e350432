// The headless presenter: the framebuffer as an indexed PNG with the VGA palette.
#pragma once

#include <cstdint>
#include <string>

namespace gfx {

// Writes the 640 x 480 colour indices to path (4 bits per pixel, fast compression).
// False when the file cannot be written.
bool writePng(const std::string& path, const uint8_t* pixels);

}  // namespace gfx
