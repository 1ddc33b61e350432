#include "pdfwriter.h"

#include <cmath>
#include <ctime>

#include "pdffile.h"
#include "pdffonts.h"
#include "platform/cp437.h"
#include "platform/files/filereplace.h"
#include "streamlayout.h"

namespace plat {
namespace {

constexpr long kFontSizeMilli = 10000;
constexpr long kSmallFontSizeMilli = 6667;  // sub- and superscript, two thirds
constexpr long kMilliPerUnitX = 72000 / kUnitsPerInchX;
// Baselines below the top of a line, as the print head puts capitals in its upper 7 dots.
constexpr long kBaselineMilli = 7500;
constexpr long kSuperscriptBaselineMilli = 5000;
constexpr long kSubscriptBaselineMilli = 9500;
constexpr long kUnderlineBelowBaselineMilli = 1400;
constexpr long kUnderlineThicknessMilli = 700;
// Blanks up to this many between two runs of a line are written as blanks in one string,
// which is shorter than a move and reads the same.
constexpr int kBlanksBridged = 8;

long milli(double pt) { return std::lround(pt * 1000); }

// Where a text line's top lies, in thousandths of a point up from the sheet's bottom edge.
long lineTopMilli(int yUnits) {
  return milli(kSheetHeightPt - kSheetTopPt - static_cast<double>(yUnits) * 72 / kUnitsPerInchY);
}

long leftMilli(int xUnits) { return milli(kSheetLeftPt) + xUnits * kMilliPerUnitX; }

// The document being written, a page at a time, and the text state of the page's content.
struct Writer {
  PdfFile file;
  PdfFonts fonts;
  int catalog = 0, pages = 0, resources = 0, info = 0;
  std::vector<int> pageObjects;
  int shownPages = 0;
  bool failed = false;
  std::string message;

