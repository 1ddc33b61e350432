#include "pdfwriter.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/cp437.h"
#include "platform/files/filereplace.h"
#include "streamlayout.h"

namespace plat {
namespace {

constexpr const char* kFamily = "DejaVu Sans Mono";
constexpr double kFontSizePt = 10.0;
constexpr double kSmallFontSizePt = kFontSizePt * 2 / 3;  // sub- and superscript
constexpr double kPtPerUnitX = 72.0 / kUnitsPerInchX;
constexpr double kPtPerUnitY = 72.0 / kUnitsPerInchY;
// Baselines below the top of a line, as the print head puts capitals in its upper 7 dots.
constexpr double kBaselinePt = 7.5;
constexpr double kSuperscriptBaselinePt = 5.0;
constexpr double kSubscriptBaselinePt = 9.5;
constexpr double kUnderlineBelowBaselinePt = 1.4;
constexpr double kUnderlineThicknessPt = 0.7;
// Code points up to the CP437 symbols (box drawing, blocks, card suits) have their glyph
// index in a flat table; the rest in a map.
constexpr char32_t kTableCodePoints = 0x2700;
constexpr uint32_t kUnknownGlyph = UINT32_MAX;

// One face of the family: regular, bold, oblique, bold oblique.
struct Face {
  cairo_font_face_t* cairoFace = nullptr;
  cairo_scaled_font_t* probe = nullptr;  // at 1 pt: glyph indices and the advance
  double advanceEm = 0.6;
  std::vector<uint32_t> table;
  std::unordered_map<char32_t, uint32_t> others;
};

struct Faces {
  bool loaded = false;
  std::string failure;
  std::array<Face, 4> face;
};

Faces& faces();

// At the program's end the faces, cairo's font caches and fontconfig's tables are given
// back, so that a leak checker sees only what the suite itself kept.
void releaseFaces() {
  Faces& f = faces();
  for (Face& face : f.face) {
    if (face.probe != nullptr) cairo_scaled_font_destroy(face.probe);
    if (face.cairoFace != nullptr) cairo_font_face_destroy(face.cairoFace);
  }
  f = Faces{};
  f.failure = "Schriften bereits freigegeben";
  cairo_debug_reset_static_data();
  FcFini();
}

int faceIndex(uint16_t attributes) {
  return ((attributes & (kBold | kDoubleStrike)) ? 1 : 0) + ((attributes & kItalic) ? 2 : 0);
}

uint32_t lookUpGlyph(Face& face, char32_t character) {
  FT_Face ft = cairo_ft_scaled_font_lock_face(face.probe);
  if (ft == nullptr) return 0;
  FT_UInt glyph = FT_Get_Char_Index(ft, character);
  if (glyph == 0) glyph = FT_Get_Char_Index(ft, '?');
  cairo_ft_scaled_font_unlock_face(face.probe);
  return glyph;
}

uint32_t glyphOf(Face& face, char32_t character) {
  if (character < kTableCodePoints) {
    uint32_t& known = face.table[character];
    if (known == kUnknownGlyph) known = lookUpGlyph(face, character);
    return known;
  }
  auto found = face.others.find(character);
  if (found != face.others.end()) return found->second;
  return face.others.emplace(character, lookUpGlyph(face, character)).first->second;
}

// The face fontconfig picks for the family in that weight and slant; false when the family
// is not installed (fontconfig then offers another).
bool loadFace(int index, Face& face) {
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
  bool right = FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
               std::strcmp(reinterpret_cast<const char*>(family), kFamily) == 0;
  if (right) face.cairoFace = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  if (face.cairoFace == nullptr) return false;
  cairo_matrix_t unit;
  cairo_matrix_init_identity(&unit);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  face.probe = cairo_scaled_font_create(face.cairoFace, &unit, &unit, options);
  cairo_font_options_destroy(options);
  if (cairo_scaled_font_status(face.probe) != CAIRO_STATUS_SUCCESS) return false;
  face.table.assign(kTableCodePoints, kUnknownGlyph);
  cairo_glyph_t m{glyphOf(face, 'M'), 0, 0};
  if (m.index == 0) return false;
  cairo_text_extents_t extents;
  cairo_scaled_font_glyph_extents(face.probe, &m, 1, &extents);
  face.advanceEm = extents.x_advance;
  return face.advanceEm > 0;
}

// The faces are found once and kept for the program's life.
Faces& faces() {
  static Faces f;
  if (f.loaded || !f.failure.empty()) return f;
  std::atexit(releaseFaces);
  bool all = true;
  for (int i = 0; i < 4; ++i) all = loadFace(i, f.face[i]) && all;
  if (all)
    f.loaded = true;
  else
    f.failure = "Schrift fehlt: Paket fonts-dejavu-core";
  return f;
}

// Glyphs of consecutive runs that share face and size go to cairo in one call.
struct Drawing {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int shownPages = 0;
  bool pending = false;
  uint16_t attributes = 0;
  int cellUnits = 0;
  std::vector<cairo_glyph_t> glyphs;
};

void showPendingGlyphs(Drawing& d) {
  if (!d.pending) return;
  Face& face = faces().face[faceIndex(d.attributes)];
  bool small = d.attributes & (kSuperscript | kSubscript);
  // Each glyph is as wide as its cell (sub- and superscript too, as the print head prints
  // them), so that the glyphs of a run follow at the face's own advance and the PDF holds
  // them as one string, without a position for each.
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, d.cellUnits * kPtPerUnitX / face.advanceEm, 0, 0,
                    small ? kSmallFontSizePt : kFontSizePt, 0, 0);
  cairo_set_font_face(d.cr, face.cairoFace);
  cairo_set_font_matrix(d.cr, &matrix);
  cairo_show_glyphs(d.cr, d.glyphs.data(), static_cast<int>(d.glyphs.size()));
  d.glyphs.clear();
  d.pending = false;
}

void drawRun(Drawing& d, const TextRun& run) {
  if (d.pending && (d.attributes != run.attributes || d.cellUnits != run.cellUnits))
    showPendingGlyphs(d);
  d.pending = true;
  d.attributes = run.attributes;
  d.cellUnits = run.cellUnits;
  Face& face = faces().face[faceIndex(run.attributes)];
  double cellPt = run.cellUnits * kPtPerUnitX;
  double leftPt = kSheetLeftPt + run.xUnits * kPtPerUnitX;
  double topPt = kSheetTopPt + run.yUnits * kPtPerUnitY;
  double baselinePt = topPt + ((run.attributes & kSuperscript) ? kSuperscriptBaselinePt
                               : (run.attributes & kSubscript) ? kSubscriptBaselinePt
                                                               : kBaselinePt);
  std::string_view text = run.text;
  int characters = 0;
  for (std::size_t at = 0; at < text.size();) {
    char32_t character;
    auto first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) {
      character = first;
      ++at;
    } else {
      Utf8Sequence s = decodeUtf8(text.substr(at));
      character = s.status == Utf8Sequence::Whole ? s.codePoint : U'?';
      at += s.length;
    }
    d.glyphs.push_back({glyphOf(face, character), leftPt + characters * cellPt, baselinePt});
    ++characters;
  }
  if (run.attributes & kUnderline) {
    cairo_rectangle(d.cr, leftPt, topPt + kBaselinePt + kUnderlineBelowBaselinePt,
                    characters * cellPt, kUnderlineThicknessPt);
    cairo_fill(d.cr);
  }
}

