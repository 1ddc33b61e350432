// Test support: a PNG of the graphics screen decoded into colour numbers, so that tests
// compare pixels and never the file's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvtest {

struct ScreenPicture {
  int width = 0, height = 0;
  std::vector<int> colours;  // palette colour 0 ... 15 per pixel, -1 for a colour outside it
  int at(int x, int y) const { return colours[static_cast<std::size_t>(y) * width + x]; }
};

// Decodes a PNG (any colour type) into the 16 colours; false when it cannot be read.
bool readScreenPicture(const std::string& path, ScreenPicture& picture);
// The colour number of an RGB value of the 16-colour palette; -1 for any other.
int paletteIndex(uint8_t r, uint8_t g, uint8_t b);

}  // namespace zvtest
