#include "hershey.h"

#include <algorithm>
#include <cstdio>

namespace gfx {

namespace {

// Coordinates are letters from '!' to '~' around 'R'; anything else is damage.
bool coordinate(char letter, int8_t& value) {
  if (letter < '!' || letter > '~') return false;
  value = static_cast<int8_t>(letter - 'R');
  return true;
}

// Parses a decimal field that may have leading blanks; -1 when it holds no number.
int numberField(std::string_view field) {
  int value = -1;
  for (char ch : field) {
    if (ch == ' ' && value < 0) continue;
    if (ch < '0' || ch > '9') return -1;
    value = (value < 0 ? 0 : value * 10) + (ch - '0');
  }
  return value;
}

std::string lineMessage(int lineNumber, const char* what) {
  char text[120];
  std::snprintf(text, sizeof text, "Schriftdatei beschädigt in Zeile %d: %s", lineNumber, what);
  return text;
}

}  // namespace

bool parseHersheyFont(std::string_view text, HersheyFont& font, std::string& error) {
  font = HersheyFont{};
  std::size_t pos = 0;
  int lineNumber = 0;
  // The next line without its line end; false at the end of the text.
  auto nextLine = [&](std::string_view& line) {
    if (pos >= text.size()) return false;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    ++lineNumber;
    return true;
  };
  int glyphCount = 0;
  std::string_view line;
  while (glyphCount < kHersheyGlyphCount && nextLine(line)) {
    if (line.empty()) continue;
    if (line.size() < 10) {
      error = lineMessage(lineNumber, "zu kurz");
      return false;
    }
    int pairs = numberField(line.substr(5, 3));
    if (numberField(line.substr(0, 5)) < 0 || pairs < 1) {
      error = lineMessage(lineNumber, "keine Zeichennummer");
      return false;
    }
    // The pairs, joined across continuation lines.
    std::string data(line.substr(8));
    while (data.size() < static_cast<std::size_t>(pairs) * 2) {
      std::string_view more;
      if (!nextLine(more)) {
        error = lineMessage(lineNumber, "Zeichen unvollständig");
        return false;
      }
      data += more;
    }
    HersheyGlyph& g = font.glyphs[glyphCount];
    if (!coordinate(data[0], g.left) || !coordinate(data[1], g.right)) {
      error = lineMessage(lineNumber, "ungültiger Rand");
      return false;
    }
    if (font.pointCount + pairs > kHersheyMaxPoints) {
      error = lineMessage(lineNumber, "zu viele Punkte");
      return false;
    }
    g.firstPoint = static_cast<uint16_t>(font.pointCount);
    for (int k = 1; k < pairs; ++k) {
      char a = data[2 * k], b = data[2 * k + 1];
      HersheyPoint p;
      if (a == ' ' && b == 'R') {
        p.x = kPenUp;
      } else if (!coordinate(a, p.x) || !coordinate(b, p.y)) {
        error = lineMessage(lineNumber, "ungültige Koordinate");
        return false;
      }
      font.points[font.pointCount++] = p;
    }
    g.pointCount = static_cast<uint16_t>(font.pointCount - g.firstPoint);
    measureInk(g, font);
    ++glyphCount;
  }
  if (glyphCount < kHersheyGlyphCount) {
    error = "Schriftdatei unvollständig: " + std::to_string(glyphCount) + " von 95 Zeichen";
    return false;
  }
  return true;
}

bool readHersheyFont(const std::string& path, HersheyFont& font, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "Schriftdatei fehlt: " + path;
    return false;
  }
  std::string text;
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  bool readFailed = std::ferror(file) != 0;
  std::fclose(file);
  if (readFailed) {
    error = "Schriftdatei nicht lesbar: " + path;
    return false;
  }
  if (!parseHersheyFont(text, font, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

void measureInk(HersheyGlyph& g, const HersheyFont& font) {
  g.hasInk = false;
  for (int k = 0; k < g.pointCount; ++k) {
    HersheyPoint p = font.points[g.firstPoint + k];
    if (p.x == kPenUp) continue;
    if (!g.hasInk) {
      g.inkLeft = g.inkRight = p.x;
      g.inkTop = g.inkBottom = p.y;
      g.hasInk = true;
    }
    g.inkLeft = std::min(g.inkLeft, p.x);
    g.inkRight = std::max(g.inkRight, p.x);
    g.inkTop = std::min(g.inkTop, p.y);
    g.inkBottom = std::max(g.inkBottom, p.y);
  }
}

const HersheyGlyph* hersheyGlyph(const HersheyFont& font, int ch) {
  if (ch < kHersheyFirstChar || ch >= kHersheyFirstChar + kHersheyGlyphCount) return nullptr;
  return &font.glyphs[ch - kHersheyFirstChar];
}

}  // namespace gfx
