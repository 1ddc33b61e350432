// The results program printing to the "pdf:" target: one PDF with the list's text, one file
// for every run of "ALLE", a file of its own for each printout into a folder, and a folder
// that cannot take the file counting as not ready, with the reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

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
  zvtest::RunResult print(int runs, std::vector<std::string> keys, const std::string& target,
                          int runAsUid = -1) {
    fixture::writeSmallRace(dir.file("rennen.pro"), runs);
    keys.insert(keys.begin(), "Enter");
    zvtest::RunOptions o{{"PRINTER"}, keys, {{"ZV_PRINTER", target}}};
    o.env["ZV_CLOCK"] = "01.05.1994 09:05:07.00";
    o.runAsUid = runAsUid;
    return zvtest::runProgram("ergebnis", dir, o);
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
  zvtest::RunResult r = print(8, {"Enter", "Enter"}, "pdf:" + pdf);
  ASSERT_EQ(0, r.exitCode) << r.err;
  // Row 25 says where it went, until Enter.
  EXPECT_NE(zvtest::row(r.screenText(r.screenCount()), 25).find("Ausdruck gespeichert: " + pdf),
            std::string::npos)
      << r.screenText(r.screenCount());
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
  zvtest::RunResult r = print(7, {"End", "Up", "Enter", "Enter"}, "pdf:" + pdf);
  ASSERT_EQ(0, r.exitCode) << r.err;
  std::string text = pdfText();
  EXPECT_EQ(7, occurrences(text, "(* = Unbestaetigte Zeit)")) << text;
  EXPECT_EQ(7, occurrences(text, "PLATZIERUNG"));
  EXPECT_EQ(7, occurrences(text, "Sommerpokal"));
}

// Each printout into a folder keeps a file of its own, named after the race, the list and
// the date and time; a second printout of another list leaves the first one alone.
TEST_F(PdfTargetTest, FolderTargetGivesEachPrintoutItsOwnFile) {
  const std::string folder = dir.root() + "/ausdrucke/";
  std::filesystem::create_directory(folder);
  zvtest::RunResult r = print(8, {"Enter", "Enter"}, "pdf:" + folder);
  ASSERT_EQ(0, r.exitCode) << r.err;
  r = print(8, {"End", "Up", "Up", "Enter", "Enter"}, "pdf:" + folder);
  ASSERT_EQ(0, r.exitCode) << r.err;
  const std::string heat = folder + "rennen_lauf01_1994-05-01_090507.pdf",
                    all = folder + "rennen_alle_1994-05-01_090507.pdf";
  EXPECT_EQ("%PDF-", zvtest::readFile(heat).substr(0, 5));
  EXPECT_EQ("%PDF-", zvtest::readFile(all).substr(0, 5));
  // A long path keeps the file's own name on row 25.
  const std::string row25 = zvtest::row(r.screenText(r.screenCount()), 25);
  EXPECT_EQ(row25.find("Ausdruck gespeichert: "), 0u) << row25;
  EXPECT_NE(row25.find("/ausdrucke/rennen_alle_1994-05-01_090507.pdf"), std::string::npos) << row25;
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
}

// Not ready; given up with N, the error box at the bottom names why.
TEST_F(PdfTargetTest, FolderThatCannotTakeTheFileIsNotReadyAndSaysWhy) {
  const std::string locked = dir.work() + "/gesperrt";
  std::filesystem::create_directory(locked);
  struct Case {
    std::string target;
    std::string reason;
    int runAsUid;
  };
  const Case cases[] = {
      {"pdf:" + dir.root() + "/fehlt/liste.pdf", "PDF-Ordner: Ordner nicht vorhanden", -1},
      {"pdf:" + dir.root() + "/fehlt/", "PDF-Ordner: Ordner nicht vorhanden", -1},
      {"pdf:" + locked + "/liste.pdf", "PDF-Ordner: kein Schreibrecht", 65534},
  };
  // The ordinary user reads the race and writes the screens, but not into the locked folder.
  for (const std::string& open : {dir.root(), dir.work(), dir.screens()})
    std::filesystem::permissions(open, std::filesystem::perms::all,
                                 std::filesystem::perm_options::add);
  for (const Case& c : cases) {
    if (c.runAsUid >= 0 && geteuid() != 0) continue;
    zvtest::RunResult r = print(1, {"Enter", "\"N\"", "Esc", "Enter"}, c.target, c.runAsUid);
    std::string box = "Druckauftrag nicht abgeschlossen: " + c.reason;
    ASSERT_EQ(0, r.exitCode) << c.target << "\n" << r.err;
    bool asked = false, told = false;
    for (int n = 1; n <= r.screenCount(); ++n) {
      asked = asked || r.screenText(n).find("Drucker nicht betriebsbereit!") != std::string::npos;
      told = told || zvtest::row(r.screenText(n), 24).find(box) != std::string::npos;
    }
    EXPECT_TRUE(asked) << c.target;
    EXPECT_TRUE(told) << c.target << "\n" << r.screenText(r.screenCount());
    EXPECT_NE(std::string::npos, r.finalText().find("Programm wird abgebrochen !!!")) << c.target;
  }
  EXPECT_TRUE(std::filesystem::is_empty(locked));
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
