// A printout laid out on A4 sheets: pages of text runs at printer positions, built from the
// dot-matrix byte stream and rendered by every output (PDF file, PDF job).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Horizontal positions in 1/120 inch, vertical ones in 1/216 inch: every pitch and line
// spacing the printer knows is a whole number of these.
constexpr int kUnitsPerInchX = 120;
constexpr int kUnitsPerInchY = 216;
constexpr int kPicaCellUnits = 12;                    // 10 characters an inch
constexpr int kLineWidthUnits = 80 * kPicaCellUnits;  // the 8-inch line of 80 columns
constexpr int kDefaultLineSpacingUnits = 36;          // 1/6 inch

// A4 in points; the 8-inch line centred across the sheet, half an inch kept free at the top
// and the bottom.
constexpr double kSheetWidthPt = 595.2756;
constexpr double kSheetHeightPt = 841.8898;
constexpr double kSheetLeftPt = (kSheetWidthPt - 8 * 72.0) / 2;
constexpr double kSheetTopPt = 36.0;
constexpr int kSheetBodyUnits = static_cast<int>((kSheetHeightPt - 72.0) / 72.0 * kUnitsPerInchY);

enum PrintAttribute : uint16_t {
  kDoubleWidth = 1 << 0,
  kCondensed = 1 << 1,
  kElite = 1 << 2,
  kUnderline = 1 << 3,
  kItalic = 1 << 4,
  kBold = 1 << 5,          // emphasized
  kDoubleStrike = 1 << 6,  // printed twice, as dark as bold
  kSubscript = 1 << 7,
  kSuperscript = 1 << 8,
  kLetterQuality = 1 << 9,
};

// Characters printed side by side on one line with the same attributes. A gap of two or more
// plain blanks ends a run; single blanks stay inside it.
struct TextRun {
  int page = 1;                    // 1-based
  int line = 1;                    // 1-based: line feeds since the page began, plus one
  int xUnits = 0;                  // left edge, from the left end of the 8-inch line
  int yUnits = 0;                  // top of the line, from the top of the page's printable area
  int cellUnits = kPicaCellUnits;  // advance of one character
  uint16_t attributes = 0;
  std::string text;  // UTF-8
};

struct PageModel {
  int pageCount = 1;
  std::vector<TextRun> runs;  // in the order printed; pages never go back
};

// Column of a run counted in 10-cpi columns from 1 (fractional for other pitches).
inline double picaColumn(const TextRun& run) {
  return 1.0 + static_cast<double>(run.xUnits) / kPicaCellUnits;
}

}  // namespace plat
