// Code page 437 <-> Unicode, and a compile-time UTF-8 -> CP437 literal.
//
// Inside the suite every text is a byte string in CP437, exactly as the files hold it.
// Literals are written in UTF-8 and turned into CP437 at compile time:
//     std::string_view title = "Hauptmenü"_cp;
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Unicode code point of every CP437 byte, including the glyphs of 1..31 and 127.
extern const std::array<char32_t, 256> kCp437ToUnicode;

// CP437 byte of a code point, or -1 when it has none.
int unicodeToCp437(char32_t cp);

// Whole-text conversions used where the terminal, a script file or a window is reached.
std::string cp437ToUtf8(std::string_view cp437);
void appendUtf8(std::string& out, char32_t cp);
// Characters without a CP437 form are dropped.
std::string utf8ToCp437(std::string_view utf8);
// A text for files other programs read (web page, spreadsheet): NUL dropped, the control
// bytes 1..31 as blanks instead of their screen glyphs.
std::string withoutControlBytes(std::string_view cp437);
// A text of the suite as HTML text in UTF-8, for the live pages: control bytes dropped as by
// withoutControlBytes, & < > " ' escaped.
std::string htmlText(std::string_view cp437);

// The UTF-8 sequence at the start of a text.
struct Utf8Sequence {
  enum Status { Whole, Invalid, CutOff } status;
  char32_t codePoint;  // of a whole sequence
  std::size_t length;  // bytes it takes; 1 for a byte that begins no valid sequence
};

// Pre: text is not empty.
constexpr Utf8Sequence decodeUtf8(std::string_view text) {
  auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {Utf8Sequence::Whole, b0, 1};
  char32_t cp = 0;
  std::size_t extra = 0;
  if ((b0 & 0xE0) == 0xC0) {
    cp = b0 & 0x1F;
    extra = 1;
  } else if ((b0 & 0xF0) == 0xE0) {
    cp = b0 & 0x0F;
    extra = 2;
  } else if ((b0 & 0xF8) == 0xF0) {
    cp = b0 & 0x07;
    extra = 3;
  } else {
    return {Utf8Sequence::Invalid, 0, 1};  // a stray continuation byte or no lead byte
  }
  if (extra >= text.size()) return {Utf8Sequence::CutOff, 0, text.size()};
  for (std::size_t k = 1; k <= extra; ++k) {
    auto b = static_cast<unsigned char>(text[k]);
    if ((b & 0xC0) != 0x80) return {Utf8Sequence::Invalid, 0, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {Utf8Sequence::Whole, cp, extra + 1};
}

// True when the text is whole UTF-8 sequences only.
bool isValidUtf8(std::string_view text);

namespace detail {

// The table again, usable in constant evaluation.
consteval std::array<char32_t, 256> cp437Table() {
  constexpr char32_t low[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t high[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
      0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
      0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
      0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
      0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
      0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
      0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
      0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
      0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
      0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
      0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  std::array<char32_t, 256> t{};
  for (int i = 0; i < 32; ++i) t[i] = low[i];
  for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
  t[127] = 0x2302;
  for (int i = 0; i < 128; ++i) t[128 + i] = high[i];
  return t;
}

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
};

template <std::size_t N>
struct Cp437Literal {
  char bytes[N]{};
  std::size_t length = 0;
};

template <std::size_t N>
consteval Cp437Literal<N> convertLiteral(const Utf8Literal<N>& in) {
  constexpr auto table = cp437Table();
  Cp437Literal<N> out{};
  std::size_t i = 0;
  while (i + 1 < N && in.bytes[i] != 0) {
    Utf8Sequence sequence = decodeUtf8(std::string_view(in.bytes + i, N - 1 - i));
    if (sequence.status != Utf8Sequence::Whole) throw "invalid UTF-8 in a literal";
    char32_t cp = sequence.codePoint;
    i += sequence.length;
    int found = -1;
    if (cp < 0x80 && cp != 0x7F) {
      found = static_cast<int>(cp);
    } else {
      for (int c = 1; c < 256; ++c)
        if (table[c] == cp) {
          found = c;
          break;
        }
    }
    if (found < 0) throw "character without a CP437 form in a literal";
    out.bytes[out.length++] = static_cast<char>(found);
  }
  return out;
}

template <Utf8Literal S>
struct Cp437Storage {
  static constexpr Cp437Literal value = convertLiteral(S);
};

}  // namespace detail

// "Hauptmenü"_cp: the CP437 bytes of a UTF-8 literal, converted at compile time.
template <detail::Utf8Literal S>
constexpr std::string_view operator""_cp() {
  return {detail::Cp437Storage<S>::value.bytes, detail::Cp437Storage<S>::value.length};
}

}  // namespace plat

using plat::operator""_cp;
