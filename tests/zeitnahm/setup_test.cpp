// Setting a race up: the mode menu, the protocol name, the two forms, saving and declining.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "zflowsupport.h"

using namespace zvtest;
using namespace zflow;

namespace {

using Keys = std::vector<std::string>;

// Name entry "rennen" up to the mode menu.
const Keys kNameKeys{"\"N\"", "25", "\"rennen\"", "Enter"};

}  // namespace

TEST(ZeitnahmSetUp, ModeMenuLeadsToGroupRaceFreeRaceOrTheMissingModule) {
  struct Case {
    const char* what;
    Keys keys;           // after the name
    const char* header;  // first line of the file written, or nullptr for none
    const char* shown;   // a text some screen shows
  };
  const Case cases[] = {
      {"Esc: group race",
       Keys{"Esc", "Esc", "Esc", "Enter", "Enter", "\"1\"", "Enter", "\"2\"", "Enter", "Enter",
            "\"J\""},
       "PROTOKOLL2_94", "Wieviele Vorlaufgruppen (Finali) sollen gebildet werden : 2"},
      {"Frei: free race", Keys{"Enter", "Enter", "Esc", "\"J\""}, "PROTOKOLL2FREI",
       "Ampelsteuerung (J/N) : N"},
      {"OeFMAV: not installed", Keys{"Up", "Enter", "Esc"}, nullptr,
       "Dieses Modul ist leider noch nicht installiert"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    prepareRaceFolder(dir, numberedDrivers(2));
    RunResult r = startZeitnahm(dir, kNameKeys + c.keys);
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    EXPECT_TRUE(anyScreenShows(r, "Geben Sie den Austragungsmodus an")) << c.what;
    EXPECT_TRUE(anyScreenShows(r, "[Esc]: Gruppenrennen mit Vorläufen und Finale")) << c.what;
    EXPECT_TRUE(anyScreenShows(r, c.shown)) << c.what;
    if (c.header == nullptr) {
      EXPECT_FALSE(fileExists(dir.file("rennen.pro"))) << c.what;
      continue;
    }
    std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_EQ(lines[0], c.header) << c.what;
  }
}

TEST(ZeitnahmSetUp, DefaultsOfBothFormsAreSavedAsTyped) {
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(2));
  RunResult r = startZeitnahm(dir, kNameKeys + Keys{"Enter", "Enter", "Esc", "\"J\""});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> free = fileLines(dir.file("rennen.pro"));
  ASSERT_GE(free.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(free.begin() + 1, free.begin() + 8),
            (std::vector<std::string>{"", "184", "N", "N", "N", "1", "2"}));

  r = startZeitnahm(dir, Keys{"\"N\"", "25", "\"gruppe\"", "Enter", "Esc", "Esc", "Esc", "Enter",
                              "Enter", "\"2\"", "Enter", "\"1\"", "Enter", "Enter", "\"J\""});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> group = fileLines(dir.file("gruppe.pro"));
  ASSERT_GE(group.size(), 17u);
  EXPECT_EQ(std::vector<std::string>(group.begin() + 1, group.begin() + 17),
            (std::vector<std::string>{"2", "3", "10", "1", "15", "", "179", "N", "N", "N", "1", "2",
                                      "2", "1", "1", "2"}));
  // Group A holds driver 2, group B driver 1, as typed.
  EXPECT_EQ(group[16], "2");
  EXPECT_EQ(group[17], "Vorn2");
  EXPECT_EQ(group[28], "Ende Fahrer 1 Gruppe 1");
  EXPECT_EQ(group[29], "1");
  EXPECT_EQ(group.size(), 1u + 11 + 1 + 1 + 2 + 2 * 13 + 2);
  EXPECT_EQ(group[group.size() - 2], "# 0#");
}

TEST(ZeitnahmSetUp, NameGetsTheProtocolExtensionOnItsLastComponent) {
  struct Case {
    const char* typed;
    const char* created;
  };
  const Case cases[] = {{"lauf", "lauf.pro"},
                        {"lauf.txt", "lauf.pro"},
                        {"lauf.x.y", "lauf.pro"},
                        {"sub.d/lauf.1", "sub.d/lauf.pro"}};
  for (const Case& c : cases) {
    TempDir dir;
    prepareRaceFolder(dir, numberedDrivers(1));
    std::filesystem::create_directory(dir.file("sub.d"));
    RunResult r = startZeitnahm(dir, Keys{"\"N\"", "25", std::string("\"") + c.typed + "\"",
                                          "Enter", "Enter", "Enter", "Esc", "\"J\""});
    ASSERT_EQ(r.exitCode, 0) << c.typed << "\n" << r.err;
    EXPECT_TRUE(fileExists(dir.file(c.created))) << c.typed;
  }
  // Behind the preset directory the name box takes a name as long as its row allows.
  {
    TempDir dir;
    prepareRaceFolder(dir, numberedDrivers(1));
    std::filesystem::create_directory(dir.file("sub.d"));
    const std::string typed = "sub.d/vereinsmeisterschaft-herbst";
    ASSERT_GT(dir.work().size() + 1 + typed.size(), 50u);
    RunResult r = startZeitnahm(
        dir, Keys{"\"N\"", "\"" + typed + "\"", "Enter", "Enter", "Enter", "Esc", "\"J\""});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fileExists(dir.file(typed + ".pro")));
  }
  // Return on the preset directory names no file: refused, no hidden ".pro" made.
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(1));
  RunResult r = startZeitnahm(dir, Keys{"\"N\"", "Enter", "Esc", "Enter", "Enter", "Esc", "\"J\""});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "Datei kann nicht erzeugt werden"));
  EXPECT_FALSE(fileExists(dir.file(".pro")));
}

