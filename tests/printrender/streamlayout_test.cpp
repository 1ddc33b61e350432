// The page model of the stream: whole lists against expected tables, every code the lists
// send, the printer's other codes, unknown codes and page breaks.
#include <gtest/gtest.h>

#include "liststream.h"
#include "modeltext.h"
#include "platform/cp437.h"
#include "platform/printer/render/streamlayout.h"
#include "tests/support/zvtest.h"

namespace {

using plat::layOutStream;
using plat::PageModel;

std::string expectedPath(const std::string& name) {
  return zvtest::sourcePath("tests/printrender/expected/" + name);
}

TEST(StreamLayout, HeatListAsExpected) {
  PageModel model = layOutStream(zvtest::runListStream(zvtest::sampleHeat()));
  EXPECT_EQ("", zvtest::compareWithGolden(modelText(model), expectedPath("heat.model")));
}

TEST(StreamLayout, FinalResultAsExpected) {
  zvtest::ListSheet sheet = zvtest::sampleHeat();
  sheet.dateText = "02.05.1994";
  PageModel model = layOutStream(zvtest::finalResultStream(sheet));
  EXPECT_EQ("", zvtest::compareWithGolden(modelText(model), expectedPath("final.model")));
}

}  // namespace

// The bytes of a code list such as {27, 87, 1}.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

struct AttributeCase {
  const char* name;
  std::string codes;  // sent before the letter X
  const char* attributes;
  int cellUnits;
};

TEST(StreamLayout, EachCodeSetsItsAttribute) {
  const AttributeCase cases[] = {
      // The codes of the result lists.
      {"subscript", bytes({27, 83, 1}), "v", 12},
      {"subscript off", bytes({27, 83, 1, 27, 84}), "-", 12},
      {"letter quality '1'", bytes({27, 120, 49}), "Q", 12},
      {"letter quality 1", bytes({27, 120, 1}), "Q", 12},
      {"letter quality '0'", bytes({27, 120, 49, 27, 120, 48}), "-", 12},
      {"letter quality 0", bytes({27, 120, 1, 27, 120, 0}), "-", 12},
      {"double width", bytes({27, 87, 1}), "W", 24},
      {"double width off", bytes({27, 87, 1, 27, 87, 0}), "-", 12},
      {"underline", bytes({27, 45, 1}), "U", 12},
      {"underline off", bytes({27, 45, 1, 27, 45, 0}), "-", 12},
      {"italic", bytes({27, 52}), "I", 12},
      {"italic off", bytes({27, 52, 27, 53}), "-", 12},
      // The other codes of the printer profile with a plain meaning.
      {"superscript", bytes({27, 83, 0}), "^", 12},
      {"superscript off", bytes({27, 83, 0, 27, 84}), "-", 12},
      {"bold", bytes({27, 69}), "B", 12},
      {"bold off", bytes({27, 69, 27, 70}), "-", 12},
      {"double strike", bytes({27, 71}), "D", 12},
      {"double strike off", bytes({27, 71, 27, 72}), "-", 12},
      {"elite", bytes({27, 77}), "E", 10},
      {"elite off", bytes({27, 77, 27, 80}), "-", 12},
      {"condensed", bytes({15}), "C", 7},
      {"condensed off", bytes({15, 18}), "-", 12},
      {"condensed double width", bytes({15, 27, 87, 1}), "WC", 14},
      {"reset", bytes({27, 87, 1, 27, 45, 1, 27, 69, 15, 27, 64}), "-", 12},
      {"master select", bytes({27, 33, 1 | 8 | 32 | 64 | 128}), "WEUIB", 20},
  };
  for (const AttributeCase& c : cases) {
    PageModel model = layOutStream(c.codes + "X");
    ASSERT_EQ(1u, model.runs.size()) << c.name;
    EXPECT_EQ("X", model.runs[0].text) << c.name;
    EXPECT_EQ(c.attributes, attributeLetters(model.runs[0].attributes)) << c.name;
    EXPECT_EQ(c.cellUnits, model.runs[0].cellUnits) << c.name;
  }
}

