#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "drawstate.h"

namespace gfx {

namespace {

constexpr Rgb kPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// 8 x 8 cells; bit 7 is the left column, row 0 the top row.
constexpr uint8_t kPatterns[kPatternCount][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // empty
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // solid
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // horizontal lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // light slashes
    {0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1, 0x83},  // thick slashes
    {0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x83, 0xC1},  // thick backslashes
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // light backslashes
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // cross-hatch
    {0xF0, 0x00, 0x0F, 0x00, 0xF0, 0x00, 0x0F, 0x00},  // interleaving lines
    {0x80, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00},  // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // close dots
};

// Pixels of a dotted line: two on, two off along the line.
constexpr uint16_t kDottedMask = 0x3333;
// Larger circles and ellipses than this are not drawn (they could only come from damaged
// data, and would take seconds).
constexpr int kMaxRadiusPx = 4096;

// Fills one row of a filled shape in the fill style.
void fillSpan(Canvas& c, int y, int x1, int x2) {
  if (y < 0 || y >= kScreenHeight) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, kScreenWidth - 1);
  uint8_t bits = patternRow(c.state.fillPattern, y & 7);
  auto colour = static_cast<uint8_t>(c.state.fillColour & 15);
  for (int x = x1; x <= x2; ++x)
    c.pixels[y][x] = (bits & (0x80 >> (x & 7))) != 0 ? colour : uint8_t{0};
}

// Cuts the segment to the screen (with a margin for thick lines); false when nothing of it
// is left. skippedSteps: how many pixel steps of the whole segment lie before the cut start,
// so that a dotted line keeps its rhythm.
bool clipToScreen(int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2, int64_t& skippedSteps) {
  auto onScreen = [](int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight;
  };
  skippedSteps = 0;
  if (onScreen(x1, y1) && onScreen(x2, y2)) return true;
  constexpr double kLow = -2, kHighX = kScreenWidth + 1, kHighY = kScreenHeight + 1;
  double dx = static_cast<double>(x2 - x1), dy = static_cast<double>(y2 - y1);
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {static_cast<double>(x1) - kLow, kHighX - static_cast<double>(x1),
                       static_cast<double>(y1) - kLow, kHighY - static_cast<double>(y1)};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  int64_t ox1 = x1, oy1 = y1;
  auto at = [](int64_t from, double d, double t) {
    return from + static_cast<int64_t>(std::llround(d * t));
  };
  x2 = at(ox1, dx, t1);
  y2 = at(oy1, dy, t1);
  x1 = at(ox1, dx, t0);
  y1 = at(oy1, dy, t0);
  skippedSteps = std::max(std::abs(x1 - ox1), std::abs(y1 - oy1));
  return true;
}

// A line in the current colour and style; 3 pixels thick across its main direction.
void styledLine(Canvas& c, int fromX, int fromY, int toX, int toY) {
  const DrawState& s = c.state;
  int64_t cx1 = fromX, cy1 = fromY, cx2 = toX, cy2 = toY, skipped = 0;
  if (!clipToScreen(cx1, cy1, cx2, cy2, skipped)) return;
  auto x1 = static_cast<int>(cx1), y1 = static_cast<int>(cy1);
  auto x2 = static_cast<int>(cx2), y2 = static_cast<int>(cy2);
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  bool steep = -dy > dx;
  auto step = static_cast<int>(skipped & 15);
  for (;;) {
    bool on = s.lineStyle == LineStyle::Solid || (kDottedMask >> (step & 15) & 1) != 0;
    if (on) {
      plot(c, x1, y1, s.colour);
      if (s.thicknessPx == 3) {
        if (steep) {
          plot(c, x1 - 1, y1, s.colour);
          plot(c, x1 + 1, y1, s.colour);
        } else {
          plot(c, x1, y1 - 1, s.colour);
          plot(c, x1, y1 + 1, s.colour);
        }
      }
    }
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
    ++step;
  }
}

// A filled rectangle in the fill style, cut to the screen.
void fillRect(Canvas& c, int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  top = std::max(top, 0);
  bottom = std::min(bottom, kScreenHeight - 1);
  for (int y = top; y <= bottom; ++y) fillSpan(c, y, left, right);
}

// Half widths of the rows 0 ... ry of an ellipse, from its centre outwards. Where the
// curve is flat the rows come from stepping along x, where it is steep from stepping along
// y, each point the nearest pixel to the curve: equal radii give the circle's pixels, and
// swapped radii the same shape turned.
void ellipseRows(int rx, int ry, int* half) {
  std::fill(half, half + ry + 1, rx == 0 || ry == 0 ? rx : -1);
  if (rx == 0 || ry == 0) return;
  auto nearest = [](int radius, int along, int alongRadius) {
    double t =
        1.0 - static_cast<double>(along) * along / (static_cast<double>(alongRadius) * alongRadius);
    return static_cast<int>(std::floor(radius * std::sqrt(std::max(t, 0.0)) + 0.5));
  };
  auto rx2 = static_cast<int64_t>(rx) * rx, ry2 = static_cast<int64_t>(ry) * ry;
  for (int px = 0;; ++px) {
    int py = nearest(ry, px, rx);
    if (ry2 * px > rx2 * py) break;
    half[py] = std::max(half[py], px);
  }
  for (int py = 0;; ++py) {
    int px = nearest(rx, py, ry);
    if (rx2 * py > ry2 * px) break;
    half[py] = std::max(half[py], px);
  }
  // Rows where the two steppings meet and neither set a point.
  for (int py = 0; py <= ry; ++py)
    if (half[py] < 0) half[py] = nearest(rx, py, ry);
}

}  // namespace

