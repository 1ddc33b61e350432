// The driver-file editor run headless: choosing and creating the file, moving through the
// form, what is saved, and the files it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "racefiles/driverfile.h"
#include "tests/support/zvtest.h"

using namespace zvtest;

namespace {

const char* kCtrlY = "25";  // empties the prefilled name

std::vector<std::string> keysFor(const std::string& typedName, std::vector<std::string> edit,
                                 const char* saveAnswer) {
  std::vector<std::string> keys{"\"N\"", kCtrlY, "\"" + typedName + "\"", "Enter"};
  keys.insert(keys.end(), edit.begin(), edit.end());
  keys.push_back(std::string("\"") + saveAnswer + "\"");
  return keys;
}

std::vector<std::string> repeat(const std::string& key, int count) {
  return std::vector<std::string>(static_cast<std::size_t>(count), key);
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string emptyFileBytes() {
  std::vector<std::string> lines{"FAHRERDATEN"};
  for (int slot = 1; slot <= 100; ++slot) {
    lines.push_back(std::to_string(slot));
    for (int f = 0; f < 12; ++f) lines.emplace_back();
  }
  return crlfLines(lines);
}

struct FieldValue {
  int slot, field;
  std::string text;
};

// Every field of the file is empty except the listed ones.
void expectFields(const std::string& path, const std::vector<FieldValue>& expected,
                  const std::string& what) {
  auto table = std::make_unique<DriverFile>();
  ASSERT_EQ(readDriverFile(path, *table).status, DriverFileStatus::ok) << what;
  auto want = std::make_unique<DriverFile>();
  for (const FieldValue& v : expected) driverField(driverSlot(*want, v.slot), v.field) = v.text;
  for (int s = 1; s <= 100; ++s)
    for (int f = 1; f <= 12; ++f)
      EXPECT_EQ(driverField(driverSlot(*table, s), f), driverField(driverSlot(*want, s), f))
          << what << ": slot " << s << " field " << f;
}

// The first screen dump that shows the text, or an empty text.
std::string screenShowing(const RunResult& r, const std::string& text) {
  for (int n = 1; n <= r.screenCount(); ++n)
    if (r.screenText(n).find(text) != std::string::npos) return r.screenText(n);
  return {};
}

}  // namespace

TEST(Starter, NameGetsTheDatSuffixAndAMissingFileIsCreated) {
  struct Case {
    std::string typed, created;
  };
  const Case cases[] = {
      {"rennen.txt", "rennen.dat"},
      {"rennen", "rennen.dat"},
      // Only the last path component is cut: the directory lauf.93 is kept.
      {"lauf.93/fahrer", "lauf.93/fahrer.dat"},
      {"alt.DAT", "alt.DAT"},  // a .dat suffix in any case is kept as typed
  };
  for (const Case& c : cases) {
    TempDir dir;
    mkdir(dir.file("lauf.93").c_str(), 0755);
    // Answering N to the save question leaves the freshly created, empty file.
    RunResult r = runProgram("starter", dir, {.keys = keysFor(c.typed, {"Esc"}, "N")});
    ASSERT_EQ(r.exitCode, 0) << c.typed << "\n" << r.err;
    EXPECT_EQ(readFile(dir.file(c.created)), emptyFileBytes()) << c.typed;
    if (c.typed != c.created) {
      EXPECT_FALSE(fileExists(dir.file(c.typed))) << c.typed;
    }
  }
}

TEST(Starter, NameBoxIsPrefilledWithTheCurrentDirectory) {
  TempDir dir;
  // Typing behind the prefill gives a file in the current directory; saved without typing
  // anything it stays identical to the created one.
  RunResult r =
      runProgram("starter", dir, {.keys = {"\"N\"", "\"rennen\"", "Enter", "Esc", "\"J\""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("rennen.dat")), emptyFileBytes());
  std::string box = screenShowing(r, ">> Dateiname <<");
  ASSERT_FALSE(box.empty());
  EXPECT_NE(row(box, 13).find(dir.work() + "/"), std::string::npos) << row(box, 13);

  // Behind the prefill, a name in a subfolder is taken whole, as far as the row allows.
  mkdir(dir.file("lauf.93").c_str(), 0755);
  r = runProgram("starter", dir,
                 {.keys = {"\"N\"", "\"lauf.93/vereinsmeisterschaft\"", "Enter", "Esc", "\"N\""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("lauf.93/vereinsmeisterschaft.dat")), emptyFileBytes());
}

TEST(Starter, UmlautsInTheFolderAndTheTypedNameAreTheFileSystemsOwn) {
  TempDir dir;
  // The program's folder is ".../Läufe" (a UTF-8 name, as Linux stores it).
  const std::string folder = dir.root() + "/Läufe";
  ASSERT_EQ(rename(dir.work().c_str(), folder.c_str()), 0);
  ASSERT_EQ(symlink(folder.c_str(), dir.work().c_str()), 0);
  RunResult r =
      runProgram("starter", dir, {.keys = {"\"N\"", "\"müller\"", "Enter", "Esc", "\"N\""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string box = screenShowing(r, ">> Dateiname <<");
  ASSERT_FALSE(box.empty());
  EXPECT_NE(row(box, 13).find("/Läufe/"), std::string::npos) << row(box, 13);
  EXPECT_EQ(readFile(folder + "/müller.dat"), emptyFileBytes());
}

TEST(Starter, HelpFileCopiedFromThePcInCapitalsIsShown) {
  TempDir dir;
  writeFile(dir.file("SYSHELP.HLP"),
            crlfLines({"#HilfeEingabefeld", "8 3 72 10", " Hilfe vom PC ", "", " Text", "#end"}));
  RunResult r = runProgram(
      "starter", dir, {.keys = {"\"N\"", "\"rennen\"", "Enter", "Alt+H", "Esc", "Esc", "\"N\""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(screenShowing(r, "Hilfe vom PC"), "");
}

TEST(Starter, FormMovesAndSavesByTheEndKeys) {
  struct Case {
    const char* what;
    std::vector<std::string> edit;
    std::vector<FieldValue> saved;
  };
  const Case cases[] = {
      {"a text left with Esc is saved", {"Enter", "\"Jürgen\"", "Esc"}, {{1, 2, "J\x81rgen"}}},
      {"Enter on field 12 of slot 100 goes to field 1 of slot 100",
       repeat("PgDn", 99) + repeat("Enter", 11) +
           std::vector<std::string>{"\"x\"", "Enter", "\"7\"", "Esc"},
       {{100, 12, "x"}, {100, 1, "7"}}},
      {"Page down at slot 100 stays in the field",
       repeat("PgDn", 99) + std::vector<std::string>{"Enter", "Enter", "PgDn", "\"y\"", "Esc"},
       {{100, 3, "y"}}},
      {"Up on field 1 of slot 1 goes to field 12 of slot 1",
       {"Up", "\"z\"", "Esc"},
       {{1, 12, "z"}}},
      {"Down after field 12 goes to the next slot, Up back",
       {"Up", "Down", "\"5\"", "Up", "\"q\"", "Esc"},
       {{2, 1, "5"}, {1, 12, "q"}}},
      {"Page up at slot 1 stays in the field", {"Enter", "PgUp", "\"w\"", "Esc"}, {{1, 2, "w"}}},
      {"Page up goes to field 1 of the previous slot",
       {"PgDn", "PgDn", "Enter", "PgUp", "\"v\"", "Esc"},
       {{2, 1, "v"}}},
      {"other end keys stay in the field",
       {"\"a\"", "F1", "Alt+X", "\"b\"", "Esc"},
       {{1, 1, "ab"}}},
      {"slots keep their place", {"PgDn", "PgDn", "PgDn", "\"4\"", "Esc"}, {{4, 1, "4"}}},
      {"input lengths",
       {"\"123\"", "Enter", "Enter", "Enter", "\"123456\"", "Down", "Down", "Down",
        "\"12345678901\"", "Esc"},
       {{1, 1, "12"}, {1, 4, "1234"}, {1, 7, "1234567890"}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunResult r = runProgram("starter", dir, {.keys = keysFor("f", c.edit, "J")});
    ASSERT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    expectFields(dir.file("f.dat"), c.saved, c.what);
  }
}

TEST(Starter, EditScreenShowsLabelsSlotNumberAndValues) {
  TempDir dir;
  auto table = std::make_unique<DriverFile>();
  driverSlot(*table, 1).startNumber = "3";
  driverSlot(*table, 1).lastName = "Öller"_cp;
  driverSlot(*table, 2).startNumber = "8";
  driverSlot(*table, 2).remark = "Ersatzwagen";
  ASSERT_EQ(writeDriverFile(dir.file("verein.dat"), *table), 0);

  // J picks the file in the chooser; slot 1 is shown, then slot 2 after Page down.
  RunResult r = runProgram("starter", dir, {.keys = {"\"J\"", "Enter", "PgDn", "Esc", "\"N\""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string first = screenShowing(r, "Datensatznummer : 1 ");
  ASSERT_FALSE(first.empty());
  const char* labels[] = {"Startnummer .....", "Vorname .........", "Nachname ........",
                          "Postleitzahl ....", "Adresse .........", "Verein ..........",
                          "Quarz 1 .........", "Quarz 2 .........", "Quarz 3 .........",
                          "Auto ............", "Motor ...........", "Bemerkung ......."};
  for (int f = 0; f < 12; ++f) EXPECT_EQ(cells(first, 5 + f, 5, 21), labels[f]);
  EXPECT_EQ(cells(first, 2, 5, 23), "Datensatznummer : 1");
  EXPECT_EQ(cells(first, 5, 23, 24), "3 ");
  EXPECT_EQ(cells(first, 7, 23, 27), "Öller");
  std::string second = screenShowing(r, "Datensatznummer : 2");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(cells(second, 5, 23, 24), "8 ");
  EXPECT_EQ(cells(second, 7, 23, 27), "     ");
  EXPECT_EQ(cells(second, 16, 23, 33), "Ersatzwagen");
}

TEST(Starter, UpperCaseFileFromThePcIsEditedInPlace) {
  TempDir dir;
  auto table = std::make_unique<DriverFile>();
  driverSlot(*table, 1).startNumber = "1";
  ASSERT_EQ(writeDriverFile(dir.file("FAHRER.DAT"), *table), 0);
  RunResult r =
      runProgram("starter", dir, {.keys = {"\"J\"", "Enter", "Enter", "\"Eva\"", "Esc", "\"J\""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectFields(dir.file("FAHRER.DAT"), {{1, 1, "1"}, {1, 2, "Eva"}}, "FAHRER.DAT");
  EXPECT_FALSE(fileExists(dir.file("FAHRER.dat")));
}

TEST(Starter, OverlongTextFromAHandEditedFileSurvivesPassingThrough) {
  TempDir dir;
  auto table = std::make_unique<DriverFile>();
  driverSlot(*table, 1).startNumber = "123";
  driverSlot(*table, 1).postcode = "A-4020";
  ASSERT_EQ(writeDriverFile(dir.file("hand.dat"), *table), 0);
  RunResult r = runProgram(
      "starter", dir,
      {.keys = keysFor("hand", repeat("Enter", 12) + std::vector<std::string>{"Esc"}, "J")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectFields(dir.file("hand.dat"), {{1, 1, "123"}, {1, 4, "A-4020"}}, "overlong");
}

TEST(Starter, RefusedFilesAreLeftAsTheyWere) {
  std::string good = emptyFileBytes();
  std::string cutShort = good.substr(0, good.size() / 3);
  std::string badNumber = good;
  badNumber.replace(good.find("\r\n2\r\n"), 5, "\r\nzwei\r\n");
  std::string binary = "FAHRERDATEN\r\n";
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 97 + 13) % 256);
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"wrong header", "Fahrerdaten\r\n" + good.substr(13),
       "Die angegebene Datei ist keine Fahrerdatei"},
      {"a picture", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
       "Die angegebene Datei ist keine Fahrerdatei"},
      {"too few lines", cutShort,
       "Die Fahrerdatei ist beschädigt (Zeile 434) und wird nicht geladen"},
      {"number line not a number", badNumber,
       "Die Fahrerdatei ist beschädigt (Zeile 15) und wird nicht geladen"},
      {"binary after the header", binary,
       "Die Fahrerdatei ist beschädigt (Zeile 2) und wird nicht geladen"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("kaputt.dat"), c.bytes);
    RunResult r =
        runProgram("starter", dir, {.keys = {"\"N\"", kCtrlY, "\"kaputt\"", "Enter", "Esc"}});
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    std::string box = screenShowing(r, ">> Fehler <<");
    EXPECT_NE(row(box, 24).find(c.message), std::string::npos) << c.what << "\n" << row(box, 24);
    EXPECT_EQ(screenShowing(r, "Datensatznummer"), "") << c.what;  // the form is not shown
    EXPECT_EQ(readFile(dir.file("kaputt.dat")), c.bytes) << c.what;
  }
}

TEST(Starter, TypedDriversOfAReadOnlyFileAreSavedUnderAnotherName) {
  // Root may write anything: the file is edited as nobody.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the editor as another user";
  TempDir dir;
  for (const std::string& p : {dir.root(), dir.work(), dir.screens()}) chmod(p.c_str(), 0777);
  auto table = std::make_unique<DriverFile>();
  driverSlot(*table, 1).startNumber = "1";
  ASSERT_EQ(writeDriverFile(dir.file("fahrer.dat"), *table), 0);
  chmod(dir.file("fahrer.dat").c_str(), 0444);
  const std::string before = readFile(dir.file("fahrer.dat"));
  RunResult r = runProgram("starter", dir,
                           {.keys = {"\"N\"", "\"fahrer\"", "Enter", "Enter", "\"Eva\"", "Esc",
                                     "\"J\"", "Esc", "\"J\"", kCtrlY, "\"kopie\"", "Enter"},
                            .runAsUid = 65534});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(screenShowing(r, "Datei kann nicht geschrieben werden"), "");
  EXPECT_EQ(readFile(dir.file("fahrer.dat")), before);
  expectFields(dir.file("kopie.dat"), {{1, 1, "1"}, {1, 2, "Eva"}}, "kopie.dat");
}

TEST(Starter, NameThatCannotBeCreated) {
  TempDir dir;
  RunResult r = runProgram("starter", dir,
                           {.keys = {"\"N\"", kCtrlY, "\"fehlt/rennen\"", "Enter", "Esc", "Esc"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(screenShowing(r, "Dateiname oder Laufwerk nicht ok!"), "");
  EXPECT_NE(screenShowing(r, "Angegebene Datei kann nicht erstellt werden"), "");
  EXPECT_FALSE(fileExists(dir.file("fehlt/rennen.dat")));
}

TEST(Starter, EnterOnThePrefilledDirectoryIsRefused) {
  TempDir dir;
  RunResult r = runProgram("starter", dir, {.keys = {"\"N\"", "Enter", "Esc", "Esc"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(screenShowing(r, "Dateiname oder Laufwerk nicht ok!"), "");
  EXPECT_NE(screenShowing(r, "Angegebene Datei kann nicht erstellt werden"), "");
  EXPECT_EQ(screenShowing(r, "Datensatznummer"), "");
  EXPECT_FALSE(fileExists(dir.file(".dat")));
}

TEST(Starter, EscInTheNameBoxEndsWithoutAFile) {
  TempDir dir;
  RunResult r = runProgram("starter", dir, {.keys = {"\"N\"", "\"rennen\"", "Esc"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(screenShowing(r, "Datensatznummer"), "");
  EXPECT_FALSE(fileExists(dir.file("rennen.dat")));
}
