// The results program printing to the "pdf:" target: one PDF with the list's text, one file
// for every run of "ALLE", and a folder that cannot take the file counting as not ready.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/ergebnis/fixturerace.h"
#include "tests/support/zvtest.h"

namespace {

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class PdfTargetTest : public ::testing::Test {
 protected:
  zvtest::TempDir dir;
  std::string pdf = dir.root() + "/liste.pdf";

  // ergebnis PRINTER on the fixture race: the chooser's first file, then the keys.
  zvtest::RunResult print(int runs, std::vector<std::string> keys, const std::string& target) {
    fixture::writeSmallRace(dir.file("rennen.pro"), runs);
    keys.insert(keys.begin(), "Enter");
    return zvtest::runProgram("ergebnis", dir, {{"PRINTER"}, keys, {{"ZV_PRINTER", target}}});
  }
  // The PDF's text on the 10-cpi grid.
  std::string pdfText() {
    std::string text = dir.root() + "/liste.txt";
    EXPECT_EQ(0, std::system(("pdftotext -fixed 7.2 " + pdf + " " + text).c_str()));
    return zvtest::readFile(text);
  }
  void SetUp() override {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
  }
};

TEST_F(PdfTargetTest, HeatAsPdf) {
  zvtest::RunResult r = print(8, {"Enter"}, "pdf:" + pdf);
  ASSERT_EQ(0, r.exitCode) << r.err;
  ASSERT_EQ("%PDF-", zvtest::readFile(pdf).substr(0, 5));
  std::string text = pdfText();
  EXPECT_NE(std::string::npos, text.find("Sommerpokal")) << text;
  EXPECT_NE(
      std::string::npos,
      text.find("| Rang | Startnr. | Name                      | Runden | Abzug | Endzeit      |"))
      << text;
  EXPECT_NE(std::string::npos, text.find("Name :  Berger Anna")) << text;
  EXPECT_EQ(1, occurrences(text, "(* = Unbestaetigte Zeit)"));
}

TEST_F(PdfTargetTest, AlleInOneFile) {
  zvtest::RunResult r = print(7, {"End", "Up", "Enter"}, "pdf:" + pdf);
  ASSERT_EQ(0, r.exitCode) << r.err;
  std::string text = pdfText();
  EXPECT_EQ(7, occurrences(text, "(* = Unbestaetigte Zeit)")) << text;
  EXPECT_EQ(7, occurrences(text, "PLATZIERUNG"));
  EXPECT_EQ(7, occurrences(text, "Sommerpokal"));
}

TEST_F(PdfTargetTest, FolderThatCannotTakeTheFileIsNotReady) {
  pdf = dir.root() + "/fehlt/liste.pdf";
  zvtest::RunResult r = print(1, {"Enter", "\"N\"", "Enter"}, "pdf:" + pdf);
  ASSERT_EQ(0, r.exitCode) << r.err;
  bool asked = false;
  for (int n = 1; n <= r.screenCount(); ++n)
    asked = asked || r.screenText(n).find("Drucker nicht betriebsbereit!") != std::string::npos;
  EXPECT_TRUE(asked);
  EXPECT_NE(std::string::npos, r.finalText().find("Programm wird abgebrochen !!!"));
  EXPECT_FALSE(zvtest::fileExists(pdf));
}

// Without the face the PDF cannot be drawn: the official reads why, and no file appears.
TEST_F(PdfTargetTest, MissingFaceIsReported) {
  std::string noFonts = dir.root() + "/fonts.conf";
  zvtest::writeFile(noFonts, "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + dir.root() +
                                 "/fontcache</cachedir></fontconfig>\n");
  fixture::writeSmallRace(dir.file("rennen.pro"), 1);
  zvtest::RunResult r =
      zvtest::runProgram("ergebnis", dir,
                         {{"PRINTER"},
                          {"Enter", "Enter", "Esc"},
                          {{"ZV_PRINTER", "pdf:" + pdf}, {"FONTCONFIG_FILE", noFonts}}});
  ASSERT_EQ(0, r.exitCode) << r.err;
  bool told = false;
  for (int n = 1; n <= r.screenCount(); ++n)
    told =
        told || r.screenText(n).find("Schrift fehlt: Paket fonts-dejavu-core") != std::string::npos;
  EXPECT_TRUE(told) << r.screenText(r.screenCount());
  EXPECT_FALSE(zvtest::fileExists(pdf));
}

}  // namespace