Canvas& canvas() {
  static Canvas c;
  return c;
}

void resetCanvas() {
  Canvas& c = canvas();
  c.state = DrawState{};
  std::fill(&c.pixels[0][0], &c.pixels[0][0] + kScreenWidth * kScreenHeight, uint8_t{0});
  ++c.changeCount;
}

Rgb paletteColour(int colour) { return kPalette[colour & 15]; }

uint8_t patternRow(int pattern, int row) {
  if (pattern < 0 || pattern >= kPatternCount) pattern = kSolidFill;
  return kPatterns[pattern][row & 7];
}

int maxX() { return kScreenWidth - 1; }
int maxY() { return kScreenHeight - 1; }

void setColour(int colour) { canvas().state.colour = colour & 15; }
int currentColour() { return canvas().state.colour; }

void setFillStyle(int pattern, int colour) {
  DrawState& s = canvas().state;
  s.fillPattern = pattern >= 0 && pattern < kPatternCount ? pattern : kSolidFill;
  s.fillColour = colour & 15;
}

void setLineStyle(LineStyle style, int thicknessPx) {
  DrawState& s = canvas().state;
  s.lineStyle = style;
  s.thicknessPx = thicknessPx == 3 ? 3 : 1;
}

void setTextStyle(Font font, Direction direction, int sizeFactor) {
  DrawState& s = canvas().state;
  s.font = font;
  s.direction = direction;
  s.sizeFactor = std::clamp(sizeFactor, 1, 10);
}

void setTextJustify(HorizontalJustify horizontal, VerticalJustify vertical) {
  DrawState& s = canvas().state;
  s.horizontal = horizontal;
  s.vertical = vertical;
}

void clearGraphics() {
  Canvas& c = canvas();
  std::fill(&c.pixels[0][0], &c.pixels[0][0] + kScreenWidth * kScreenHeight, uint8_t{0});
  ++c.changeCount;
  noteDrawn();
}

void putPixel(int x, int y, int colour) {
  Canvas& c = canvas();
  plot(c, x, y, colour);
  ++c.changeCount;
  noteDrawn();
}

int getPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
  return canvas().pixels[y][x];
}

const uint8_t* framebuffer() { return &canvas().pixels[0][0]; }

void plainLine(Canvas& c, int x1, int y1, int x2, int y2, int colour) {
  DrawState saved = c.state;
  c.state.colour = colour;
  c.state.lineStyle = LineStyle::Solid;
  c.state.thicknessPx = 1;
  styledLine(c, x1, y1, x2, y2);
  c.state = saved;
}