  std::string content;     // of the page being drawn
  std::string underlines;  // its rectangles, filled after the text
  int font = -1;           // set by Tf; -1 before the page's first
  long sizeMilli = 0;
  long scaleMilli = 100000;  // Tz in thousandths of a percent
  long lineX = 0, lineY = 0;
  // The open string: it goes on with the next cell at nextXUnits on the same line.
  bool open = false;
  int yUnits = 0, cellUnits = 0, nextXUnits = 0;
  uint16_t attributes = 0;
};

void closeString(Writer& w) {
  if (!w.open) return;
  w.content += ")Tj\n";
  w.open = false;
}

void appendCode(std::string& out, unsigned char code) {
  switch (code) {
    case '(':
    case ')':
    case '\\':
      out.push_back('\\');
      out.push_back(static_cast<char>(code));
      break;
    case '\r': out += "\\r"; break;
    case '\n': out += "\\n"; break;
    default: out.push_back(static_cast<char>(code));
  }
}

// Font, size and stretch for a string of run's cells in font, and the move to its start.
void startString(Writer& w, const TextRun& run, int face, int font, int xUnits) {
  closeString(w);
  bool small = run.attributes & (kSuperscript | kSubscript);
  long size = small ? kSmallFontSizeMilli : kFontSizeMilli;
  if (font != w.font || size != w.sizeMilli) {
    w.content += "/F";
    appendNumber(w.content, font);
    w.content += ' ';
    appendMilli(w.content, size);
    w.content += " Tf\n";
    w.font = font;
    w.sizeMilli = size;
  }
  // Each glyph is stretched to its cell, as wide as the printer's pitch and width make it.
  long scale = std::lround(100.0 * 1000 * run.cellUnits * kMilliPerUnitX * 1000 /
                           (static_cast<double>(size) * pdfAdvanceMilliEm(face)));
  if (scale != w.scaleMilli) {
    appendMilli(w.content, scale);
    w.content += " Tz\n";
    w.scaleMilli = scale;
  }
  long baseline = (run.attributes & kSuperscript) ? kSuperscriptBaselineMilli
                  : (run.attributes & kSubscript) ? kSubscriptBaselineMilli
                                                  : kBaselineMilli;
  long x = leftMilli(xUnits), y = lineTopMilli(run.yUnits) - baseline;
  appendMilli(w.content, x - w.lineX);
  w.content += ' ';
  appendMilli(w.content, y - w.lineY);
  w.content += " Td(";
  w.lineX = x;
  w.lineY = y;
  w.open = true;
  w.yUnits = run.yUnits;
  w.cellUnits = run.cellUnits;
  w.attributes = run.attributes;
}

// One character of run at xUnits: on in the open string where it continues it, over a few
// blanks where need be, else in a string of its own.
void putCharacter(Writer& w, const TextRun& run, int face, char32_t character, int xUnits) {
  PdfFontCode c = pdfFontCode(w.fonts, face, character, w.message);
  if (c.font < 0) {
    w.failed = true;
    return;
  }
  bool sameLine = w.open && c.font == w.font && run.yUnits == w.yUnits &&
                  run.cellUnits == w.cellUnits && run.attributes == w.attributes;
  int gap = xUnits - w.nextXUnits;
  if (sameLine && gap > 0 && gap % run.cellUnits == 0 && gap / run.cellUnits <= kBlanksBridged &&
      c.font == w.fonts.first[face] && pdfFontCode(w.fonts, face, U' ', w.message).font == c.font) {
    w.content.append(static_cast<std::size_t>(gap / run.cellUnits), ' ');
  } else if (!sameLine || gap != 0) {
    startString(w, run, face, c.font, xUnits);
  }
  appendCode(w.content, c.code);
  w.nextXUnits = xUnits + run.cellUnits;
}

void drawRun(Writer& w, const TextRun& run) {
  int face = pdfFaceOf(run.attributes);
  std::string_view text = run.text;
  int characters = 0;
  for (std::size_t at = 0; at < text.size() && !w.failed; ++characters) {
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
    putCharacter(w, run, face, character, run.xUnits + characters * run.cellUnits);
  }
  if (run.attributes & kUnderline) {
    long top = lineTopMilli(run.yUnits) - kBaselineMilli - kUnderlineBelowBaselineMilli;
    appendMilli(w.underlines, leftMilli(run.xUnits));
    w.underlines += ' ';
    appendMilli(w.underlines, top - kUnderlineThicknessMilli);
    w.underlines += ' ';
    appendMilli(w.underlines, characters * run.cellUnits * kMilliPerUnitX);
    w.underlines += ' ';
    appendMilli(w.underlines, kUnderlineThicknessMilli);
    w.underlines += " re\n";
  }
}

void beginPage(Writer& w) {
  w.content = "BT\n";
  w.underlines.clear();
  w.font = -1;
  w.sizeMilli = 0;
  w.scaleMilli = 100000;
  w.lineX = w.lineY = 0;
  w.open = false;
}

void endPage(Writer& w) {
  closeString(w);
  w.content += "ET\n";
  if (!w.underlines.empty()) {
    w.content += w.underlines;
    w.content += "f\n";
  }
  int page = reservePdfObject(w.file), contents = reservePdfObject(w.file);
  w.pageObjects.push_back(page);
  beginPdfObject(w.file, page);
  std::string& out = *w.file.out;
  out += "<</Type/Page/Parent ";
  appendNumber(out, w.pages);
  out += " 0 R/Contents ";
  appendNumber(out, contents);
  out += " 0 R>>";
  endPdfObject(w.file);
  if (!writePdfStream(w.file, contents, "", w.content, true)) {
    w.failed = true;
    w.message = "PDF kann nicht erzeugt werden: zlib";
  }
}

// Draws and ends the pages up to lastPage whose runs start at runs[next].
void drawPages(Writer& w, const std::vector<TextRun>& runs, std::size_t& next, int lastPage) {
  for (; w.shownPages < lastPage && !w.failed; ++w.shownPages) {
    int page = w.shownPages + 1;
    beginPage(w);
    for (; next < runs.size() && runs[next].page == page && !w.failed; ++next)
      drawRun(w, runs[next]);
    endPage(w);
  }
}

// False with the message when the faces are missing.
bool beginDrawing(Writer& w, std::string& pdf, std::string& message) {
  pdf.clear();
  if (!findPdfFaces(message)) return false;
  beginPdfFile(w.file, pdf);
  w.catalog = reservePdfObject(w.file);
  w.pages = reservePdfObject(w.file);
  w.resources = reservePdfObject(w.file);
  w.info = reservePdfObject(w.file);
  return true;
}

std::string creationDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::size_t n = std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S%z", &local);
  std::string date(text, n);
  // +0100 as PDF writes it: +01'00'
  if (date.size() == 21) date = date.substr(0, 19) + "'" + date.substr(19) + "'";
  return date;
}

bool endDrawing(Writer& w, std::string& pdf, std::string& message) {
  if (!w.failed && !writePdfFonts(w.file, w.fonts, w.resources, w.message)) w.failed = true;
  if (w.failed) {
    pdf.clear();
    message = w.message;
    return false;
  }
  std::string& out = *w.file.out;
  beginPdfObject(w.file, w.pages);
  out += "<</Type/Pages/MediaBox[0 0 ";
  appendMilli(out, milli(kSheetWidthPt));
  out += ' ';
  appendMilli(out, milli(kSheetHeightPt));
  out += "]/Resources ";
  appendNumber(out, w.resources);
  out += " 0 R/Count ";
  appendNumber(out, static_cast<long>(w.pageObjects.size()));
  out += "/Kids[";
  for (int page : w.pageObjects) {
    appendNumber(out, page);
    out += " 0 R ";
  }
  out += "]>>";
  endPdfObject(w.file);
  beginPdfObject(w.file, w.catalog);
  out += "<</Type/Catalog/Pages ";
  appendNumber(out, w.pages);
  out += " 0 R>>";
  endPdfObject(w.file);
  beginPdfObject(w.file, w.info);
  out += "<</Creator(ZORVANTIK)/Producer(ZORVANTIK)\n/CreationDate(" + creationDate() + ")\n>>";
  endPdfObject(w.file);
  finishPdfFile(w.file, w.catalog, w.info);
  return true;
}

}  // namespace

