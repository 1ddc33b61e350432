#include "cp437.h"

namespace plat {

const std::array<char32_t, 256> kCp437ToUnicode = detail::cp437Table();

namespace {
// Reverse lookup, built once: code points below 0x2600 cover the whole table.
struct ReverseTable {
  std::array<int16_t, 0x2600> byCodePoint{};
  ReverseTable() {
    byCodePoint.fill(-1);
    for (int c = 255; c >= 1; --c)
      if (kCp437ToUnicode[c] < 0x2600) byCodePoint[kCp437ToUnicode[c]] = static_cast<int16_t>(c);
    for (int c = 0x20; c < 0x7F; ++c) byCodePoint[c] = static_cast<int16_t>(c);
    byCodePoint[0] = 0;
  }
};
const ReverseTable& reverseTable() {
  static const ReverseTable table;
  return table;
}
}  // namespace

int unicodeToCp437(char32_t cp) {
  if (cp < 0x20) return static_cast<int>(cp);  // control characters stay themselves
  if (cp == 0x7F) return 0x7F;
  if (cp >= 0x2600 && cp < 0x2670) {
    for (int c = 1; c < 32; ++c)
      if (kCp437ToUnicode[c] == cp) return c;
    return -1;
  }
  if (cp >= 0x2600) return -1;
  return reverseTable().byCodePoint[cp];
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (unsigned char c : cp437) appendUtf8(out, kCp437ToUnicode[c]);
  return out;
}

std::string utf8ToCp437(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    Utf8Sequence sequence = decodeUtf8(utf8.substr(i));
    if (sequence.status == Utf8Sequence::CutOff) break;  // nothing whole follows
    i += sequence.length;
    if (sequence.status == Utf8Sequence::Invalid) continue;
    int c = unicodeToCp437(sequence.codePoint);
    if (c >= 0) out += static_cast<char>(c);
  }
  return out;
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    Utf8Sequence sequence = decodeUtf8(text.substr(i));
    if (sequence.status != Utf8Sequence::Whole) return false;
    i += sequence.length;
  }
  return true;
}

std::string withoutControlBytes(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    auto b = static_cast<unsigned char>(c);
    if (b == 0) continue;
    out += b < 32 ? ' ' : c;
  }
  return out;
}

std::string htmlText(std::string_view cp437) {
  std::string out;
  for (char c : cp437ToUtf8(withoutControlBytes(cp437))) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace plat
