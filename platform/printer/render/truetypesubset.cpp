#include "truetypesubset.h"

#include <array>
#include <cstring>

namespace plat {
namespace {

constexpr uint32_t tagOf(const char* name) {
  return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 8 |
         static_cast<unsigned char>(name[3]);
}

uint16_t read16(std::string_view s, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) << 8 |
                               static_cast<unsigned char>(s[at + 1]));
}

uint32_t read32(std::string_view s, std::size_t at) {
  return static_cast<uint32_t>(read16(s, at)) << 16 | read16(s, at + 2);
}

void put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v >> 8 & 0xFF));
  s.push_back(static_cast<char>(v & 0xFF));
}

void put32(std::string& s, uint32_t v) {
  put16(s, v >> 16);
  put16(s, v & 0xFFFF);
}

void set32(std::string& s, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i) & 0xFF);
}

// The sum of a table's big-endian words, zero-padded to a whole word.
uint32_t checksum(std::string_view data) {
  uint32_t sum = 0;
  for (std::size_t at = 0; at < data.size(); at += 4) {
    uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i)
      word = word << 8 | (at + i < data.size() ? static_cast<unsigned char>(data[at + i]) : 0);
    sum += word;
  }
  return sum;
}

// The tables written, in the order of their tags (the directory is searched by tag).
constexpr std::array<const char*, 9> kTables = {"cvt ", "fpgm", "glyf", "head", "hhea",
                                                "hmtx", "loca", "maxp", "prep"};
constexpr bool kRequired[9] = {false, false, true, true, true, true, true, true, false};

struct Font {
  std::string_view file;
  std::array<std::string_view, 9> table;
};

bool readDirectory(std::string_view file, Font& font) {
  font.file = file;
  if (file.size() < 12) return false;
  uint32_t version = read32(file, 0);
  if (version != 0x00010000 && version != tagOf("true")) return false;
  unsigned tables = read16(file, 4);
  if (file.size() < 12 + 16 * static_cast<std::size_t>(tables)) return false;
  for (unsigned i = 0; i < tables; ++i) {
    std::size_t record = 12 + 16 * i;
    uint32_t tag = read32(file, record), offset = read32(file, record + 8),
             length = read32(file, record + 12);
    if (offset > file.size() || length > file.size() - offset) return false;
    for (std::size_t k = 0; k < kTables.size(); ++k)
      if (tag == tagOf(kTables[k])) font.table[k] = file.substr(offset, length);
  }
  for (std::size_t k = 0; k < kTables.size(); ++k)
    if (kRequired[k] && font.table[k].empty()) return false;
  return font.table[3].size() >= 54 && font.table[7].size() >= 6;
}

}  // namespace

std::string subsetTrueType(std::string_view file, const std::vector<uint16_t>& glyphs) {
  Font font;
  if (!readDirectory(file, font)) return {};
  std::string_view glyf = font.table[2], head = font.table[3], loca = font.table[6];
  unsigned glyphCount = read16(font.table[7], 4);
  bool longOffsets = read16(head, 50) != 0;
  if (loca.size() < (glyphCount + 1) * (longOffsets ? 4u : 2u)) return {};
  auto offsetOf = [&](unsigned glyph) -> std::size_t {
    return longOffsets ? read32(loca, 4 * glyph) : 2u * read16(loca, 2 * glyph);
  };
  auto outline = [&](unsigned glyph) -> std::string_view {
    std::size_t start = offsetOf(glyph), end = offsetOf(glyph + 1);
    if (start >= end || end > glyf.size()) return {};
    return glyf.substr(start, end - start);
  };

  // The glyphs asked for, glyph 0 (drawn for a missing glyph) and every component of a
  // composite glyph, to any depth.
  std::vector<bool> kept(glyphCount, false);
  std::vector<uint16_t> pending(glyphs);
  pending.push_back(0);
  while (!pending.empty()) {
    uint16_t glyph = pending.back();
    pending.pop_back();
    if (glyph >= glyphCount || kept[glyph]) continue;
    kept[glyph] = true;
    std::string_view data = outline(glyph);
    if (data.size() < 10 || static_cast<int16_t>(read16(data, 0)) >= 0) continue;
    constexpr uint16_t kWords = 0x0001, kScale = 0x0008, kMore = 0x0020, kXyScale = 0x0040,
                       kTwoByTwo = 0x0080;
    std::size_t at = 10;
    uint16_t flags = kMore;
    while ((flags & kMore) && at + 4 <= data.size()) {
      flags = read16(data, at);
      pending.push_back(read16(data, at + 2));
      at += 4 + ((flags & kWords) ? 4 : 2) +
            ((flags & kTwoByTwo)  ? 8
             : (flags & kXyScale) ? 4
             : (flags & kScale)   ? 2
                                  : 0);
    }
  }

  // glyf with the kept outlines only, each padded to a whole word; loca in long offsets.
  std::string newGlyf, newLoca;
  newLoca.reserve(4 * (glyphCount + 1));
  for (unsigned glyph = 0; glyph < glyphCount; ++glyph) {
    put32(newLoca, static_cast<uint32_t>(newGlyf.size()));
    if (!kept[glyph]) continue;
    newGlyf += outline(glyph);
    newGlyf.append((4 - newGlyf.size() % 4) % 4, '\0');
  }
  put32(newLoca, static_cast<uint32_t>(newGlyf.size()));
  std::string newHead(head);
  newHead[50] = 0;
  newHead[51] = 1;
  set32(newHead, 8, 0);  // checkSumAdjustment, set once the file is whole

  std::array<std::string_view, 9> out = font.table;
  out[2] = newGlyf;
  out[3] = newHead;
  out[6] = newLoca;
  unsigned tables = 0;
  for (std::string_view t : out) tables += t.empty() ? 0 : 1;
  unsigned power = 1, exponent = 0;
  while (power * 2 <= tables) {
    power *= 2;
    ++exponent;
  }
  std::string sfnt;
  put32(sfnt, 0x00010000);
  put16(sfnt, tables);
  put16(sfnt, power * 16);
  put16(sfnt, exponent);
  put16(sfnt, tables * 16 - power * 16);
  std::size_t offset = 12 + 16 * tables, headOffset = 0;
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (out[k].empty()) continue;
    put32(sfnt, tagOf(kTables[k]));
    put32(sfnt, checksum(out[k]));
    put32(sfnt, static_cast<uint32_t>(offset));
    put32(sfnt, static_cast<uint32_t>(out[k].size()));
    if (k == 3) headOffset = offset;
    offset += (out[k].size() + 3) / 4 * 4;
  }
  for (std::string_view t : out) {
    sfnt += t;
    sfnt.append((4 - sfnt.size() % 4) % 4, '\0');
  }
  set32(sfnt, headOffset + 8, 0xB1B0AFBAu - checksum(sfnt));
  return sfnt;
}

}  // namespace plat
