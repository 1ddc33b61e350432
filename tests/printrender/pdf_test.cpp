// The PDF read back by poppler: pdftotext gives the list's text in its columns, pdftoppm's
// picture of page 1 shows the underlined double-width title and the event title in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "liststream.h"
#include "platform/cp437.h"
#include "platform/printer/render/pdfwriter.h"
#include "platform/printer/render/streamlayout.h"
#include "tests/support/zvtest.h"

namespace {

bool toolPresent(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The list rendered to dir/list.pdf.
std::string renderedList(const zvtest::TempDir& dir, const std::string& stream) {
  std::string pdf, message;
  EXPECT_TRUE(plat::renderPdf(plat::layOutStream(stream), pdf, message)) << message;
  std::string path = dir.root() + "/list.pdf";
  EXPECT_TRUE(plat::writePdfFile(pdf, path, message)) << message;
  return path;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    result.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return result;
}

TEST(PdfOutput, TextInItsColumns) {
  if (!toolPresent("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
  zvtest::TempDir dir;
  std::string pdf = renderedList(dir, zvtest::runListStream(zvtest::sampleHeat()));
  std::string textPath = dir.root() + "/list.txt";
  // One text column every 7.2 points: the 10-cpi grid.
  ASSERT_EQ(0, std::system(("pdftotext -fixed 7.2 " + pdf + " " + textPath).c_str()));
  std::string text = zvtest::readFile(textPath);
  std::vector<std::string> got = lines(text);
  // Lines as the stream printed them, each found whole at the indent of the sheet's margin.
  const std::vector<std::string> printed = {
      "| Rang | Startnr. | Name                      | Runden | Abzug | Endzeit      |",
      "|    1 |     7    | Meier Hans                |    10  |    0  | 00:09:59:12  |",
      "|    2 |    12    | Müller Eva                |     9  |    1  | 00:10:02:50  |",
      "vom 01.05.1994                                             Startzeit : 09:05:07",
      "00:06:05  00:05:98  00:06:11* 00:05:90  00:06:02  00:05:99  00:06:00  00:05:97",
      "01:00:10  00:50:00*",
      "|                                  Sommercup 94                               |",
      "(* = Unbestaetigte Zeit)",
  };
  std::size_t heading = 0;
  while (heading < got.size() && got[heading].find("| Rang |") == std::string::npos) ++heading;
  ASSERT_LT(heading, got.size()) << text;
  std::size_t indent = got[heading].find("| Rang |");
  for (const std::string& line : printed) {
    bool found = false;
    for (const std::string& g : got) found = found || g == std::string(indent, ' ') + line;
    EXPECT_TRUE(found) << "missing: " << line << "\n" << text;
  }
}

std::string commandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// More different characters in a face than one font of the PDF has codes for (the first
// font holds ASCII and 161 others), the PDF's string delimiters and escapes among them: the
// text reads back letter for letter in its lines, the bold line in the bold face, and
// poppler finds nothing to complain about.
TEST(PdfOutput, EveryCharacterReadsBackInOrder) {
  if (!toolPresent("pdftotext") || !toolPresent("pdffonts"))
    GTEST_SKIP() << "pdftotext, pdffonts (poppler-utils) not installed";
  std::u32string characters = U"(x) \\ [a\\b] ()";
  for (char32_t c = U'À'; c <= U'ſ'; ++c) characters += c;
  for (char32_t c = U'А'; c <= U'я'; ++c) characters += c;
  characters += U"│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀░▒▓";
  plat::PageModel model;
  std::vector<std::string> expected;
  constexpr std::size_t kPerLine = 64;
  for (std::size_t at = 0; at < characters.size(); at += kPerLine) {
    plat::TextRun run;
    run.line = static_cast<int>(expected.size()) + 1;
    run.yUnits = (run.line - 1) * plat::kDefaultLineSpacingUnits;
    for (std::size_t k = at; k < std::min(characters.size(), at + kPerLine); ++k)
      plat::appendUtf8(run.text, characters[k]);
    expected.push_back(run.text);
    model.runs.push_back(run);
  }
  plat::TextRun bold = model.runs.front();
  bold.line = static_cast<int>(expected.size()) + 1;
  bold.yUnits = (bold.line - 1) * plat::kDefaultLineSpacingUnits;
  bold.attributes = plat::kBold;
  expected.push_back(bold.text);
  model.runs.push_back(bold);

  zvtest::TempDir dir;
  std::string pdf, message, path = dir.root() + "/zeichen.pdf";
  ASSERT_TRUE(plat::renderPdf(model, pdf, message)) << message;
  zvtest::writeFile(path, pdf);
  std::string text = commandOutput("pdftotext -raw " + path + " - 2>" + dir.root() + "/err");
  EXPECT_EQ("", zvtest::readFile(dir.root() + "/err"));
  std::vector<std::string> got = lines(text);
  ASSERT_GE(got.size(), expected.size()) << text;
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(expected[i], got[i]) << "line " << i + 1;

  std::string fonts = commandOutput("pdffonts " + path + " 2>&1");
  auto count = [&](const std::string& name) {
    int n = 0;
    for (const std::string& line : lines(fonts))
      n += line.find("+" + name + " ") != std::string::npos;
    return n;
  };
  EXPECT_EQ(2, count("DejaVuSansMono")) << fonts;
  EXPECT_EQ(1, count("DejaVuSansMono-Bold")) << fonts;
  EXPECT_EQ(3, static_cast<int>(lines(fonts).size()) - 3) << fonts;  // two heading lines
}

// A grey picture from pdftoppm -gray (binary PGM).
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::string pixels;
  bool dark(int x, int y) const { return static_cast<unsigned char>(pixels[y * width + x]) < 128; }
};

GreyPicture readPgm(const std::string& path) {
  GreyPicture p;
  std::string file = zvtest::readFile(path);
  int maxValue = 0, consumed = 0;
  if (std::sscanf(file.c_str(), "P5 %d %d %d%n", &p.width, &p.height, &maxValue, &consumed) == 3 &&
      maxValue == 255 && file.size() >= static_cast<std::size_t>(consumed + 1 + p.width * p.height))
    p.pixels = file.substr(consumed + 1, static_cast<std::size_t>(p.width) * p.height);
  else
    p.width = p.height = 0;
  return p;
}

constexpr double kDotsPerInch = 100;
int px(double pt) { return static_cast<int>(pt * kDotsPerInch / 72.0 + 0.5); }

// Horizontal extent of the ink between columns x0..x1 and rows y0..y1 (pixels); -1 when none.
std::pair<int, int> inkExtent(const GreyPicture& p, int x0, int x1, int y0, int y1) {
  int left = -1, right = -1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (p.dark(x, y)) {
        if (left < 0 || x < left) left = x;
        right = std::max(right, x);
      }
  return {left, right};
}

// The longest run of dark pixels on any row between y0 and y1.
int longestDarkRow(const GreyPicture& p, int x0, int x1, int y0, int y1) {
  int longest = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0, run = 0; x <= x1; ++x) {
      run = p.dark(x, y) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  return longest;
}

TEST(PdfOutput, UnderlinedDoubleWidthTitleInPlace) {
  if (!toolPresent("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) not installed";
  zvtest::TempDir dir;
  std::string pdf = renderedList(dir, zvtest::runListStream(zvtest::sampleHeat()));
  ASSERT_EQ(
      0,
      std::system(("pdftoppm -r 100 -f 1 -l 1 -gray " + pdf + " " + dir.root() + "/page").c_str()));
  GreyPicture page = readPgm(dir.root() + "/page-1.pgm");
  ASSERT_EQ(px(plat::kSheetWidthPt), page.width);
  ASSERT_GT(page.height, 0);

  // Where the grid puts a column (1-based) and the top of a line of the heading (7/72 inch).
  auto columnPt = [](double column) { return plat::kSheetLeftPt + (column - 1) * 7.2; };
  auto lineTopPt = [](int line) { return plat::kSheetTopPt + (line - 1) * 7.0; };
  int inside0 = px(columnPt(2)), inside1 = px(columnPt(79)) - 1;  // within the frame's bars

  // Line 6: "1 Vorlauf, Gruppe A", 19 characters in double width from column 23 to 60.
  const int titleLength = 19;
  double titleLeftPt = columnPt(23), titleRightPt = columnPt(23 + 2 * titleLength);
  auto [left, right] = inkExtent(page, inside0, inside1, px(lineTopPt(6)), px(lineTopPt(6) + 7.5));
  EXPECT_NEAR(px(titleLeftPt), left, px(7.2));
  EXPECT_NEAR(px(titleRightPt), right, px(7.2));
  int underline =
      longestDarkRow(page, inside0, inside1, px(lineTopPt(6) + 8), px(lineTopPt(6) + 10.5));
  EXPECT_NEAR(px(titleRightPt - titleLeftPt), underline, px(2));

  // Line 4: the event title in normal width, 12 characters from column 36, not underlined.
  auto [eventLeft, eventRight] =
      inkExtent(page, inside0, inside1, px(lineTopPt(4)), px(lineTopPt(4) + 7.5));
  EXPECT_NEAR(px(columnPt(36)), eventLeft, px(3.6));
  EXPECT_NEAR(px(columnPt(48)), eventRight, px(3.6));
  EXPECT_LT(longestDarkRow(page, inside0, inside1, px(lineTopPt(4) + 8), px(lineTopPt(4) + 10.5)),
            px(7.2));
}

// The PDF without its creation date, which differs from one second to the next.
std::string withoutDate(std::string pdf) {
  std::size_t at = pdf.find("/CreationDate");
  if (at != std::string::npos) pdf.erase(at, pdf.find('\n', at) - at);
  return pdf;
}

// Drawn a page at a time as the stream is laid out, over pieces of the stream that end
// inside a page, the PDF is the one of the whole model.
TEST(PdfOutput, StreamDrawnPageByPageAsTheWholeModel) {
  std::string stream;
  for (int sheet = 0; sheet < 90; ++sheet) stream += zvtest::runListStream(zvtest::sampleHeat());
  ASSERT_GT(stream.size(), 128u * 1024) << "the stream must span several pieces";
  std::string whole, byPage, message;
  ASSERT_TRUE(plat::renderPdf(plat::layOutStream(stream), whole, message)) << message;
  ASSERT_TRUE(plat::renderStreamPdf(stream, byPage, message)) << message;
  EXPECT_EQ(withoutDate(whole), withoutDate(byPage));
}

TEST(PdfOutput, FileReplacedWholeOrLeftAlone) {
  zvtest::TempDir dir;
  std::string path = dir.root() + "/liste.pdf", message;
  zvtest::writeFile(path, "alt");
  ASSERT_TRUE(plat::writePdfFile("%PDF-neu", path, message)) << message;
  EXPECT_EQ("%PDF-neu", zvtest::readFile(path));
  std::string missing = dir.root() + "/fehlt/liste.pdf";
  EXPECT_FALSE(plat::writePdfFile("%PDF-neu", missing, message));
  EXPECT_EQ("PDF nicht geschrieben (Ordner nicht vorhanden): " + missing, message);
  for (const auto& entry : std::filesystem::directory_iterator(dir.root()))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find("liste.pdf."))
        << "temporary file left: " << entry.path();
}

}  // namespace
