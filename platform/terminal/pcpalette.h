// The 16 colours of the PC's display adapter as RGB, and their nearest colours among the
// 240 fixed colours (6 x 6 x 6 cube and grey ramp) of a 256-colour terminal.
#pragma once

#include <array>
#include <cstdint>

namespace plat {

struct Rgb {
  uint8_t red, green, blue;
};

inline constexpr std::array<Rgb, 16> kPcPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// RGB of colour 16..255 of a 256-colour terminal as xterm defines them.
constexpr Rgb rgbOf256(int index) {
  constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    auto grey = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  int cube = index - 16;
  return {kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6]};
}

// The colour 16..255 nearest to c; the first 16 are left out because users retheme them.
constexpr int nearest256(Rgb c) {
  int best = 16;
  long bestDistance = -1;
  for (int i = 16; i < 256; ++i) {
    Rgb r = rgbOf256(i);
    long dr = long{r.red} - c.red, dg = long{r.green} - c.green, db = long{r.blue} - c.blue;
    long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

inline constexpr std::array<uint8_t, 16> k256OfPc = [] {
  std::array<uint8_t, 16> out{};
  for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(nearest256(kPcPalette[i]));
  return out;
}();

static_assert(k256OfPc[6] == 130, "brown #AA5500 is shown as #AF5F00");

}  // namespace plat
