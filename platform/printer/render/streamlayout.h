// The dot-matrix byte stream laid out as a page model. The layout reads the stream in any
// pieces (a code may be split between two calls) and never shows a control byte as text;
// codes it does not know are skipped with their parameter bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "pagemodel.h"

namespace plat {

struct StreamLayout {
  PageModel model;

  // Print position and page.
  int xUnits = 0;
  int yUnits = 0;
  int line = 1;
  int page = 1;
  bool pageHasInk = false;
  bool pageFromBreak = false;  // the page began at a full page, not by a form feed

  // Settings the codes change.
  uint16_t attributes = 0;
  bool lineDoubleWidth = false;  // SO: double width up to the line's end
  bool fifteenCpi = false;
  int lineSpacingUnits = kDefaultLineSpacingUnits;
  int formLengthUnits = kSheetBodyUnits;
  int perforationSkipUnits = 0;
  int leftMarginUnits = 0;
  int rightMarginUnits = kLineWidthUnits;
  int characterSet = 0;
  std::array<int, 32> tabStopUnits{};
  int tabStopCount = -1;  // -1: a stop every 8 characters

  // An escape code being read: its bytes so far, then data bytes to pass over.
  std::array<uint8_t, 8> code{};
  int codeLength = 0;
  long dataBytesToSkip = 0;
  bool skippingToNul = false;

  // The run being filled and the plain blanks after it.
  TextRun run;
  bool runOpen = false;
  int runCharacters = 0;
  int blanksAfterRun = 0;
};

void beginStreamLayout(StreamLayout& layout);
void layOutBytes(StreamLayout& layout, std::string_view bytes);
// Closes the last run and counts the pages; the model is complete.
void endStreamLayout(StreamLayout& layout);

// The whole stream at once.
PageModel layOutStream(std::string_view bytes);

}  // namespace plat
