// Draws a headless screen dump (NNN.txt: 25 lines of 80 UTF-8 characters, NNN.attr: 25
// lines of 80 two-digit hex attributes) as a PNG in the PC's colours, for the handbook.
//   screenpng NNN.txt NNN.attr out.png
// Box-drawing characters come from the monospaced font, whose glyphs fill the line height;
// block and shade characters are filled by hand so that they cover their cell exactly.
#include <cairo.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/terminal/pcpalette.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr double kFontSize = 16.0;

struct Cell {
  char32_t ch = U' ';
  uint8_t attr = 0x07;
};
using Screen = std::array<std::array<Cell, kColumns>, kRows>;

// The code points of one UTF-8 line.
std::vector<char32_t> decodeUtf8(const std::string& line) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < line.size();) {
    auto b = static_cast<unsigned char>(line[i]);
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < line.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

bool readScreen(const char* textPath, const char* attrPath, Screen& screen) {
  std::ifstream text(textPath), attr(attrPath);
  if (!text || !attr) return false;
  std::string line;
  for (int row = 0; row < kRows && std::getline(text, line); ++row) {
    std::vector<char32_t> cps = decodeUtf8(line);
    for (int col = 0; col < kColumns && col < static_cast<int>(cps.size()); ++col)
      screen[row][col].ch = cps[col];
  }
  for (int row = 0; row < kRows && std::getline(attr, line); ++row)
    for (int col = 0; col < kColumns && 2 * col + 1 < static_cast<int>(line.size()); ++col)
      screen[row][col].attr = static_cast<uint8_t>(std::stoi(line.substr(2 * col, 2), nullptr, 16));
  return true;
}

void setColour(cairo_t* cr, int index) {
  const plat::Rgb& c = plat::kPcPalette[static_cast<std::size_t>(index & 15)];
  cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

// Blocks and shades as rectangles of the cell (x, y, w, h); false for other characters.
bool fillBlock(cairo_t* cr, char32_t ch, double x, double y, double w, double h, int fg) {
  switch (ch) {
    case U'█': cairo_rectangle(cr, x, y, w, h); break;
    case U'▀': cairo_rectangle(cr, x, y, w, h / 2); break;
    case U'▄': cairo_rectangle(cr, x, y + h / 2, w, h / 2); break;
    case U'▌': cairo_rectangle(cr, x, y, w / 2, h); break;
    case U'▐': cairo_rectangle(cr, x + w / 2, y, w / 2, h); break;
    case U'░':
    case U'▒':
    case U'▓': {
      const plat::Rgb& c = plat::kPcPalette[static_cast<std::size_t>(fg & 15)];
      double alpha = ch == U'░' ? 0.25 : ch == U'▒' ? 0.5 : 0.75;
      cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, alpha);
      cairo_rectangle(cr, x, y, w, h);
      cairo_fill(cr);
      return true;
    }
    default: return false;
  }
  setColour(cr, fg);
  cairo_fill(cr);
  return true;
}

std::string utf8Of(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

int drawScreen(const Screen& screen, const char* outPath) {
  // The cell is measured on a scratch surface: the font's advance and its line height.
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* pc = cairo_create(probe);
  cairo_select_font_face(pc, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(pc, kFontSize);
  cairo_font_extents_t fe;
  cairo_text_extents_t te;
  cairo_font_extents(pc, &fe);
  cairo_text_extents(pc, "M", &te);
  cairo_destroy(pc);
  cairo_surface_destroy(probe);
  const double w = te.x_advance, h = fe.ascent + fe.descent;
  const int width = static_cast<int>(w * kColumns + 0.5),
            height = static_cast<int>(h * kRows + 0.5);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontSize);
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const Cell& cell = screen[row][col];
      double x = col * w, y = row * h;
      setColour(cr, (cell.attr >> 4) & 7);
      cairo_rectangle(cr, x, y, w + 0.5, h + 0.5);
      cairo_fill(cr);
      int fg = cell.attr & 15;
      if (cell.ch == U' ' || fillBlock(cr, cell.ch, x, y, w + 0.5, h + 0.5, fg)) continue;
      setColour(cr, fg);
      cairo_move_to(cr, x, y + fe.ascent);
      cairo_show_text(cr, utf8Of(cell.ch).c_str());
    }
  }
  cairo_status_t status = cairo_surface_write_to_png(surface, outPath);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "screenpng: %s: %s\n", outPath, cairo_status_to_string(status));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: screenpng NNN.txt NNN.attr out.png\n");
    return 2;
  }
  Screen screen{};
  if (!readScreen(argv[1], argv[2], screen)) {
    std::fprintf(stderr, "screenpng: cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  return drawScreen(screen, argv[3]);
}
