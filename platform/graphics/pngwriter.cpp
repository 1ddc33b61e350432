#include "pngwriter.h"

#include <png.h>
#include <zlib.h>

#include <string>

#include "graphics.h"
#include "platform/files/filereplace.h"

namespace gfx {

namespace {

// libpng reports errors through longjmp; a flag and the jump buffer's return keep our
// side free of exceptions.
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

void appendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}
void flushNothing(png_structp) {}

}  // namespace

bool encodePng(const uint8_t* pixels, std::string& pngBytes) {
  pngBytes.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // Packed rows of two pixels per byte, prepared before the jump point.
  static uint8_t packed[kScreenHeight][kScreenWidth / 2];
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; x += 2)
      packed[y][x / 2] = static_cast<uint8_t>((pixels[y * kScreenWidth + x] & 15) << 4 |
                                              (pixels[y * kScreenWidth + x + 1] & 15));
  volatile bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &pngBytes, appendToString, flushNothing);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
      Rgb c = paletteColour(i);
      palette[i] = {c.r, c.g, c.b};
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (auto& row : packed) png_write_row(png, row);
    png_write_end(png, info);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return ok;
}

bool writePng(const std::string& path, const uint8_t* pixels, plat::ReplaceSync sync) {
  std::string bytes;
  return encodePng(pixels, bytes) && plat::replaceFile(path, bytes, sync) == 0;
}

}  // namespace gfx
