#include "pngimage.h"

#include <png.h>

#include <cstdio>

#include "platform/graphics/graphics.h"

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
  // Read through a colour map: one index a pixel, each map entry matched once.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  std::vector<uint8_t> indices(PNG_IMAGE_SIZE(image));
  std::vector<uint8_t> map(PNG_IMAGE_COLORMAP_SIZE(image));
  if (png_image_finish_read(&image, nullptr, indices.data(), 0, map.data()) == 0) {
    png_image_free(&image);
    return false;
  }
  int colourOf[256];
  for (uint32_t i = 0; i < 256; ++i)
    colourOf[i] =
        i < image.colormap_entries ? paletteIndex(map[3 * i], map[3 * i + 1], map[3 * i + 2]) : -1;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.colours.resize(indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) picture.colours[i] = colourOf[indices[i]];
  return true;
}

}  // namespace zvtest