void line(int x1, int y1, int x2, int y2) {
  Canvas& c = canvas();
  styledLine(c, x1, y1, x2, y2);
  ++c.changeCount;
  noteDrawn();
}

void rectangle(int left, int top, int right, int bottom) {
  Canvas& c = canvas();
  styledLine(c, left, top, right, top);
  styledLine(c, right, top, right, bottom);
  styledLine(c, right, bottom, left, bottom);
  styledLine(c, left, bottom, left, top);
  ++c.changeCount;
  noteDrawn();
}

void bar(int left, int top, int right, int bottom) {
  Canvas& c = canvas();
  fillRect(c, left, top, right, bottom);
  ++c.changeCount;
  noteDrawn();
}

void bar3d(int left, int top, int right, int bottom, int depthPx, bool topFace) {
  Canvas& c = canvas();
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  fillRect(c, left, top, right, bottom);
  styledLine(c, left, top, right, top);
  styledLine(c, right, top, right, bottom);
  styledLine(c, right, bottom, left, bottom);
  styledLine(c, left, bottom, left, top);
  if (depthPx > 0) {
    // The depth runs up and to the right at three quarters of its width.
    int dx = depthPx, dy = depthPx * 3 / 4;
    styledLine(c, right, bottom, right + dx, bottom - dy);
    styledLine(c, right + dx, bottom - dy, right + dx, top - dy);
    if (topFace) {
      styledLine(c, right, top, right + dx, top - dy);
      styledLine(c, left, top, left + dx, top - dy);
      styledLine(c, left + dx, top - dy, right + dx, top - dy);
    }
  }
  ++c.changeCount;
  noteDrawn();
}

void circle(int x, int y, int radiusPx) {
  Canvas& c = canvas();
  int colour = c.state.colour;
  if (radiusPx > kMaxRadiusPx) return;
  int first = c.state.thicknessPx == 3 ? radiusPx - 1 : radiusPx;
  int last = c.state.thicknessPx == 3 ? radiusPx + 1 : radiusPx;
  for (int r = std::max(first, 0); r <= last; ++r) {
    // Midpoint circle: the eight octants of each step.
    int px = r, py = 0, err = 1 - r;
    while (px >= py) {
      const int pts[8][2] = {{px, py},   {py, px},   {-py, px}, {-px, py},
                             {-px, -py}, {-py, -px}, {py, -px}, {px, -py}};
      for (const auto& p : pts) plot(c, x + p[0], y + p[1], colour);
      ++py;
      if (err < 0) {
        err += 2 * py + 1;
      } else {
        --px;
        err += 2 * (py - px) + 1;
      }
    }
  }
  ++c.changeCount;
  noteDrawn();
}

void fillEllipse(int x, int y, int xRadiusPx, int yRadiusPx) {
  Canvas& c = canvas();
  int rx = std::max(xRadiusPx, 0), ry = std::max(yRadiusPx, 0);
  if (rx > kMaxRadiusPx || ry > kMaxRadiusPx) return;
  static int half[kMaxRadiusPx + 2];
  ellipseRows(rx, ry, half);
  half[ry + 1] = -1;
  int firstRow = std::max(-ry, -y), lastRow = std::min(ry, kScreenHeight - 1 - y);
  for (int dy = firstRow; dy <= lastRow; ++dy) {
    int own = half[std::abs(dy)];
    fillSpan(c, y + dy, x - own, x + own);
  }
  // Outline: each row's ends, and what of the row the next row outwards does not reach.
  int colour = c.state.colour;
  for (int dy = firstRow; dy <= lastRow; ++dy) {
    int own = half[std::abs(dy)], outer = half[std::abs(dy) + 1];
    for (int dx = std::min(outer + 1, own); dx <= own; ++dx) {
      plot(c, x - dx, y + dy, colour);
      plot(c, x + dx, y + dy, colour);
    }
  }
  ++c.changeCount;
  noteDrawn();
}

}  // namespace gfx
