#include "pngimage.h"

#include <png.h>

#include <cstdio>

#include "graphics.h"

namespace zvtest {

int paletteIndex(uint8_t r, uint8_t g, uint8_t b) {
  for (int i = 0; i < 16; ++i) {
    gfx::Rgb c = gfx::paletteColour(i);
    if (c.r == r && c.g == g && c.b == b) return i;
  }
  return -1;
}

bool readScreenPicture(const std::string& path, ScreenPicture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return false;
  }
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.colours.resize(static_cast<std::size_t>(picture.width) * picture.height);
  for (std::size_t i = 0; i < picture.colours.size(); ++i)
    picture.colours[i] = paletteIndex(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  return true;
}

}  // namespace zvtest