TEST(ZeitnahmSetUp, AnsweringNToSpeichernSavesNothingInEitherKind) {
  struct Case {
    const char* what;
    Keys keys;
    const char* message;
  };
  const Case cases[] = {
      {"group race",
       Keys{"Esc", "Esc", "Esc", "Enter", "Enter", "\"1\"", "Enter", "\"2\"", "Enter", "Enter",
            "\"N\"", "Esc"},
       "Protokoll wurde nicht korrekt gespeichert"},
      {"free race", Keys{"Enter", "Enter", "Esc", "\"N\"", "Esc"},
       "Protokoll wurde nicht gespeichert"},
      {"group race, driver file not chosen", Keys{"Esc", "Esc", "Esc", "Esc", "Esc"},
       "Protokoll wurde nicht korrekt gespeichert"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    prepareRaceFolder(dir, numberedDrivers(2));
    RunResult r = startZeitnahm(dir, kNameKeys + c.keys);
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    EXPECT_TRUE(anyScreenShows(r, c.message)) << c.what;
    EXPECT_FALSE(fileExists(dir.file("rennen.pro"))) << c.what;
  }
}

TEST(ZeitnahmSetUp, ControlCharactersTypedIntoTheTitleCannotBreakTheProtocol) {
  // Ctrl+Z (26) would end the file on reading, Ctrl+J (10) would split the line: both are
  // stored as blanks, and the protocol loads.
  const Keys title{"\"Po\"", "26", "\"kal\"", "10", "\"!\""};
  struct Case {
    const char* what;
    Keys keys;
    std::size_t titleLine;  // 0-based line of the event title
    const char* loaded;     // shown once the protocol is loaded
  };
  const Case cases[] = {
      {"free race", Keys{"Enter", "Enter"} + title + Keys{"Esc", "\"J\""}, 1,
       "Waehlen Sie die Namen der Fahrer aus"},
      {"group race",
       Keys{"Esc", "Down", "Down", "Down", "Down", "Down"} + title +
           Keys{"Esc", "Esc", "Enter", "Enter", "\"1\"", "Enter", "\"2\"", "Enter", "Enter",
                "\"J\""},
       6, "Start mit [RETURN]"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    prepareRaceFolder(dir, numberedDrivers(2));
    RunResult r = startZeitnahm(dir, kNameKeys + c.keys);
    ASSERT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
    ASSERT_GT(lines.size(), c.titleLine) << c.what;
    EXPECT_EQ(lines[c.titleLine], "Po kal !") << c.what;
    r = startZeitnahm(dir, loadKeys());
    EXPECT_TRUE(anyScreenShows(r, c.loaded)) << c.what;
  }
}

TEST(ZeitnahmSetUp, ExistingProtocolIsReplacedOnlyAfterBothQuestions) {
  const std::string old = crlfLines({"alt"});
  {
    TempDir dir;  // N at the target check
    prepareRaceFolder(dir, numberedDrivers(2));
    writeFile(dir.file("rennen.pro"), old);
    RunResult r = startZeitnahm(dir, kNameKeys + Keys{"\"N\"", "Esc"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(anyScreenShows(r, "Datei bereits vorhanden. Überschreiben"));
    EXPECT_TRUE(anyScreenShows(r, "Datei kann nicht erzeugt werden"));
    EXPECT_EQ(readFile(dir.file("rennen.pro")), old);
  }
  for (const char* last : {"\"N\"", "\"J\""}) {
    TempDir dir;  // J at the target check, then the question before writing
    prepareRaceFolder(dir, numberedDrivers(2));
    writeFile(dir.file("rennen.pro"), old);
    Keys keys = kNameKeys + Keys{"\"J\"", "Esc",   "Esc",   "Esc",   "Enter", "Enter", "\"1\"",
                                 "Enter", "\"2\"", "Enter", "Enter", "\"J\"", last};
    if (std::string(last) == "\"N\"") keys.push_back("Esc");
    RunResult r = startZeitnahm(dir, keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(anyScreenShows(r, "Datei existiert bereits"));
    if (std::string(last) == "\"N\"")
      EXPECT_EQ(readFile(dir.file("rennen.pro")), old);
    else
      EXPECT_EQ(fileLines(dir.file("rennen.pro")).at(0), "PROTOKOLL2_94");
  }
}

TEST(ZeitnahmSetUp, ProtocolThatCannotBeWrittenIsRefusedBeforeTheForms) {
  // Root may write anything: the set-up runs as nobody.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run zeitnahm as another user";
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(2));
  for (const std::string& p : {dir.root(), dir.work(), dir.screens()})
    std::filesystem::permissions(p, std::filesystem::perms(0777));
  const std::string old = crlfLines({"alt"});
  writeFile(dir.file("rennen.pro"), old);
  std::filesystem::permissions(dir.file("rennen.pro"), std::filesystem::perms(0444));
  RunResult r = startZeitnahm(dir, kNameKeys + Keys{"Esc"}, {}, {}, 65534);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(anyScreenShows(r, "Datei kann nicht erzeugt werden"));
  EXPECT_FALSE(anyScreenShows(r, "Geben Sie den Austragungsmodus an"));
  EXPECT_EQ(readFile(dir.file("rennen.pro")), old);
}

TEST(ZeitnahmSetUp, CursorUpOnTheFirstItemGoesToTheLastAndReturnThereToTheFirst) {
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(3));
  // Up from item 1 to 11, type 7; Return back to item 1, type 3; Esc.
  Keys keys = kNameKeys + Keys{"Esc",   "Up",    "25",    "\"7\"", "Enter", "25",    "\"3\"",
                               "Esc",   "Esc",   "Enter", "Enter", "\"1\"", "Enter", "\"2\"",
                               "Enter", "\"3\"", "Enter", "Enter", "\"J\""};
  RunResult r = startZeitnahm(dir, keys);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ(lines[1], "3");   // groupCount
  EXPECT_EQ(lines[11], "7");  // preRunMinutes
}

TEST(ZeitnahmSetUp, FormRefusesNumbersOutsideTheirLimitsWithABeepAndKeepsTheField) {
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(2));
  std::string sound = dir.root() + "/sound";
  Keys keys =
      kNameKeys + Keys{"Esc",
                       // groupCount: refused x, 21, 0 (also when left with Esc); then 2
                       "25", "\"x\"", "Enter", "25", "\"21\"", "Enter", "25", "\"0\"", "Esc", "25",
                       "\"2\"", "Enter",
                       // heatsPerGroup 1.5 refused, then 3; heatMinutes "zehn", then 10
                       "25", "\"1.5\"", "Down", "25", "\"3\"", "Enter", "25", "\"zehn\"", "Enter",
                       "25", "\"10\"", "Enter",
                       // heatsDropped as it is; finalMinutes empty refused, then 15
                       "Enter", "25", "Enter", "25", "\"15\"", "Enter",
                       // title; trackLength 17,5 refused, then 180
                       "\"Pokal\"", "Enter", "25", "\"17,5\"", "Esc", "25", "\"180\"", "Esc", "Esc",
                       "Enter", "Enter", "\"1\"", "Enter", "\"2\"", "Enter", "Enter", "\"J\""};
  RunResult r = startZeitnahm(dir, keys, {}, {{"ZV_SOUND", sound}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(countSoundLines(sound), 7);
  EXPECT_TRUE(anyScreenShows(r, "Bitte eine ganze Zahl von 1 bis 20 eingeben"));
  EXPECT_TRUE(anyScreenShows(r, "Bitte eine ganze Zahl von 1 bis 9999 eingeben"));
  std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 8),
            (std::vector<std::string>{"2", "3", "10", "1", "15", "Pokal", "180"}));
}

TEST(ZeitnahmSetUp, FormRefusesAPlanOfMoreThan99RunsOrMoreHeatsStruckThanRun) {
  TempDir dir;
  prepareRaceFolder(dir, numberedDrivers(2));
  std::string sound = dir.root() + "/sound";
  Keys keys = kNameKeys + Keys{"Esc",
                               // 20 groups with 5 heats: 120 runs, refused at Esc on heatsPerGroup
                               "25", "\"20\"", "Enter", "25", "\"5\"", "Esc", "25", "\"4\"", "Esc",
                               // 4 heats give 100 runs: refused; 1 heat with 2 struck: refused at
                               // heatsDropped, mended to 1 (as many struck as run is a plan)
                               "25", "\"1\"", "Down", "Down", "25", "\"2\"", "Esc", "25", "\"1\"",
                               "Esc", "Esc", "Enter", "Enter", "\"1\"", "Enter", "\"2\"", "Enter",
                               "Enter", "\"J\""};
  RunResult r = startZeitnahm(dir, keys, {}, {{"ZV_SOUND", sound}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(countSoundLines(sound), 3);
  EXPECT_TRUE(anyScreenShows(r, "Höchstens 99 Läufe"));
  EXPECT_TRUE(anyScreenShows(r, "höchstens so viele Vorläufe gestrichen werden"));
  std::vector<std::string> lines = fileLines(dir.file("rennen.pro"));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 5),
            (std::vector<std::string>{"20", "1", "10", "1"}));
}
