// The faces of the monospaced family (DejaVu Sans Mono from fonts-dejavu-core, found through
// fontconfig) as fonts of a PDF: each character drawn gets a one-byte code in a font of its
// face, and each font used is embedded with the glyphs of its codes only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdffile.h"

namespace plat {

// Regular, bold, oblique, bold oblique.
constexpr int kPdfFaceCount = 4;

// One font of the PDF: up to 256 codes of one face. The first font of a face gives the
// printable ASCII characters their own codes, so that the page text reads as plain text.
struct PdfFont {
  int face = 0;
  std::array<uint16_t, 256> glyph{};      // by code
  std::array<char32_t, 256> character{};  // by code, for text extraction
  std::bitset<256> used;
  int freeCodes = 0;  // codes given out beyond ASCII
};

// The fonts of one document.
struct PdfFonts {
  std::vector<PdfFont> fonts;                             // the resource name of font n is /Fn
  std::array<int, kPdfFaceCount> first{-1, -1, -1, -1};   // of each face, -1 while unused
  std::array<int, kPdfFaceCount> latest{-1, -1, -1, -1};  // the one giving out codes
  std::array<std::unordered_map<char32_t, uint16_t>, kPdfFaceCount> codes;  // font << 8 | code
};

struct PdfFontCode {
  int font = -1;
  unsigned char code = 0;
};

// True when every face of the family is installed; else false with a German message (CP437).
// The faces are found once and kept for the program's life.
bool findPdfFaces(std::string& message);
int pdfFaceOf(uint16_t attributes);
// The advance of a character, in thousandths of the font size, the same for every glyph.
int pdfAdvanceMilliEm(int face);
// The font and code that draw character in face; font -1 with a message when the face's file
// cannot be read. A character the face lacks is drawn as "?".
PdfFontCode pdfFontCode(PdfFonts& fonts, int face, char32_t character, std::string& message);
// Writes every font used and the resources object (number resources) that names them.
bool writePdfFonts(PdfFile& file, const PdfFonts& fonts, int resources, std::string& message);

}  // namespace plat
