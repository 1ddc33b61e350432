// The file chooser on real temporary directories, the DOS-like directory search under it,
// and the small file checks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "console_fixture.h"
#include "platform/files/dosfs.h"
#include "tests/support/zvtest.h"

using namespace textuitest;
namespace fs = std::filesystem;

namespace {

void touch(const std::string& path, const std::string& content = "x") {
  zvtest::writeFile(path, content);
}

// Slot n's twelve characters on a screen.
std::string slot(const plat::ScreenImage& s, int n) {
  int x = 2 + 13 * ((n - 1) % 6), y = 3 + (n - 1) / 6;
  return cellsOf(s, y, x, x + 11);
}

std::string padded(std::string name) {
  name.resize(12, ' ');
  return name;
}

}  // namespace

TEST(DosFs, MaskMatching) {
  struct Case {
    const char* name;
    const char* namePattern;
    const char* extPattern;
    bool match;
  };
  const Case cases[] = {
      {"RENNEN.PRO", "*", ".pro", true},
      {"rennen.pro", "*", ".PRO", true},
      {"rennen.prot", "*", ".pro", false},
      {"rennen", "*", ".pro", false},
      {"rennen", "*", ".*", true},
      {"rennen", "*", "", true},
      {"a.b", "*", "", false},
      {"a.b.pro", "*", ".pro", true},
      {".", "*", ".*", true},
      {"..", "*", ".*", true},
      {".", "*", ".pro", false},
      {".hidden", "*", ".*", true},
      {"lauf1.dat", "lauf?", ".dat", true},
      {"lauf12.dat", "lauf?", ".dat", false},
      {"Lauf12.dat", "l*2", ".d?t", true},
      {"x.dat", "", ".dat", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::matchesMask(c.name, c.namePattern, c.extPattern), c.match)
        << c.name << " ~ " << c.namePattern << c.extPattern;

  std::string dir, name, ext;
  plat::splitMask("/a.b/c/*.pro", dir, name, ext);
  EXPECT_EQ(dir + "|" + name + "|" + ext, "/a.b/c/|*|.pro");
  plat::splitMask("rennen", dir, name, ext);
  EXPECT_EQ(dir + "|" + name + "|" + ext, "|rennen|");
  plat::splitMask("sub/", dir, name, ext);
  EXPECT_EQ(dir + "|" + name + "|" + ext, "sub/||");
}

TEST(DosFs, SearchAttributesAndErrors) {
  zvtest::TempDir t;
  std::string d = t.work();
  touch(d + "/RENNEN.PRO");
  touch(d + "/.versteckt");
  fs::create_directory(d + "/sub");
  fs::create_directory(d + "/.git");
  touch(d + "/nur-lesen.dat");
  chmod((d + "/nur-lesen.dat").c_str(), 0444);
  mkfifo((d + "/rohr").c_str(), 0644);

  plat::DirSearch search;
  plat::FoundEntry e;
  std::map<std::string, int> attrs;
  for (int code = plat::findFirst(d + "/*.*", plat::kAttrAnyFile, search, e); code == 0;
       code = plat::findNext(search, e))
    attrs[e.name] = e.attributes;
  EXPECT_EQ(attrs["."], 16);
  EXPECT_EQ(attrs[".."], 16);
  EXPECT_EQ(attrs["sub"], 16);
  EXPECT_EQ(attrs[".git"], 16) << "a directory can always be entered";
  EXPECT_EQ(attrs["RENNEN.PRO"], 32);
  EXPECT_EQ(attrs[".versteckt"], 32 | 2);
  EXPECT_EQ(attrs["rohr"], 4);
  EXPECT_EQ(attrs.size(), 8u);
  // Read-only is what the searching user may not write (root may write every file).
  zvtest::asOrdinaryUser(t, [&] {
    plat::DirSearch own;
    plat::FoundEntry found;
    EXPECT_EQ(plat::findFirst(d + "/nur-lesen.dat", plat::kAttrAnyFile, own, found), 0);
    EXPECT_EQ(found.attributes, 32 | 1);
  });

  // Without hidden, system and directory in the filter only plain files remain.
  int count = 0;
  for (int code = plat::findFirst(d + "/*.*", plat::kAttrReadOnly | plat::kAttrArchive, search, e);
       code == 0; code = plat::findNext(search, e))
    ++count;
  EXPECT_EQ(count, 2);

  EXPECT_EQ(plat::findFirst(d + "/*.xyz", plat::kAttrAnyFile, search, e), 18);
  EXPECT_EQ(plat::findFirst(d + "/fehlt/*.*", plat::kAttrAnyFile, search, e), 3);
  EXPECT_EQ(plat::findFirst(d + "/RENNEN.PRO/*.*", plat::kAttrAnyFile, search, e), 3);
  fs::create_directory(d + "/zu");
  chmod((d + "/zu").c_str(), 0);
  zvtest::asOrdinaryUser(t, [&] {
    plat::DirSearch own;
    plat::FoundEntry found;
    EXPECT_EQ(plat::findFirst(d + "/zu/*.*", plat::kAttrAnyFile, own, found), 5);
  });
}

class Chooser : public Console {
 protected:
  zvtest::TempDir t;
  std::string dir() const { return t.work(); }
  Text choose(const std::string& mask, const std::vector<std::string>& script) {
    press(script);
    Text chosen = chooseFile(mask);
    EXPECT_TRUE(allKeysUsed()) << ::testing::PrintToString(script);
    return chosen;
  }
};

TEST_F(Chooser, PageSortingAndHighlight) {
  std::string sub = dir() + "/sub";
  fs::create_directory(sub);
  touch(sub + "/b.pro", "12345");
  touch(sub + "/a.dat");
  touch(sub + "/Z.txt");
  touch(sub + "/-strich");
  fs::create_directory(sub + "/tief");
  busyScreen(15, 1);
  UiState before = captureState();
  EXPECT_EQ(choose(sub + "/*.*", {"Right", "End", "Esc"}), "");
  expectSameState(before, captureState(), "chooser");

  const plat::ScreenImage& s = keys.screens[0];
  const char* order[] = {"../", "./", "-strich", "Z.txt", "a.dat", "b.pro", "tief/"};
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(slot(s, n), padded(order[n - 1])) << n;
  EXPECT_EQ(slot(s, 8), padded(""));
  EXPECT_EQ(cellsOf(s, 4, 2, 2), "t");  // slot 7 opens the second row
  EXPECT_NE(rowOf(s, 1).find("Inhaltsverzeichnis von: " + sub + "/*.*"), std::string::npos);
  EXPECT_NE(rowOf(s, 24).find("Positionieren: ↑ ↓ → ← <Home>,<End>     Auswählen: <CR>     "
                              "Abbruch: <ESC>"),
            std::string::npos);
  EXPECT_EQ(s.attrAt(1, 1), 0x3f);
  EXPECT_EQ(s.attrAt(80, 24), 0x3f);
  EXPECT_EQ(s.attrAt(2, 3), 0x71);  // slot 1 highlighted
  EXPECT_EQ(s.attrAt(15, 3), 0x1f);
  EXPECT_EQ(rowOf(s, 25).substr(0, 47),
            std::string(10, ' ') + "../         :     <DIR>    ....d     ");
  EXPECT_EQ(s.attrAt(11, 25), 0x0e);
  // After Right: slot 2 inverse, slot 1 back in the normal colours.
  EXPECT_EQ(keys.screens[1].attrAt(2, 3), 0x1f);
  EXPECT_EQ(keys.screens[1].attrAt(15, 3), 0x71);
  // End: "tief/", then a file's line with its size.
  const plat::ScreenImage& end = keys.screens[2];
  EXPECT_EQ(end.attrAt(2, 4), 0x71);
  keys.screens.clear();
  choose(sub + "/*.*", {"End", "Left", "Esc"});
  std::string line = rowOf(keys.screens[2], 25);
  EXPECT_EQ(line.substr(10, 37), "b.pro       :         5    .a...     ");
}

TEST_F(Chooser, DownAndUpLimits) {
  // 116 files with "." and "..": 118 filled slots.
  for (int i = 1; i <= 116; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.dat", i);
    touch(dir() + "/" + name);
  }
  std::string mask = dir() + "/*.*";
  // Slot 115 is f113.dat; Down would go to 121.
  EXPECT_EQ(choose(mask, {"End", "Left", "Left", "Left", "Down", "Enter"}), dir() + "/f113.dat");
  // Up from slot 6 does nothing; Down from there reaches slot 12, Up comes back.
  EXPECT_EQ(choose(mask, {"Home", "Right", "Right", "Right", "Right", "Right", "Up", "Enter"}),
            dir() + "/f004.dat");
  EXPECT_EQ(choose(mask, {"Right", "Right", "Down", "Down", "Up", "Enter"}), dir() + "/f007.dat");
  // Left from slot 1 wraps to the last, Right from the last to slot 1.
  EXPECT_EQ(choose(mask, {"Left", "Enter"}), dir() + "/f116.dat");
  EXPECT_EQ(choose(mask, {"End", "Right", "Right", "Right", "Enter"}), dir() + "/f001.dat");
  // Keys outside the table are ignored.
  EXPECT_EQ(choose(mask, {"\"x\"", "F1", "PgDn", "Right", "Right", "Right", "Enter"}),
            dir() + "/f002.dat");
}

TEST_F(Chooser, DirectoryWalking) {
  std::string sub = dir() + "/sub";
  fs::create_directories(sub + "/tiefer");
  touch(dir() + "/oben.dat");
  touch(sub + "/unten.dat");
  touch(sub + "/tiefer/ganz-unten.dat");
  // Every entry is matched by the mask: *.dat lists neither ., .. nor tiefer.
  Text chosen = choose(sub + "/*.dat", {"Enter"});
  EXPECT_EQ(chosen, sub + "/unten.dat");
  EXPECT_EQ(slot(keys.screens[0], 2), padded(""));
  // Enter on "./" does nothing; into "tiefer/", up twice, take "oben.dat".
  chosen = choose(sub + "/*.*", {"Right", "Enter", "Right", "Enter", "Home", "Enter", "Home",
                                 "Enter", "Right", "Right", "Enter"});
  // ../ ./ oben.dat sub/ in the top folder.
  EXPECT_EQ(chosen, dir() + "/oben.dat");
  ASSERT_EQ(keys.screens.size(), 11u);
  EXPECT_EQ(slot(keys.screens[2], 3), padded("tiefer/"));  // still sub after "./"
  EXPECT_EQ(slot(keys.screens[4], 3), padded("ganz-u~1.dat"));
  EXPECT_NE(rowOf(keys.screens[4], 1).find(sub + "/tiefer/*.*"), std::string::npos);
  EXPECT_NE(rowOf(keys.screens[6], 1).find(sub + "/*.*"), std::string::npos);
  EXPECT_NE(rowOf(keys.screens[8], 1).find(dir() + "/*.*"), std::string::npos);
  EXPECT_EQ(screenStackDepth(), 1);
}

TEST_F(Chooser, MaskWithoutMatchesShowsTheNoteBox) {
  touch(dir() + "/a.dat");
  busyScreen();
  UiState before = captureState();
  EXPECT_EQ(choose(dir() + "/*.pro", {"Enter", "Esc"}), "");
  expectSameState(before, captureState(), "empty listing");
  const plat::ScreenImage& s = keys.screens[0];
  EXPECT_EQ(cellsOf(s, 11, 23, 23), "┌");
  EXPECT_NE(rowOf(s, 11).find(">> Hinweis <<"), std::string::npos);
  EXPECT_NE(rowOf(s, 12).find("Keine (weiteren) Einträge!"), std::string::npos);
}

TEST_F(Chooser, SearchErrorsByCode) {
  EXPECT_EQ(choose(dir() + "/fehlt/*.*", {"Esc"}), "");
  EXPECT_NE(rowOf(keys.screens[0], 24).find("3: Suchweg nicht gefunden!"), std::string::npos);
  fs::create_directory(dir() + "/zu");
  chmod((dir() + "/zu").c_str(), 0);
  zvtest::asOrdinaryUser(t, [&] {
    EXPECT_EQ(choose(dir() + "/zu/*.*", {"Esc"}), "");
    EXPECT_NE(rowOf(keys.screens[0], 24).find("5: Zugriff verweigert!"), std::string::npos);
  });
}

TEST_F(Chooser, OverflowAtExactly120) {
  for (int i = 1; i <= 118; ++i) touch(dir() + "/d" + std::to_string(1000 + i));
  EXPECT_EQ(choose(dir() + "/*.*", {"Enter", "Esc", "End", "Enter"}), dir() + "/d1118");
  EXPECT_NE(rowOf(keys.screens[0], 24).find("Überlauf: Mehr als 120 Dateien! Nicht alle gelistet."),
            std::string::npos);
  EXPECT_EQ(slot(keys.screens[0], 120), padded("d1118"));
  // Three more: still 120 slots, the box once.
  for (int i = 119; i <= 121; ++i) touch(dir() + "/d" + std::to_string(1000 + i));
  EXPECT_EQ(choose(dir() + "/*.*", {"Esc", "End", "Enter"}), dir() + "/d1118");
}

TEST_F(Chooser, LongNamesUpperCaseAndReadOnlyDirectories) {
  touch(dir() + "/Lauf am Sonntag 1994.pro");
  touch(dir() + "/RENNEN.PRO");
  touch(dir() + "/anders.txt");
  EXPECT_EQ(choose(dir() + "/*.pro", {"Enter"}), dir() + "/Lauf am Sonntag 1994.pro");
  EXPECT_EQ(slot(keys.screens[0], 1), "Lauf a~1.pro");
  EXPECT_EQ(slot(keys.screens[0], 2), "RENNEN.PRO  ");
  EXPECT_EQ(slot(keys.screens[0], 3), padded(""));

  // A directory the user may not write into is still entered.
  std::string ro = dir() + "/nur-lesen-ordner";
  fs::create_directory(ro);
  touch(ro + "/drin.dat");
  chmod(ro.c_str(), 0555);
  EXPECT_EQ(choose(dir() + "/*.*", {"End", "Enter", "End", "Enter"}), ro + "/drin.dat");
  chmod(ro.c_str(), 0755);

  // A directory of twelve characters shows no "/" in its slot but is still entered.
  fs::remove_all(ro);
  std::string twelve = dir() + "/Saison1994ab";
  fs::create_directory(twelve);
  touch(twelve + "/lauf.pro");
  EXPECT_EQ(choose(dir() + "/*.*", {"End", "Left", "Enter", "End", "Enter"}), twelve + "/lauf.pro");
  EXPECT_EQ(slot(keys.screens[0], 5), "Saison1994ab");
}

TEST_F(Chooser, LongNamesGetUniqueShortFormsAndTheirWholeNameOnTheDetailRow) {
  const std::string longest =
      "Vereinsmeisterschaft der Jugend im Slotracing Herbst 2026 Endlauf Wiederholung.pro";
  for (const char* name : {"vereinsmeisterschaft2025.pro", "vereinsmeisterschaft2026.pro",
                           "verein~1.pro", "Saisonauswertung", "Saisonauswertung.sicherung"})
    touch(dir() + "/" + name);
  touch(dir() + "/" + longest);
  fs::create_directory(dir() + "/vereinsmeisterschaften");
  // Sorted by bytes: the two Saison names, the longest (capital V), the two seasons, the
  // folder, then verein~1.pro ("~" after the letters). Enter on slot 7 takes its whole name.
  Text chosen =
      choose(dir() + "/*.*", {"Right", "Right", "Right", "Right", "Right", "Right", "Enter"});
  EXPECT_EQ(chosen, dir() + "/vereinsmeisterschaft2026.pro");
  const plat::ScreenImage& page = keys.screens[0];
  std::vector<std::string> shown;
  for (int n = 3; n <= 9; ++n) shown.push_back(slot(page, n));
  EXPECT_EQ(shown, (std::vector<std::string>{"Saisonausw~1", "Saisonausw~2", "Verein~1.pro",
                                             "verein~2.pro", "verein~3.pro", "vereinsme~1/",
                                             "verein~1.pro"}));
  // The detail row names the highlighted file whole, cut only at the row's end.
  EXPECT_EQ(cellsOf(keys.screens[4], 25, 11, 80), longest.substr(0, 70));
  EXPECT_EQ(cellsOf(keys.screens[5], 25, 11, 40), "vereinsmeisterschaft2025.pro: ");
  EXPECT_EQ(cellsOf(keys.screens[6], 25, 11, 40), "vereinsmeisterschaft2026.pro: ");
}

TEST_F(Chooser, NameEncodings) {
  // UTF-8 names are shown in CP437; a name stored in CP437 bytes is shown as it is. The
  // chosen path keeps the bytes of the file system.
  touch(dir() + "/L\xc3\xa4ufe.pro");
  touch(dir() + "/M\x84rz.pro");
  EXPECT_EQ(choose(dir() + "/*.pro", {"Enter"}), dir() + "/L\xc3\xa4ufe.pro");
  EXPECT_EQ(slot(keys.screens[0], 1), "Läufe.pro   ");
  EXPECT_EQ(slot(keys.screens[0], 2), "März.pro    ");
}

TEST_F(Chooser, EmptyMaskListsTheCurrentDirectory) {
  touch(dir() + "/hier.dat");
  fs::path old = fs::current_path();
  fs::current_path(dir());
  EXPECT_EQ(normaliseMask(""), dir() + "/*.*");
  EXPECT_EQ(normaliseMask("*.pro"), dir() + "/*.pro");
  EXPECT_EQ(normaliseMask("sub/x"), dir() + "/sub/x.*");
  EXPECT_EQ(normaliseMask("/a/b/../c/./*.pro"), "/a/c/*.pro");
  EXPECT_EQ(choose("", {"End", "Enter"}), dir() + "/hier.dat");
  EXPECT_EQ(currentDirectory(), dir());
  fs::current_path("/");
  EXPECT_EQ(currentDirectory(), "/");
  EXPECT_EQ(normaliseMask("*.pro"), "/*.pro");
  fs::current_path(old);
}

TEST_F(Console, FileChecks) {
  zvtest::TempDir t;
  std::string d = t.work();
  zvtest::writeFile(d + "/drei.txt", "eins\r\nzwei\r\ndrei\r\n");
  zvtest::writeFile(d + "/lf.txt", "a\nb");
  zvtest::writeFile(d + "/leer.txt", "");
  EXPECT_TRUE(fileExists(d + "/drei.txt"));
  EXPECT_FALSE(fileExists(d));
  EXPECT_FALSE(fileExists(d + "/fehlt.txt"));
  EXPECT_FALSE(fileExists(""));
  // A named pipe without a writer is no data file, and neither check may wait on it.
  ASSERT_EQ(mkfifo((d + "/rohr").c_str(), 0644), 0);
  EXPECT_FALSE(fileExists(d + "/rohr"));
  EXPECT_FALSE(canCreateFile(d + "/rohr"));

  EXPECT_EQ(countLines(d + "/drei.txt"), 3);
  EXPECT_EQ(takeConversionStatus(), 0);
  EXPECT_EQ(countLines(d + "/lf.txt"), 2);
  EXPECT_EQ(countLines(d + "/leer.txt"), 0);
  EXPECT_EQ(takeConversionStatus(), 0);
  EXPECT_EQ(countLines(d + "/fehlt.txt"), 0);
  EXPECT_EQ(takeConversionStatus(), 1);

  EXPECT_TRUE(canCreateFile(d + "/neu.pro"));
  EXPECT_FALSE(fs::exists(d + "/neu.pro"));
  EXPECT_FALSE(canCreateFile(d + "/fehlt/neu.pro"));
  EXPECT_TRUE(canCreateFile(d + "/drei.txt"));
  EXPECT_EQ(zvtest::readFile(d + "/drei.txt").size(), 18u) << "an existing file is never emptied";

  // An existing file: without ask no question, with ask the J/N answer.
  press({});
  EXPECT_TRUE(confirmTargetFile(d + "/drei.txt", false));
  press({"\"n\""});
  EXPECT_FALSE(confirmTargetFile(d + "/drei.txt", true));
  EXPECT_NE(rowOf(keys.screens[0], 24).find("Datei bereits vorhanden. Überschreiben (J/N)?"),
            std::string::npos);
  EXPECT_EQ(cellsOf(keys.screens[0], 23, 16, 16), "┌");
  press({"\"j\""});
  EXPECT_TRUE(confirmTargetFile(d + "/drei.txt", true));
  press({});
  EXPECT_TRUE(confirmTargetFile(d + "/neu.pro", true));
  press({"Esc"});
  EXPECT_FALSE(confirmTargetFile(d + "/fehlt/neu.pro", true));
  EXPECT_NE(rowOf(keys.screens[0], 24).find("Dateiname oder Laufwerk nicht ok!"),
            std::string::npos);
  EXPECT_TRUE(allKeysUsed());
}

TEST(FileNames, ForceExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"rennen", "rennen.pro"},
      {"rennen.txt", "rennen.pro"},
      {"rennen.", "rennen.pro"},
      {"a.b/rennen", "a.b/rennen.pro"},
      {"/x/a.b/rennen.alt", "/x/a.b/rennen.pro"},
      {"a.b.c", "a.pro"},
      {"./rennen", "./rennen.pro"},
      {".versteckt", ".versteckt.pro"},
      {"Lauf 1994", "Lauf 1994.pro"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(forceExtension(in, ".pro"), out) << in;
  EXPECT_EQ(forceExtension("fahrer.txt", ".dat"), "fahrer.dat");
}

TEST(FileNames, ForcedExtensionFindsTheFileInAnyLetterCase) {
  zvtest::TempDir t;
  const std::string d = t.work();
  zvtest::writeFile(d + "/RENNEN.PRO", "");
  zvtest::writeFile(d + "/Lauf.Pro", "");
  zvtest::writeFile(d + "/lauf.pro", "");
  const std::pair<std::string, std::string> cases[] = {
      {d + "/rennen", d + "/RENNEN.PRO"},     {d + "/RENNEN.PRO", d + "/RENNEN.PRO"},
      {d + "/Rennen.txt", d + "/RENNEN.PRO"}, {d + "/lauf.txt", d + "/lauf.pro"},  // exact wins
      {d + "/LAUF", d + "/Lauf.Pro"},  // of several, the first in byte order
      {d + "/neu", d + "/neu.pro"},           {d + "/fehlt/rennen", d + "/fehlt/rennen.pro"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(forceExtension(in, ".pro"), out) << in;
}
