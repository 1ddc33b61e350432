#include "modeltext.h"

#include <cstdio>

std::string attributeLetters(uint16_t attributes) {
  // W double width, C condensed, E elite, U underline, I italic, B bold, D double strike,
  // v subscript, ^ superscript, Q letter quality.
  static const char kLetters[] = "WCEUIBDv^Q";
  std::string s;
  for (int bit = 0; bit < 10; ++bit)
    if (attributes & (1 << bit)) s.push_back(kLetters[bit]);
  return s.empty() ? "-" : s;
}

std::string runLine(const plat::TextRun& run) {
  char head[64];
  std::snprintf(head, sizeof head, "%d %3d %6.2f %4d %-4s ", run.page, run.line,
                plat::picaColumn(run), run.yUnits, attributeLetters(run.attributes).c_str());
  return head + run.text;
}

std::string modelText(const plat::PageModel& model) {
  std::string s = "pages " + std::to_string(model.pageCount) + "\n";
  for (const plat::TextRun& run : model.runs) s += runLine(run) + "\n";
  return s;
}