bool renderPdf(const PageModel& model, std::string& pdf, std::string& message) {
  Writer w;
  if (!beginDrawing(w, pdf, message)) return false;
  std::size_t next = 0;
  drawPages(w, model.runs, next, model.pageCount);
  return endDrawing(w, pdf, message);
}

bool renderStreamPdf(std::string_view stream, std::string& pdf, std::string& message) {
  Writer w;
  if (!beginDrawing(w, pdf, message)) return false;
  // A piece of the stream at a time; the pages before the one being laid out are complete,
  // so they are drawn and their runs dropped.
  constexpr std::size_t kPieceBytes = 64 * 1024;
  StreamLayout layout;
  beginStreamLayout(layout);
  std::vector<TextRun>& runs = layout.model.runs;
  for (std::size_t at = 0; at < stream.size() && !w.failed; at += kPieceBytes) {
    layOutBytes(layout, stream.substr(at, kPieceBytes));
    std::size_t next = 0;
    drawPages(w, runs, next, layout.page - 1);
    runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(next));
  }
  endStreamLayout(layout);
  std::size_t next = 0;
  drawPages(w, runs, next, layout.model.pageCount);
  return endDrawing(w, pdf, message);
}

bool writePdfFile(std::string_view pdf, const std::string& path, std::string& message) {
  int e = replaceFile(path, pdf, ReplaceSync::Durable);
  if (e != 0) message = "PDF nicht geschrieben (" + replaceFailureText(e) + "): " + path;
  return e == 0;
}

}  // namespace plat