// Draws and ends the pages up to lastPage whose runs start at runs[next].
void drawPages(Drawing& d, const std::vector<TextRun>& runs, std::size_t& next, int lastPage) {
  for (; d.shownPages < lastPage; ++d.shownPages) {
    int page = d.shownPages + 1;
    for (; next < runs.size() && runs[next].page == page; ++next) drawRun(d, runs[next]);
    showPendingGlyphs(d);
    cairo_show_page(d.cr);
  }
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// False with the message when the faces are missing.
bool beginDrawing(Drawing& d, std::string& pdf, std::string& message) {
  pdf.clear();
  Faces& f = faces();
  if (!f.loaded) {
    message = f.failure;
    return false;
  }
  d.surface =
      cairo_pdf_surface_create_for_stream(appendToString, &pdf, kSheetWidthPt, kSheetHeightPt);
  cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_CREATOR, "ZORVANTIK");
  d.cr = cairo_create(d.surface);
  cairo_set_source_rgb(d.cr, 0, 0, 0);
  return true;
}

bool endDrawing(Drawing& d, std::string& pdf, std::string& message) {
  cairo_status_t status = cairo_status(d.cr);
  cairo_destroy(d.cr);
  cairo_surface_finish(d.surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(d.surface);
  cairo_surface_destroy(d.surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    pdf.clear();
    message = std::string("PDF kann nicht erzeugt werden: ") + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace

bool renderPdf(const PageModel& model, std::string& pdf, std::string& message) {
  Drawing d;
  if (!beginDrawing(d, pdf, message)) return false;
  std::size_t next = 0;
  drawPages(d, model.runs, next, model.pageCount);
  return endDrawing(d, pdf, message);
}

bool renderStreamPdf(std::string_view stream, std::string& pdf, std::string& message) {
  Drawing d;
  if (!beginDrawing(d, pdf, message)) return false;
  // A piece of the stream at a time; the pages before the one being laid out are complete,
  // so they are drawn and their runs dropped.
  constexpr std::size_t kPieceBytes = 64 * 1024;
  StreamLayout layout;
  beginStreamLayout(layout);
  std::vector<TextRun>& runs = layout.model.runs;
  for (std::size_t at = 0; at < stream.size(); at += kPieceBytes) {
    layOutBytes(layout, stream.substr(at, kPieceBytes));
    std::size_t next = 0;
    drawPages(d, runs, next, layout.page - 1);
    runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(next));
  }
  endStreamLayout(layout);
  std::size_t next = 0;
  drawPages(d, runs, next, layout.model.pageCount);
  return endDrawing(d, pdf, message);
}

bool writePdfFile(std::string_view pdf, const std::string& path, std::string& message) {
  int e = replaceFile(path, pdf, ReplaceSync::Durable);
  if (e != 0) message = "PDF nicht geschrieben (" + replaceFailureText(e) + "): " + path;
  return e == 0;
}

}  // namespace plat