TEST(StreamLayout, LineSpacingAsSent) {
  const struct {
    std::string codes;
    int secondLineUnits;  // 1/216 inch
  } cases[] = {
      {"", 36},                  // 1/6 inch until a code says otherwise
      {bytes({27, 65, 7}), 21},  // 7/72
      {bytes({27, 65, 9}), 27},  // 9/72
      {bytes({27, 65, 9, 27, 50}), 36},
      {bytes({27, 48}), 27},
      {bytes({27, 49}), 21},
      {bytes({27, 51, 40}), 40},  // n/216
  };
  for (const auto& c : cases) {
    PageModel model = layOutStream(c.codes + "A\r\nB");
    ASSERT_EQ(2u, model.runs.size());
    EXPECT_EQ(2, model.runs[1].line);
    EXPECT_EQ(c.secondLineUnits, model.runs[1].yUnits);
  }
}

// One line ("A" at column 1 of line 1) with everything the layout must pass over between
// A and B: codes it only knows by length, image data, unknown codes, silent control bytes.
TEST(StreamLayout, SkipsCodesAndDataItDoesNotPrint) {
  const std::string cases[] = {
      bytes({27, 85, 1}),   // unidirectional
      bytes({27, 115, 1}),  // slow print
      bytes({27, 57}),
      bytes({27, 56}),   // paper-end detector
      bytes({27, 121}),  // unknown, no parameters
      bytes({27, 27}),
      bytes({27, 75, 3, 0}) + "abc",         // single-density image, 3 columns
      bytes({27, 42, 39, 2, 0}) + "abcdef",  // 24-dot image, 2 columns of 3 bytes
      bytes({27, 42, 0, 2, 0}) + "ab",
      bytes({27, 94, 0, 1, 0}) + "ab",                    // 9-dot image
      bytes({27, 40, 85, 1, 0, 10}),                      // extended code with one data byte
      bytes({27, 38, 0, 65, 66}) + std::string(24, 'z'),  // two user-defined characters
      bytes({27, 66, 5, 10, 0}),                          // vertical tabs
      bytes({27, 67, 0, 11}),                             // form length in inches
      bytes({0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 19, 21, 22, 23, 24, 25, 26, 28, 29, 30, 31, 127}),
  };
  for (const std::string& between : cases) {
    PageModel model = layOutStream("A" + between + "B");
    ASSERT_EQ(1u, model.runs.size()) << modelText(model);
    EXPECT_EQ("AB", model.runs[0].text);
    EXPECT_EQ(1, model.runs[0].line);
  }
}

TEST(StreamLayout, CodesCutOffAtTheEndPrintNothing) {
  for (const std::string& end : {bytes({27}), bytes({27, 65}), bytes({27, 67, 0}),
                                 bytes({27, 75, 200, 0}) + "abc", bytes({27, 68, 8, 16})}) {
    PageModel model = layOutStream("AB" + end);
    ASSERT_EQ(1u, model.runs.size());
    EXPECT_EQ("AB", model.runs[0].text);
    EXPECT_EQ(1, model.pageCount);
  }
}

TEST(StreamLayout, StreamInPiecesLaysOutAsWhole) {
  std::string stream = zvtest::runListStream(zvtest::sampleHeat());
  plat::StreamLayout layout;
  plat::beginStreamLayout(layout);
  for (char b : stream) plat::layOutBytes(layout, std::string_view(&b, 1));
  plat::endStreamLayout(layout);
  EXPECT_EQ(modelText(layOutStream(stream)), modelText(layout.model));
}

TEST(StreamLayout, CharactersThroughCodePage437AndNationalSets) {
  EXPECT_EQ("Müller │█½", layOutStream("M\x81ller \xb3\xdb\xab").runs.at(0).text);
  const std::string ascii = "#$@[\\]^`{|}~";
  const struct {
    int set;
    const char* printed;
  } cases[] = {{0, "#$@[\\]^`{|}~"}, {2, "#$§ÄÖÜ^`äöüß"}, {3, "£$@[\\]^`{|}~"},
               {5, "#¤ÉÄÖÅÜéäöåü"},  {7, "₧$@¡Ñ¿^`¨ñ}~"}, {99, "#$@[\\]^`{|}~"}};
  for (const auto& c : cases)
    EXPECT_EQ(c.printed, layOutStream(bytes({27, 82, c.set}) + ascii).runs.at(0).text) << c.set;
  EXPECT_EQ("ÄA[", layOutStream(bytes({27, 82, 2}) + "[A" + bytes({27, 64}) + "[").runs.at(0).text);
}

