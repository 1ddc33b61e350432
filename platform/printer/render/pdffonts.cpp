#include "pdffonts.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pagemodel.h"
#include "truetypesubset.h"

namespace plat {
namespace {

constexpr const char* kFamily = "DejaVu Sans Mono";
constexpr const char* kMissingFamily = "Schrift fehlt: Paket fonts-dejavu-core";
// Codes beyond ASCII in the first font of a face, then every code in the further ones.
constexpr int kFirstFontFreeCodes = 128 + 32 + 1;

// A face of the family: its file as fontconfig names it, read and opened at its first use.
struct Face {
  std::string path;
  int index = 0;  // within a font collection
  bool opened = false;
  std::string bytes;
  FT_Face ft = nullptr;
  int advanceMilliEm = 600;
};

struct Faces {
  bool found = false;
  std::string failure;
  FT_Library library = nullptr;
  std::array<Face, kPdfFaceCount> face;
};

Faces& faces();

// At the program's end the faces and fontconfig's tables are given back, so that a leak
// checker sees only what the suite itself kept.
void releaseFaces() {
  Faces& f = faces();
  for (Face& face : f.face)
    if (face.ft != nullptr) FT_Done_Face(face.ft);
  if (f.library != nullptr) FT_Done_FreeType(f.library);
  f = Faces{};
  f.failure = "Schriften bereits freigegeben";
  FcFini();
}

// The file fontconfig picks for the family in that weight and slant; false when the family
// is not installed (fontconfig then offers another).
bool findFace(int index, Face& face) {
  FcPattern* wanted = FcPatternCreate();
  FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
  FcPatternAddInteger(wanted, FC_WEIGHT, (index & 1) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(wanted, FC_SLANT, (index & 2) ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, wanted, &result);
  FcPatternDestroy(wanted);
  if (match == nullptr) return false;
  FcChar8* family = nullptr;
  FcChar8* file = nullptr;
  bool right = FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
               std::strcmp(reinterpret_cast<const char*>(family), kFamily) == 0 &&
               FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (right) {
    face.path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &face.index) != FcResultMatch) face.index = 0;
  }
  FcPatternDestroy(match);
  return right;
}

Faces& faces() {
  static Faces f;
  if (f.found || !f.failure.empty()) return f;
  std::atexit(releaseFaces);
  bool all = true;
  for (int i = 0; i < kPdfFaceCount; ++i) all = findFace(i, f.face[i]) && all;
  if (all && FT_Init_FreeType(&f.library) == 0)
    f.found = true;
  else
    f.failure = kMissingFamily;
  return f;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && st.st_size > 0;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (ok && got < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      ok = n > 0;
      if (ok) got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

// The face's file read and opened; false with the message when it cannot be.
bool openFace(Face& face, std::string& message) {
  if (face.opened) return true;
  Faces& f = faces();
  bool ok = readWholeFile(face.path, face.bytes) &&
            FT_New_Memory_Face(f.library, reinterpret_cast<const FT_Byte*>(face.bytes.data()),
                               static_cast<FT_Long>(face.bytes.size()), face.index, &face.ft) == 0;
  FT_Fixed advance = 0;
  ok = ok && FT_IS_SFNT(face.ft) && face.ft->units_per_EM > 0 &&
       FT_Get_Advance(face.ft, FT_Get_Char_Index(face.ft, 'M'), FT_LOAD_NO_SCALE, &advance) == 0 &&
       advance > 0;
  if (!ok) {
    message = "Schrift nicht lesbar: " + face.path;
    return false;
  }
  face.advanceMilliEm = static_cast<int>(advance * 1000 / face.ft->units_per_EM);
  face.opened = true;
  return true;
}

uint16_t glyphOf(const Face& face, char32_t character) {
  FT_UInt glyph = FT_Get_Char_Index(face.ft, character);
  if (glyph == 0) glyph = FT_Get_Char_Index(face.ft, '?');
  return static_cast<uint16_t>(glyph);
}

int newFont(PdfFonts& fonts, int face) {
  fonts.fonts.emplace_back();
  fonts.fonts.back().face = face;
  int font = static_cast<int>(fonts.fonts.size() - 1);
  if (fonts.first[face] < 0) fonts.first[face] = font;
  fonts.latest[face] = font;
  return font;
}

// The n-th code given out beyond ASCII in a font: first the bytes above 127, then the
// control bytes, so that ASCII keeps its own.
unsigned char freeCode(bool firstFont, int n) {
  if (!firstFont) return static_cast<unsigned char>(n);
  if (n < 128) return static_cast<unsigned char>(128 + n);
  return static_cast<unsigned char>(n < 160 ? n - 128 : 127);
}

void setCode(PdfFont& font, unsigned char code, uint16_t glyph, char32_t character) {
  font.glyph[code] = glyph;
  font.character[code] = character;
  font.used.set(code);
}

void appendHex(std::string& out, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out.push_back(kHex[value >> shift & 15]);
}

// A CMap as a PDF reads it; body between the code space and the end.
std::string cmapProgram(std::string_view name, std::string_view systemInfo, int type,
                        std::string_view body) {
  std::string s = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo";
  s += systemInfo;
  s += " def\n/CMapName/";
  s += name;
  s += " def\n/CMapType ";
  appendNumber(s, type);
  s += " def\n1 begincodespacerange\n<00><FF>\nendcodespacerange\n";
  s += body;
  s += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
  return s;
}

constexpr std::string_view kIdentityInfo = "<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>";
constexpr std::string_view kByteCMapName = "ZV-Byte-Identity";

// The codes' characters, in UTF-16 as a text extractor reads them.
std::string toUnicodeProgram(const PdfFont& font) {
  std::string body;
  int count = 0;
  for (int code = 0; code < 256; ++code) count += font.used[code] ? 1 : 0;
  int written = 0;
  for (int code = 0; code < 256; ++code) {
    if (!font.used[code]) continue;
    if (written % 100 == 0) {
      appendNumber(body, std::min(100, count - written));
      body += " beginbfchar\n";
    }
    body += '<';
    appendHex(body, static_cast<unsigned>(code), 2);
    body += "><";
    char32_t c = font.character[code];
    if (c >= 0x10000) {
      appendHex(body, 0xD800 + ((c - 0x10000) >> 10), 4);
      appendHex(body, 0xDC00 + ((c - 0x10000) & 0x3FF), 4);
    } else {
      appendHex(body, c, 4);
    }
    body += ">\n";
    if (++written % 100 == 0 || written == count) body += "endbfchar\n";
  }
  return cmapProgram("Adobe-Identity-UCS", "<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>", 2,
                     body);
}

// Six capital letters before the face's name mark the embedded font as a subset.
std::string subsetName(const Face& face, int font) {
  std::string name = "ZV";
  for (int k = 3; k >= 0; --k) {
    int place = 1;
    for (int i = 0; i < k; ++i) place *= 26;
    name.push_back(static_cast<char>('A' + font / place % 26));
  }
  const char* postscript = FT_Get_Postscript_Name(face.ft);
  name += '+';
  name += postscript != nullptr ? postscript : "DejaVuSansMono";
  return name;
}

long toMilliEm(const Face& face, long units) { return units * 1000 / face.ft->units_per_EM; }

std::string descriptor(const Face& face, int faceIndex, std::string_view name, int fontFile) {
  FT_Face ft = face.ft;
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  long italicAngleMilli = post != nullptr ? post->italicAngle * 1000 / 65536 : 0;
  long capHeight = os2 != nullptr && os2->version >= 2 ? os2->sCapHeight : ft->ascender;
  // Fixed pitch, symbolic (its own glyph set), italic for the oblique faces.
  int flags = 1 + 4 + ((faceIndex & 2) ? 64 : 0);
  std::string d = "<</Type/FontDescriptor/FontName/";
  d += name;
  d += "/Flags ";
  appendNumber(d, flags);
  d += "/FontBBox[";
  for (long v : {ft->bbox.xMin, ft->bbox.yMin, ft->bbox.xMax, ft->bbox.yMax}) {
    appendNumber(d, toMilliEm(face, v));
    d += ' ';
  }
  d += "]/ItalicAngle ";
  appendMilli(d, italicAngleMilli);
  d += "/Ascent ";
  appendNumber(d, toMilliEm(face, ft->ascender));
  d += "/Descent ";
  appendNumber(d, toMilliEm(face, ft->descender));
  d += "/CapHeight ";
  appendNumber(d, toMilliEm(face, capHeight));
  d += "/StemV ";
  appendNumber(d, (faceIndex & 1) ? 120 : 80);
  d += "/FontFile2 ";
  appendNumber(d, fontFile);
  d += " 0 R>>";
  return d;
}

std::string reference(int object) {
  std::string r;
  appendNumber(r, object);
  r += " 0 R";
  return r;
}

bool writeFont(PdfFile& file, const PdfFont& font, int number, int encoding, std::string& message) {
  const Face& face = faces().face[font.face];
  std::vector<uint16_t> glyphs;
  std::string cidToGid(512, '\0');
  for (int code = 0; code < 256; ++code) {
    if (!font.used[code]) continue;
    glyphs.push_back(font.glyph[code]);
    cidToGid[2 * code] = static_cast<char>(font.glyph[code] >> 8);
    cidToGid[2 * code + 1] = static_cast<char>(font.glyph[code] & 0xFF);
  }
  std::string program = subsetTrueType(face.bytes, glyphs);
  if (program.empty()) {
    message = "Schrift unbrauchbar: " + face.path;
    return false;
  }
  int type0 = number, cidFont = reservePdfObject(file), fontDescriptor = reservePdfObject(file),
      fontFile = reservePdfObject(file), toUnicode = reservePdfObject(file),
      cidMap = reservePdfObject(file);
  std::string name = subsetName(face, number);
  std::string& out = *file.out;
  beginPdfObject(file, type0);
  out += "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding " + reference(encoding) +
         "/DescendantFonts[" + reference(cidFont) + "]/ToUnicode " + reference(toUnicode) + ">>";
  endPdfObject(file);
  beginPdfObject(file, cidFont);
  out += "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + name + "/CIDSystemInfo";
  out += kIdentityInfo;
  out += "/FontDescriptor " + reference(fontDescriptor) + "/DW ";
  // Every glyph advances by the face's cell, so a string's characters stay on the grid.
  appendNumber(out, face.advanceMilliEm);
  out += "/CIDToGIDMap " + reference(cidMap) + ">>";
  endPdfObject(file);
  beginPdfObject(file, fontDescriptor);
  out += descriptor(face, font.face, name, fontFile);
  endPdfObject(file);
  std::string length1 = "/Length1 ";
  appendNumber(length1, static_cast<long>(program.size()));
  bool ok = writePdfStream(file, fontFile, length1, program, true) &&
            writePdfStream(file, toUnicode, "", toUnicodeProgram(font), true) &&
            writePdfStream(file, cidMap, "", cidToGid, true);
  if (!ok) message = "PDF kann nicht erzeugt werden: zlib";
  return ok;
}

}  // namespace

bool findPdfFaces(std::string& message) {
  Faces& f = faces();
  if (!f.found) message = f.failure;
  return f.found;
}

int pdfFaceOf(uint16_t attributes) {
  return ((attributes & (kBold | kDoubleStrike)) ? 1 : 0) + ((attributes & kItalic) ? 2 : 0);
}

int pdfAdvanceMilliEm(int face) { return faces().face[face].advanceMilliEm; }

PdfFontCode pdfFontCode(PdfFonts& fonts, int face, char32_t character, std::string& message) {
  bool ascii = character >= 32 && character < 127;
  int first = fonts.first[face];
  if (ascii && first >= 0 && fonts.fonts[first].used[character])
    return {first, static_cast<unsigned char>(character)};
  Face& f = faces().face[face];
  if (!openFace(f, message)) return {};
  if (first < 0) first = newFont(fonts, face);
  if (ascii) {
    setCode(fonts.fonts[first], static_cast<unsigned char>(character), glyphOf(f, character),
            character);
    return {first, static_cast<unsigned char>(character)};
  }
  auto known = fonts.codes[face].find(character);
  if (known != fonts.codes[face].end())
    return {known->second >> 8, static_cast<unsigned char>(known->second & 0xFF)};
  int font = fonts.latest[face];
  bool firstFont = font == first;
  if (fonts.fonts[font].freeCodes >= (firstFont ? kFirstFontFreeCodes : 256)) {
    font = newFont(fonts, face);
    firstFont = false;
  }
  PdfFont& target = fonts.fonts[font];
  unsigned char code = freeCode(firstFont, target.freeCodes++);
  setCode(target, code, glyphOf(f, character), character);
  fonts.codes[face].emplace(character, static_cast<uint16_t>(font << 8 | code));
  return {font, code};
}

bool writePdfFonts(PdfFile& file, const PdfFonts& fonts, int resources, std::string& message) {
  std::vector<int> numbers;
  int encoding = 0;
  if (!fonts.fonts.empty()) {
    // One-byte codes, each the number of its glyph in the font's CIDToGIDMap.
    encoding = reservePdfObject(file);
    std::string entries = "/Type/CMap/CMapName/";
    entries += kByteCMapName;
    entries += "/CIDSystemInfo";
    entries += kIdentityInfo;
    if (!writePdfStream(file, encoding, entries,
                        cmapProgram(kByteCMapName, kIdentityInfo, 1,
                                    "1 begincidrange\n<00> <FF> 0\nendcidrange\n"),
                        false)) {
      message = "PDF kann nicht erzeugt werden: zlib";
      return false;
    }
  }
  for (const PdfFont& font : fonts.fonts) {
    numbers.push_back(reservePdfObject(file));
    if (!writeFont(file, font, numbers.back(), encoding, message)) return false;
  }
  std::string& out = *file.out;
  beginPdfObject(file, resources);
  out += "<</Font<<";
  for (std::size_t n = 0; n < numbers.size(); ++n) {
    out += "/F";
    appendNumber(out, static_cast<long>(n));
    out += ' ';
    out += reference(numbers[n]);
  }
  out += ">>/ProcSet[/PDF/Text]>>";
  endPdfObject(file);
  return true;
}

}  // namespace plat
