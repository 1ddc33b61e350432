#include "streamlayout.h"

#include <algorithm>

#include "nationalchars.h"
#include "platform/cp437.h"

namespace plat {
namespace {

constexpr uint8_t kEsc = 27;

// What follows the command byte of an escape code: fixed parameter bytes, then data whose
// length the parameters give (images, user-defined characters), a list ended by NUL, or
// the form length's optional second byte.
enum class Tail {
  None,
  Image,
  BitImage,
  NineDotImage,
  Extended,
  UserCharacters,
  NulList,
  FormLength
};

struct CodeShape {
  int parameterBytes;
  Tail tail;
};

CodeShape codeShape(uint8_t command) {
  switch (command) {
    case 'A':
    case '3':
    case 'J':
    case 'j':
    case 'N':
    case 'l':
    case 'Q':
    case 'R':
    case 'S':
    case 'W':
    case '-':
    case 'x':
    case 'U':
    case 's':
    case 'p':
    case 'k':
    case 't':
    case 'I':
    case 'a':
    case ' ':
    case '+':
    case '/':
    case 'i':
    case 'q':
    case 'r':
    case 'w':
    case '%':
    case 'm':
    case 'h':
    case '!':
    case 25: return {1, Tail::None};
    case '$':
    case '\\':
    case 'e':
    case 'f':
    case '?':
    case 'c': return {2, Tail::None};
    case ':':
    case 'X': return {3, Tail::None};
    case 'K':
    case 'L':
    case 'Y':
    case 'Z': return {2, Tail::Image};
    case '*': return {3, Tail::BitImage};
    case '^': return {3, Tail::NineDotImage};
    case '(': return {3, Tail::Extended};
    case '&': return {3, Tail::UserCharacters};
    case 'D':
    case 'B': return {0, Tail::NulList};
    case 'b': return {1, Tail::NulList};
    case 'C': return {1, Tail::FormLength};
    default: return {0, Tail::None};
  }
}

int word(uint8_t low, uint8_t high) { return low + 256 * high; }

// Width of a character at the selected pitch, before double width.
int pitchCellUnits(const StreamLayout& l) {
  bool elite = l.attributes & kElite;
  if (l.fifteenCpi) return 8;
  if (l.attributes & kCondensed) return elite ? 6 : 7;
  return elite ? 10 : kPicaCellUnits;
}

uint16_t printedAttributes(const StreamLayout& l) {
  return l.lineDoubleWidth ? static_cast<uint16_t>(l.attributes | kDoubleWidth) : l.attributes;
}

int characterCellUnits(const StreamLayout& l) {
  return pitchCellUnits(l) * ((printedAttributes(l) & kDoubleWidth) ? 2 : 1);
}

void setAttribute(StreamLayout& l, uint16_t attribute, bool on) {
  l.attributes = static_cast<uint16_t>(on ? l.attributes | attribute : l.attributes & ~attribute);
}

void closeRun(StreamLayout& l) {
  if (l.runOpen) l.model.runs.push_back(std::move(l.run));
  l.run = TextRun{};
  l.runOpen = false;
  l.runCharacters = 0;
  l.blanksAfterRun = 0;
}

int pageLimitUnits(const StreamLayout& l) {
  int limit = std::min(l.formLengthUnits, kSheetBodyUnits) - l.perforationSkipUnits;
  return std::max(limit, l.lineSpacingUnits);
}

void newPage(StreamLayout& l, bool byFormFeed) {
  closeRun(l);
  l.xUnits = l.leftMarginUnits;
  l.lineDoubleWidth = false;
  // A form feed right after a full page has nothing left to eject.
  if (!(byFormFeed && l.pageFromBreak && !l.pageHasInk)) {
    ++l.page;
    l.pageHasInk = false;
  }
  l.pageFromBreak = !byFormFeed;
  l.yUnits = 0;
  l.line = 1;
}

void feedPaper(StreamLayout& l, int units) {
  closeRun(l);
  l.yUnits = std::max(0, l.yUnits + units);
  if (l.yUnits + l.lineSpacingUnits > pageLimitUnits(l)) newPage(l, false);
}

void lineFeed(StreamLayout& l) {
  l.xUnits = l.leftMarginUnits;
  l.lineDoubleWidth = false;
  ++l.line;
  feedPaper(l, l.lineSpacingUnits);
}

void printCharacter(StreamLayout& l, char32_t character) {
  int cell = characterCellUnits(l);
  if (l.xUnits + cell > l.rightMarginUnits) lineFeed(l);  // a full line continues on the next
  uint16_t attributes = printedAttributes(l);
  if (character == U' ' && !(attributes & kUnderline)) {
    if (l.runOpen &&
        (attributes != l.run.attributes || cell != l.run.cellUnits || ++l.blanksAfterRun >= 2))
      closeRun(l);
    l.xUnits += cell;
    return;
  }
  bool joins = l.runOpen && l.blanksAfterRun <= 1 && l.run.attributes == attributes &&
               l.run.cellUnits == cell && l.run.yUnits == l.yUnits &&
               l.xUnits == l.run.xUnits + (l.runCharacters + l.blanksAfterRun) * cell;
  if (!joins) {
    closeRun(l);
    l.runOpen = true;
    l.run.page = l.page;
    l.run.line = l.line;
    l.run.xUnits = l.xUnits;
    l.run.yUnits = l.yUnits;
    l.run.cellUnits = cell;
    l.run.attributes = attributes;
  } else if (l.blanksAfterRun == 1) {
    l.run.text.push_back(' ');
    ++l.runCharacters;
  }
  l.blanksAfterRun = 0;
  appendUtf8(l.run.text, character);
  ++l.runCharacters;
  l.pageHasInk = true;
  l.xUnits += cell;
}

void horizontalTab(StreamLayout& l) {
  int next = -1;
  if (l.tabStopCount < 0) {
    int every = 8 * pitchCellUnits(l);
    next = l.leftMarginUnits + ((l.xUnits - l.leftMarginUnits) / every + 1) * every;
  } else {
    for (int i = 0; i < l.tabStopCount && next < 0; ++i)
      if (l.leftMarginUnits + l.tabStopUnits[i] > l.xUnits)
        next = l.leftMarginUnits + l.tabStopUnits[i];
  }
  if (next >= 0 && next < l.rightMarginUnits) l.xUnits = next;
}

void resetPrinter(StreamLayout& l) {
  l.attributes = 0;
  l.lineDoubleWidth = false;
  l.fifteenCpi = false;
  l.lineSpacingUnits = kDefaultLineSpacingUnits;
  l.formLengthUnits = kSheetBodyUnits;
  l.perforationSkipUnits = 0;
  l.leftMarginUnits = 0;
  l.rightMarginUnits = kLineWidthUnits;
  l.characterSet = 0;
  l.tabStopCount = -1;
}

void masterSelect(StreamLayout& l, uint8_t n) {
  l.fifteenCpi = false;
  setAttribute(l, kElite, n & 1);
  setAttribute(l, kCondensed, n & 4);
  setAttribute(l, kBold, n & 8);
  setAttribute(l, kDoubleStrike, n & 16);
  setAttribute(l, kDoubleWidth, n & 32);
  setAttribute(l, kItalic, n & 64);
  setAttribute(l, kUnderline, n & 128);
}

void setFormLength(StreamLayout& l, uint8_t lines, uint8_t inches) {
  if (lines != 0) {
    if (lines <= 127) l.formLengthUnits = lines * l.lineSpacingUnits;
  } else if (inches >= 1 && inches <= 22) {
    l.formLengthUnits = inches * kUnitsPerInchY;
  }
}

void setMargin(StreamLayout& l, bool left, uint8_t columns) {
  int units = columns * pitchCellUnits(l);
  if (left) {
    if (units + pitchCellUnits(l) <= l.rightMarginUnits) l.leftMarginUnits = units;
  } else if (units > l.leftMarginUnits) {
    l.rightMarginUnits = std::min(units, kLineWidthUnits);
  }
  l.xUnits = std::clamp(l.xUnits, l.leftMarginUnits, l.rightMarginUnits);
}

void movePrintPosition(StreamLayout& l, int xUnits) {
  if (xUnits >= l.leftMarginUnits && xUnits <= l.rightMarginUnits) l.xUnits = xUnits;
}

// Pre: l.code holds ESC, the command byte and all its parameter bytes.
void runCode(StreamLayout& l) {
  const uint8_t* c = l.code.data();
  uint8_t n = c[2];
  switch (c[1]) {
    case '@': resetPrinter(l); break;
    case 'A':
      if (n <= 85) l.lineSpacingUnits = 3 * n;
      break;
    case '0': l.lineSpacingUnits = 27; break;
    case '1': l.lineSpacingUnits = 21; break;
    case '2': l.lineSpacingUnits = kDefaultLineSpacingUnits; break;
    case '3': l.lineSpacingUnits = n; break;
    case 'J': feedPaper(l, n); break;
    case 'j': feedPaper(l, -n); break;
    case '-': setAttribute(l, kUnderline, n & 1); break;
    case 'W': setAttribute(l, kDoubleWidth, n & 1); break;
    case 14: l.lineDoubleWidth = true; break;
    case 15: setAttribute(l, kCondensed, true); break;
    case '4': setAttribute(l, kItalic, true); break;
    case '5': setAttribute(l, kItalic, false); break;
    case 'E': setAttribute(l, kBold, true); break;
    case 'F': setAttribute(l, kBold, false); break;
    case 'G': setAttribute(l, kDoubleStrike, true); break;
    case 'H': setAttribute(l, kDoubleStrike, false); break;
    case 'M':
      setAttribute(l, kElite, true);
      l.fifteenCpi = false;
      break;
    case 'P':
      setAttribute(l, kElite, false);
      l.fifteenCpi = false;
      break;
    case 'g':
      setAttribute(l, kElite, false);
      l.fifteenCpi = true;
      break;
    case 'S':
      setAttribute(l, kSubscript, n & 1);
      setAttribute(l, kSuperscript, !(n & 1));
      break;
    case 'T': setAttribute(l, kSubscript | kSuperscript, false); break;
    case 'x': setAttribute(l, kLetterQuality, n & 1); break;
    case '!': masterSelect(l, n); break;
    case 'C': setFormLength(l, n, c[3]); break;
    case 'N':
      if (n >= 1 && n <= 127) l.perforationSkipUnits = n * l.lineSpacingUnits;
      break;
    case 'O': l.perforationSkipUnits = 0; break;
    case 'l': setMargin(l, true, n); break;
    case 'Q': setMargin(l, false, n); break;
    case 'R':
      if (knownCharacterSet(n)) l.characterSet = n;
      break;
    case '$': movePrintPosition(l, l.leftMarginUnits + 2 * word(c[2], c[3])); break;
    case '\\': movePrintPosition(l, l.xUnits + static_cast<int16_t>(word(c[2], c[3]))); break;
    default: break;  // known by its length only, or unknown: skipped
  }
}

// Bytes an escape code takes after ESC, once its command byte (and for the form length
// its first parameter) is known.
int codeBytesNeeded(const StreamLayout& l) {
  if (l.codeLength < 2) return 2;
  CodeShape shape = codeShape(l.code[1]);
  int needed = 2 + shape.parameterBytes;
  if (shape.tail == Tail::FormLength && l.codeLength >= 3 && l.code[2] == 0) ++needed;
  return needed;
}

// The data or list that follows a complete escape code.
void startCodeTail(StreamLayout& l) {
  const uint8_t* c = l.code.data();
  switch (codeShape(c[1]).tail) {
    case Tail::Image: l.dataBytesToSkip = word(c[2], c[3]); break;
    case Tail::BitImage:
      l.dataBytesToSkip = static_cast<long>(word(c[3], c[4])) * (c[2] >= 32 ? 3 : 1);
      break;
    case Tail::NineDotImage: l.dataBytesToSkip = 2L * word(c[3], c[4]); break;
    case Tail::Extended: l.dataBytesToSkip = word(c[3], c[4]); break;
    case Tail::UserCharacters:
      l.dataBytesToSkip = c[4] >= c[3] ? 12L * (c[4] - c[3] + 1) : 0;
      break;
    case Tail::NulList:
      l.skippingToNul = true;
      if (c[1] == 'D') l.tabStopCount = 0;
      break;
    default: break;
  }
}

void tabStopByte(StreamLayout& l, uint8_t column) {
  int units = column * pitchCellUnits(l);
  bool rising = l.tabStopCount == 0 || units > l.tabStopUnits[l.tabStopCount - 1];
  if (rising && l.tabStopCount < static_cast<int>(l.tabStopUnits.size()))
    l.tabStopUnits[l.tabStopCount++] = units;
}

void controlOrCharacter(StreamLayout& l, uint8_t b) {
  switch (b) {
    case 8: l.xUnits = std::max(l.leftMarginUnits, l.xUnits - characterCellUnits(l)); break;
    case 9: horizontalTab(l); break;
    case 10:
    case 11: lineFeed(l); break;
    case 12: newPage(l, true); break;
    case 13: l.xUnits = l.leftMarginUnits; break;
    case 14: l.lineDoubleWidth = true; break;
    case 15: setAttribute(l, kCondensed, true); break;
    case 18: setAttribute(l, kCondensed, false); break;
    case 20: l.lineDoubleWidth = false; break;
    default:
      if (b >= 128)
        printCharacter(l, kCp437ToUnicode[b]);
      else if (b >= 32 && b != 127)
        printCharacter(l, nationalCharacter(l.characterSet, b));
      break;  // the other control bytes print nothing
  }
}

}  // namespace

void beginStreamLayout(StreamLayout& layout) { layout = StreamLayout{}; }

void layOutBytes(StreamLayout& l, std::string_view bytes) {
  for (char ch : bytes) {
    auto b = static_cast<uint8_t>(ch);
    if (l.dataBytesToSkip > 0) {
      --l.dataBytesToSkip;
    } else if (l.skippingToNul) {
      if (b == 0)
        l.skippingToNul = false;
      else if (l.code[1] == 'D')
        tabStopByte(l, b);
    } else if (l.codeLength > 0) {
      l.code[l.codeLength++] = b;
      if (l.codeLength == codeBytesNeeded(l)) {
        runCode(l);
        startCodeTail(l);
        l.codeLength = 0;
      }
    } else if (b == kEsc) {
      l.code[0] = b;
      l.codeLength = 1;
    } else {
      controlOrCharacter(l, b);
    }
  }
}

void endStreamLayout(StreamLayout& l) {
  closeRun(l);
  l.codeLength = 0;  // an escape code cut off by the end prints nothing
  l.model.pageCount = l.pageHasInk || l.page == 1 ? l.page : l.page - 1;
}

PageModel layOutStream(std::string_view bytes) {
  StreamLayout layout;
  beginStreamLayout(layout);
  layOutBytes(layout, bytes);
  endStreamLayout(layout);
  return std::move(layout.model);
}

}  // namespace plat