TEST(StreamLayout, BlanksSplitRunsAtGapsOfTwo) {
  PageModel model = layOutStream("Rang : 1  | x" + bytes({27, 45, 1}) + "  u" + bytes({27, 45, 0}));
  ASSERT_EQ(3u, model.runs.size()) << modelText(model);
  EXPECT_EQ("Rang : 1", model.runs[0].text);
  EXPECT_EQ("| x", model.runs[1].text);
  EXPECT_EQ(11.0, plat::picaColumn(model.runs[1]));
  EXPECT_EQ("  u", model.runs[2].text);  // underlined blanks are printed
}

TEST(StreamLayout, MarginsTabsAndFullLines) {
  // Left margin at column 10: every line begins at column 11.
  PageModel left = layOutStream(bytes({27, 108, 10}) + "A\r\nB");
  EXPECT_EQ(11.0, plat::picaColumn(left.runs.at(0)));
  EXPECT_EQ(11.0, plat::picaColumn(left.runs.at(1)));
  // A line fuller than the right margin goes on in the next line.
  PageModel wrapped = layOutStream(std::string(85, 'x'));
  ASSERT_EQ(2u, wrapped.runs.size());
  EXPECT_EQ(80u, wrapped.runs[0].text.size());
  EXPECT_EQ(2, wrapped.runs[1].line);
  PageModel right = layOutStream(bytes({27, 81, 20}) + std::string(25, 'x'));
  EXPECT_EQ(20u, right.runs.at(0).text.size());
  // Tabs every 8 columns, or at the columns set.
  EXPECT_EQ(9.0, plat::picaColumn(layOutStream("ab\tX").runs.at(1)));
  EXPECT_EQ(13.0, plat::picaColumn(layOutStream(bytes({27, 68, 12, 30, 0}) + "ab\tX").runs.at(1)));
}

// "Zeile n" on n lines of 1/6 inch, with a code before them.
PageModel numberedLines(const std::string& codes, int count) {
  std::string stream = codes;
  for (int i = 1; i <= count; ++i) stream += "Zeile " + std::to_string(i) + "\r\n";
  return layOutStream(stream);
}

TEST(StreamLayout, FullPagesAndFormFeeds) {
  const struct {
    const char* name;
    std::string codes;
    int linesPerPage;
  } cases[] = {
      {"A4 at 1/6 inch", "", 64},
      {"A4 at 9/72 inch", bytes({27, 65, 9}), 85},
      {"form of 22 lines", bytes({27, 67, 22}), 22},
      {"form of 4 inches", bytes({27, 67, 0, 4}), 24},
      {"6 lines skipped at the perforation", bytes({27, 78, 6}), 58},
      {"skip cancelled", bytes({27, 78, 6, 27, 79}), 64},
  };
  for (const auto& c : cases) {
    PageModel model = numberedLines(c.codes, 300);
    ASSERT_EQ(300u, model.runs.size()) << c.name;
    EXPECT_EQ((300 + c.linesPerPage - 1) / c.linesPerPage, model.pageCount) << c.name;
    for (int i = 0; i < 300; ++i) {
      const plat::TextRun& run = model.runs[i];
      ASSERT_EQ(i / c.linesPerPage + 1, run.page) << c.name << " " << run.text;
      ASSERT_EQ(i % c.linesPerPage + 1, run.line) << c.name << " " << run.text;
    }
  }
  PageModel fed = layOutStream("A\fB\f");
  EXPECT_EQ(2, fed.pageCount);
  EXPECT_EQ(2, fed.runs.at(1).page);
  EXPECT_EQ(1, fed.runs.at(1).line);
  EXPECT_EQ(1.0, plat::picaColumn(fed.runs.at(1)));
  // A form feed right after a full page leaves no blank page; two in a row do.
  std::string fullPage;
  for (int i = 0; i < 64; ++i) fullPage += "x\r\n";
  EXPECT_EQ(2, layOutStream(fullPage + "\fX").runs.back().page);
  EXPECT_EQ(3, layOutStream("A\f\fB").runs.back().page);
}
