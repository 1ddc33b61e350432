#include "pdfwriter.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <pango/pangocairo.h>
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

// One face of the family: regular, bold, oblique, bold oblique.
struct Face {
  PangoFont* font = nullptr;
  cairo_font_face_t* cairoFace = nullptr;
  hb_font_t* shaper = nullptr;
  double advanceEm = 0.6;
  std::unordered_map<char32_t, unsigned long> glyphs;
};

struct Faces {
  bool loaded = false;
  std::string failure;
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
  std::array<Face, 4> face;
};

Faces& faces();

// At the program's end the faces and fontconfig's tables are given back, so that a leak
// checker sees only what the suite itself kept.
void releaseFaces() {
  Faces& f = faces();
  for (Face& face : f.face)
    if (face.font != nullptr) g_object_unref(face.font);
  if (f.context != nullptr) g_object_unref(f.context);
  if (f.map != nullptr) g_object_unref(f.map);
  f = Faces{};
  f.failure = "Schriften bereits freigegeben";
  FcFini();
}

int faceIndex(uint16_t attributes) {
  return ((attributes & (kBold | kDoubleStrike)) ? 1 : 0) + ((attributes & kItalic) ? 2 : 0);
}

bool loadFace(PangoFontMap* map, PangoContext* context, int index, Face& face) {
  PangoFontDescription* wanted = pango_font_description_new();
  pango_font_description_set_family(wanted, kFamily);
  pango_font_description_set_size(wanted, static_cast<int>(kFontSizePt * PANGO_SCALE));
  pango_font_description_set_weight(wanted, (index & 1) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(wanted, (index & 2) ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
  face.font = pango_font_map_load_font(map, context, wanted);
  pango_font_description_free(wanted);
  if (face.font == nullptr) return false;
  PangoFontDescription* got = pango_font_describe(face.font);
  bool right = std::strcmp(pango_font_description_get_family(got), kFamily) == 0;
  pango_font_description_free(got);
  cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(face.font));
  if (!right || scaled == nullptr) return false;
  face.cairoFace = cairo_scaled_font_get_font_face(scaled);
  face.shaper = pango_font_get_hb_font(face.font);
  hb_codepoint_t m = 0;
  if (face.shaper == nullptr || !hb_font_get_nominal_glyph(face.shaper, 'M', &m)) return false;
  int xScale = 0, yScale = 0;
  hb_font_get_scale(face.shaper, &xScale, &yScale);
  face.advanceEm = static_cast<double>(hb_font_get_glyph_h_advance(face.shaper, m)) / xScale;
  return true;
}

// The faces are found once and kept for the program's life.
Faces& faces() {
  static Faces f;
  if (f.loaded || !f.failure.empty()) return f;
  PangoFontMap* map = f.map = pango_cairo_font_map_new();
  pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72.0);
  PangoContext* context = f.context = pango_font_map_create_context(map);
  std::atexit(releaseFaces);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  bool all = true;
  for (int i = 0; i < 4; ++i) all = loadFace(map, context, i, f.face[i]) && all;
  if (all)
    f.loaded = true;
  else
    f.failure = "Schrift fehlt: Paket fonts-dejavu-core";
  return f;
}

unsigned long glyphOf(Face& face, char32_t character) {
  auto found = face.glyphs.find(character);
  if (found != face.glyphs.end()) return found->second;
  hb_codepoint_t glyph = 0;
  if (!hb_font_get_nominal_glyph(face.shaper, character, &glyph))
    hb_font_get_nominal_glyph(face.shaper, '?', &glyph);
  face.glyphs.emplace(character, glyph);
  return glyph;
}

// Glyphs of consecutive runs that share face and size go to cairo in one call.
struct Drawing {
  cairo_t* cr = nullptr;
  bool pending = false;
  uint16_t attributes = 0;
  int cellUnits = 0;
  std::string text;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
};

void showPendingGlyphs(Drawing& d) {
  if (!d.pending) return;
  Face& face = faces().face[faceIndex(d.attributes)];
  bool small = d.attributes & (kSuperscript | kSubscript);
  // Sub- and superscript keep the width of their cell, as the print head prints them.
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, kFontSizePt * d.cellUnits / kPicaCellUnits, 0, 0,
                    small ? kSmallFontSizePt : kFontSizePt, 0, 0);
  cairo_set_font_face(d.cr, face.cairoFace);
  cairo_set_font_matrix(d.cr, &matrix);
  cairo_show_text_glyphs(d.cr, d.text.data(), static_cast<int>(d.text.size()), d.glyphs.data(),
                         static_cast<int>(d.glyphs.size()), d.clusters.data(),
                         static_cast<int>(d.clusters.size()), cairo_text_cluster_flags_t{});
  d.text.clear();
  d.glyphs.clear();
  d.clusters.clear();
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
  // A glyph narrower than its cell stands in the middle of it.
  double insetPt = (cellPt - face.advanceEm * kFontSizePt * run.cellUnits / kPicaCellUnits) / 2;

  std::string_view text = run.text;
  int characters = 0;
  for (std::size_t at = 0; at < text.size();) {
    Utf8Sequence s = decodeUtf8(text.substr(at));
    char32_t character = s.status == Utf8Sequence::Whole ? s.codePoint : U'?';
    d.glyphs.push_back(
        {glyphOf(face, character), leftPt + insetPt + characters * cellPt, baselinePt});
    d.clusters.push_back({static_cast<int>(s.length), 1});
    ++characters;
    at += s.length;
  }
  d.text += text;
  if (run.attributes & kUnderline) {
    cairo_rectangle(d.cr, leftPt, topPt + kBaselinePt + kUnderlineBelowBaselinePt,
                    characters * cellPt, kUnderlineThicknessPt);
    cairo_fill(d.cr);
  }
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool renderPdf(const PageModel& model, std::string& pdf, std::string& message) {
  pdf.clear();
  Faces& f = faces();
  if (!f.loaded) {
    message = f.failure;
    return false;
  }
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(appendToString, &pdf, kSheetWidthPt, kSheetHeightPt);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "ZORVANTIK");
  Drawing d;
  d.cr = cairo_create(surface);
  cairo_set_source_rgb(d.cr, 0, 0, 0);
  std::size_t next = 0;
  for (int page = 1; page <= model.pageCount; ++page) {
    for (; next < model.runs.size() && model.runs[next].page == page; ++next)
      drawRun(d, model.runs[next]);
    showPendingGlyphs(d);
    cairo_show_page(d.cr);
  }
  cairo_status_t status = cairo_status(d.cr);
  cairo_destroy(d.cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    pdf.clear();
    message = std::string("PDF kann nicht erzeugt werden: ") + cairo_status_to_string(status);
    return false;
  }
  return true;
}

bool writePdfFile(std::string_view pdf, const std::string& path, std::string& message) {
  int e = replaceFile(path, pdf, ReplaceSync::Durable);
  if (e != 0) message = "PDF nicht geschrieben (" + replaceFailureText(e) + "): " + path;
  return e == 0;
}

}  // namespace plat
