// The headless presenter: the framebuffer as an indexed PNG with the VGA palette.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/filereplace.h"

namespace gfx {

// The 640 x 480 colour indices as PNG bytes (4 bits per pixel, fast compression).
bool encodePng(const uint8_t* pixels, std::string& pngBytes);
// Replaces path with the picture (platform/files/filereplace.h). False when the file cannot
// be written.
bool writePng(const std::string& path, const uint8_t* pixels,
              plat::ReplaceSync sync = plat::ReplaceSync::Quick);

}  // namespace gfx
