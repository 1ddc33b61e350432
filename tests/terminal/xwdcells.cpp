// Test helper for the real-xterm test: reads a window dump of xwd (TrueColor, 24 or 32 bits
// a pixel) of an 80 x 25 terminal and tells what a run of cells shows.
//   xwdcells dump.xwd x1 x2 y   (columns x1..x2 of row y, 1-based)
// prints "background RRGGBB other N": the most frequent colour of those cells and the
// number of their pixels in any other colour (the glyphs drawn on them).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace {

uint32_t bigEndian32(const std::vector<uint8_t>& data, size_t offset) {
  return uint32_t{data[offset]} << 24 | uint32_t{data[offset + 1]} << 16 |
         uint32_t{data[offset + 2]} << 8 | data[offset + 3];
}

int lowestBit(uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: xwdcells dump.xwd x1 x2 y\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 100) {
    std::fprintf(stderr, "%s: not a window dump\n", argv[1]);
    return 1;
  }
  // Header fields, 32-bit big-endian words in this order.
  enum {
    kHeaderSize,
    kVersion,
    kFormat,
    kDepth,
    kWidth,
    kHeight,
    kXOffset,
    kByteOrder,
    kUnit,
    kBitOrder,
    kPad,
    kBitsPerPixel,
    kBytesPerLine,
    kVisualClass,
    kRedMask,
    kGreenMask,
    kBlueMask,
    kBitsPerRgb,
    kColourmapEntries,
    kColourCount
  };
  auto field = [&](int index) { return bigEndian32(data, static_cast<size_t>(index) * 4); };
  uint32_t width = field(kWidth), height = field(kHeight), bitsPerPixel = field(kBitsPerPixel);
  uint32_t bytesPerLine = field(kBytesPerLine), byteOrder = field(kByteOrder);
  if (field(kVersion) != 7 || (bitsPerPixel != 32 && bitsPerPixel != 24)) {
    std::fprintf(stderr, "%s: only TrueColor dumps of 24 or 32 bits a pixel\n", argv[1]);
    return 1;
  }
  size_t imageStart = field(kHeaderSize) + size_t{field(kColourCount)} * 12;
  if (imageStart + size_t{bytesPerLine} * height > data.size()) {
    std::fprintf(stderr, "%s: cut short\n", argv[1]);
    return 1;
  }
  uint32_t masks[3] = {field(kRedMask), field(kGreenMask), field(kBlueMask)};
  auto pixel = [&](uint32_t x, uint32_t y) {
    size_t at = imageStart + size_t{y} * bytesPerLine + size_t{x} * (bitsPerPixel / 8);
    uint32_t v = 0;
    for (uint32_t b = 0; b < bitsPerPixel / 8; ++b) {
      uint32_t byte = data[at + b];
      v |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (bitsPerPixel / 8 - 1 - b));
    }
    uint32_t rgb = 0;
    for (uint32_t m : masks) rgb = rgb << 8 | ((v & m) >> lowestBit(m) & 0xFF);
    return rgb;
  };

  // 80 x 25 cells centred in the window (xterm's inner border on every side).
  uint32_t cellWidth = width / 80, cellHeight = height / 25;
  uint32_t left = (width - 80 * cellWidth) / 2, top = (height - 25 * cellHeight) / 2;
  int x1 = std::atoi(argv[2]), x2 = std::atoi(argv[3]), y = std::atoi(argv[4]);
  if (x1 < 1 || x2 > 80 || x2 < x1 || y < 1 || y > 25 || cellWidth == 0 || cellHeight == 0) {
    std::fprintf(stderr, "cells out of the screen\n");
    return 2;
  }
  std::map<uint32_t, long> counts;
  for (uint32_t py = top + (y - 1) * cellHeight; py < top + y * cellHeight; ++py)
    for (uint32_t px = left + (x1 - 1) * cellWidth; px < left + x2 * cellWidth; ++px)
      ++counts[pixel(px, py)];
  uint32_t background = 0;
  long most = -1, total = 0;
  for (const auto& [colour, n] : counts) {
    total += n;
    if (n > most) {
      most = n;
      background = colour;
    }
  }
  std::printf("background %06x other %ld\n", background, total - most);
  return 0;
}
