// einstell headless: the file it writes after the key dialogue and the port choice.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/zvtest.h"

using namespace zvtest;

namespace {

const std::string kHeader = "TASTATURBELEGUNG und so";

std::string keyFile(const std::string& address, const std::string& keys) {
  std::vector<std::string> lines = {kHeader, address};
  for (char k : keys) lines.push_back(std::string(1, k));
  return crlfLines(lines);
}

// The lap keys the timing program uses without tast.kbd: the German keyboard rows, then the
// codes of F1..F10.
const std::string kDefaultKeys = std::string("1234567890qwertzuiopasdfghjkl\x94yxcvbnm,.-") +
                                 "\xfa\xf9\xf8\xf7\xf6\xf5\xf4\xf3\xf2\xf1";

// Fifty keys: "a".."x", then "A".."Z" (50 characters in all).
const std::string kLetters = "abcdefghijklmnopqrstuvwxyABCDEFGHIJKLMNOPQRSTUVWXY";

// Key-script lines that type the given characters one by one.
std::vector<std::string> typed(const std::string& chars) {
  std::vector<std::string> out;
  for (char c : chars) out.push_back(std::to_string(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::string> kBackToMenuAndEnd = {"Down", "Down", "Down", "Enter"};
const std::vector<std::string> kPortEntry = {"Down", "Enter"};

// Without a file (either answer to "Erzeugen") the keys held are the timing program's
// defaults, so a file written from them disables no lap key.
TEST(Einstell, WithoutFileAnswerNThenPortWritesAddressAndTheDefaultKeys) {
  TempDir dir;
  RunResult r = runProgram("einstell", dir,
                           {.keys = std::vector<std::string>{"\"N\""} + kPortEntry +
                                    std::vector<std::string>{"Down", "Enter"} + kBackToMenuAndEnd});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("tast.kbd")), keyFile("$278", kDefaultKeys));
  EXPECT_NE(r.screenText(1).find("Datei tast.kbd leider nicht vorhanden"), std::string::npos);
}

TEST(Einstell, AnswerJToErzeugenCreatesTheFileAtOnce) {
  TempDir dir;
  RunResult r = runProgram("einstell", dir, {.keys = {"\"J\"", "End", "Enter"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("tast.kbd")), keyFile("$378", kDefaultKeys));
}

TEST(Einstell, TypedKeysKeptUnsavedAreSavedWithTheNextPortChoice) {
  TempDir dir;
  writeFile(dir.file("tast.kbd"), keyFile("$278", std::string(50, 'z')));
  std::string expectedKeys = kLetters;
  std::vector<std::string> keys = {"Enter", "\"J\""};
  // Driver 3 gets Esc (164), drivers 4 and 5 the same key, driver 6 Backspace, driver 7 F1.
  std::vector<std::string> fifty = typed(kLetters);
  fifty[2] = "Esc";
  expectedKeys[2] = static_cast<char>(164);
  fifty[4] = fifty[3];
  expectedKeys[4] = expectedKeys[3];
  fifty[5] = "Backspace";
  expectedKeys[5] = 8;
  fifty[6] = "F1";
  expectedKeys[6] = static_cast<char>(250);
  keys = keys + fifty + std::vector<std::string>{"\"N\""};
  keys = keys + kPortEntry + std::vector<std::string>{"Enter"} + kBackToMenuAndEnd;

  RunResult r = runProgram("einstell", dir, {.keys = keys});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("tast.kbd")), keyFile("$378", expectedKeys));
}

TEST(Einstell, NotSavingLeavesTheFileAlone) {
  TempDir dir;
  std::string before = keyFile("632", std::string(50, 'z'));
  writeFile(dir.file("tast.kbd"), before);
  RunResult r = runProgram("einstell", dir,
                           {.keys = std::vector<std::string>{"Enter", "\"J\""} + typed(kLetters) +
                                    std::vector<std::string>{"\"N\"", "End", "Enter"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("tast.kbd")), before);
}

TEST(Einstell, KeyDialogueShowsTheGridAndSavesWithJ) {
  TempDir dir;
  writeFile(dir.file("tast.kbd"), keyFile("632", kLetters));
  std::string reversed(kLetters.rbegin(), kLetters.rend());
  RunResult r = runProgram("einstell", dir,
                           {.keys = std::vector<std::string>{"Enter", "\"J\""} + typed(reversed) +
                                    std::vector<std::string>{"\"J\"", "End", "Enter"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The address read is kept as it was.
  EXPECT_EQ(readFile(dir.file("tast.kbd")), keyFile("632", reversed));
  std::string grid = r.screenText(2);  // the present keys, asked whether to change them
  EXPECT_EQ(cells(grid, 1, 35, 50), "TASTATURBELEGUNG");
  EXPECT_EQ(cells(grid, 5, 2, 13), "Fahrer 1 : a");
  EXPECT_EQ(cells(grid, 22, 2, 14), "Fahrer 18 : r");
  EXPECT_EQ(cells(grid, 5, 22, 34), "Fahrer 19 : s");
  EXPECT_EQ(cells(grid, 18, 42, 54), "Fahrer 50 : Y");
  EXPECT_EQ(cells(grid, 19, 42, 52), std::string(11, ' '));
}

TEST(Einstell, KeysTheLineFormatCannotHoldAreRefused) {
  TempDir dir;
  writeFile(dir.file("tast.kbd"), keyFile("632", kLetters));
  // Line feed, Ctrl+Z and Enter (a carriage return would end its line, so the driver
  // would have no key when the file is read) are asked again with a beep; the next key is
  // taken.
  std::vector<std::string> fifty = typed(kLetters);
  fifty.insert(fifty.begin(), {"10", "26", "Enter"});
  RunResult r = runProgram("einstell", dir,
                           {.keys = std::vector<std::string>{"Enter", "\"J\""} + fifty +
                                    std::vector<std::string>{"\"J\"", "End", "Enter"},
                            .env = {{"ZV_SOUND", dir.root() + "/sound"}}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("tast.kbd")), keyFile("632", kLetters));
  EXPECT_FALSE(readFile(dir.root() + "/sound").empty());  // the refusals beeped
}

TEST(Einstell, KeyFileCopiedFromThePcInCapitalsIsReadAndRewrittenInPlace) {
  TempDir dir;
  writeFile(dir.file("TAST.KBD"), keyFile("$278", kLetters) + "\x1a");  // Ctrl+Z as DOS left it
  RunResult r = runProgram(
      "einstell", dir, {.keys = kPortEntry + std::vector<std::string>{"Esc"} + kBackToMenuAndEnd});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("TAST.KBD")), keyFile("$278", kLetters));
  EXPECT_FALSE(fileExists(dir.file("tast.kbd")));
}

TEST(Einstell, TypedAddressMustBeAWholeNumber) {
  struct Case {
    std::vector<std::string> typing;  // keys in the input box, which starts with "$"
    std::string address;
  };
  const std::vector<std::string> ownEntry = {"Down", "Down", "Down", "Enter"};
  const Case cases[] = {
      {{"\"2bc\"", "Enter"}, "$2bc"},
      {{"Backspace", "\"632\"", "Enter"}, "632"},
      {{"Esc"}, "$278"},  // Esc keeps the address held
      // "$" alone and "$x" are refused with a hint and asked again.
      {{"Enter", "\"x\"", "Enter", "\"3BC\"", "Enter"}, "$3BC"},
      {{"Backspace", "Enter"}, "$278"},  // an emptied field counts as Esc
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("tast.kbd"), keyFile("$278", kLetters));
    RunResult r =
        runProgram("einstell", dir, {.keys = kPortEntry + ownEntry + c.typing + kBackToMenuAndEnd});
    ASSERT_EQ(r.exitCode, 0) << c.address << "\n" << r.err;
    EXPECT_EQ(readFile(dir.file("tast.kbd")), keyFile(c.address, kLetters)) << c.address;
  }
}

TEST(Einstell, RefusedAddressIsExplained) {
  TempDir dir;
  RunResult r = runProgram(
      "einstell", dir,
      {.keys = std::vector<std::string>{"\"N\""} + kPortEntry +
               std::vector<std::string>{"Down", "Down", "Down", "Enter", "\"q\"", "Enter", "Esc"} +
               kBackToMenuAndEnd});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  bool shown = false;
  for (int n = 1; n <= r.screenCount(); ++n)
    shown |= row(r.screenText(n), 25).find("Keine gültige Adresse") != std::string::npos;
  EXPECT_TRUE(shown);
  // Nothing was ever loaded or chosen: the default address is written.
  EXPECT_EQ(readFile(dir.file("tast.kbd")), keyFile("$378", kDefaultKeys));
}

TEST(Einstell, UnusableFileIsReportedAndKeysSavedWithTheDefaultAddress) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"wrong header", crlfLines({"falscher Kopf", "632"})},
      {"empty file", ""},
      {"cut short after ten keys", keyFile("632", kLetters.substr(0, 10))},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("tast.kbd"), c.bytes);
    RunResult r =
        runProgram("einstell", dir,
                   {.keys = std::vector<std::string>{"Esc", "Enter", "\"J\""} + typed(kLetters) +
                            std::vector<std::string>{"\"J\"", "End", "Enter"}});
    ASSERT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    EXPECT_NE(r.screenText(1).find("Mit der Datei tast.kbd stimmt was nicht"), std::string::npos)
        << c.what;
    // Nothing of the file was taken: the grid showed the default keys, the default address is
    // written.
    EXPECT_EQ(cells(r.screenText(3), 5, 2, 13), "Fahrer 1 : 1") << c.what;
    EXPECT_EQ(readFile(dir.file("tast.kbd")), keyFile("$378", kLetters)) << c.what;
  }
}

TEST(Einstell, LongAddressLinesKeepTheirValue) {
  struct Case {
    const char* line;
    const char* written;
  };
  for (Case c : {Case{"$0378", "$378"}, Case{"00888", "$378"}, Case{" 888  ", "888"},
                 Case{"$3BC", "$3BC"}, Case{"junk", "$378"}}) {
    TempDir dir;
    writeFile(dir.file("tast.kbd"), keyFile(c.line, kLetters));
    RunResult r = runProgram("einstell", dir,
                             {.keys = std::vector<std::string>{"Enter", "\"J\""} + typed(kLetters) +
                                      std::vector<std::string>{"\"J\"", "End", "Enter"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("tast.kbd")), keyFile(c.written, kLetters)) << c.line;
  }
}

TEST(Einstell, KeyFileThatCannotBeWrittenIsReportedAndTheKeysKept) {
  // Root may write anything: einstell runs as nobody.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run einstell as another user";
  TempDir dir;
  for (const std::string& p : {dir.root(), dir.work(), dir.screens()}) chmod(p.c_str(), 0777);
  const std::string before = keyFile("632", kLetters);
  writeFile(dir.file("tast.kbd"), before);
  chmod(dir.file("tast.kbd").c_str(), 0444);
  std::string reversed(kLetters.rbegin(), kLetters.rend());
  // The failed save is reported; the menu comes back and the typed keys are still shown.
  RunResult r = runProgram(
      "einstell", dir,
      {.keys = std::vector<std::string>{"Enter", "\"J\""} + typed(reversed) +
               std::vector<std::string>{"\"J\"", "Esc", "Enter", "\"N\"", "End", "Enter"},
       .runAsUid = 65534});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  bool reported = false;
  for (int n = 1; n <= r.screenCount(); ++n)
    reported = reported ||
               r.screenText(n).find("tast.kbd kann nicht geschrieben werden") != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_EQ(readFile(dir.file("tast.kbd")), before);
  std::string lastGrid;
  for (int n = 1; n <= r.screenCount(); ++n)
    if (cells(r.screenText(n), 1, 35, 50) == "TASTATURBELEGUNG") lastGrid = r.screenText(n);
  EXPECT_EQ(cells(lastGrid, 5, 2, 13), "Fahrer 1 : " + reversed.substr(0, 1));
}

TEST(Einstell, EntryThreeChangesNothing) {
  TempDir dir;
  std::string before = keyFile("632", kLetters);
  writeFile(dir.file("tast.kbd"), before);
  RunResult r =
      runProgram("einstell", dir, {.keys = {"Down", "Down", "Enter", "Esc", "End", "Enter"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("tast.kbd")), before);
  ASSERT_GE(r.screenCount(), 5);
  EXPECT_EQ(r.screenText(4), r.screenText(1));  // the menu again, as it first appeared
  EXPECT_EQ(r.screenText(5), r.screenText(1));  // and so after Esc
}

// The menu has its four entries: End and Up from the first entry both reach "Zurueck", and
// the lap counter's key stands on a free row beside them.
TEST(Einstell, MenuEndsOnZurueckByEndAndByUp) {
  for (const char* move : {"End", "Up"}) {
    TempDir dir;
    writeFile(dir.file("tast.kbd"), keyFile("632", kLetters));
    RunResult r = runProgram("einstell", dir, {.keys = {move, "Enter"}});
    ASSERT_EQ(r.exitCode, 0) << move << r.err;
    EXPECT_EQ(cells(r.finalText(), 16, 35, 41), "Zurueck") << move;
    EXPECT_EQ(cells(r.finalText(), 18, 35, 51), "F5: Rundenzaehler") << move;
    EXPECT_FALSE(fileExists(dir.file("zaehler.cfg"))) << move;
  }
}

}  // namespace

// F5 in the menu: the lap counter's own file zaehler.cfg beside tast.kbd, rewritten after
// every change; tast.kbd is not touched.
TEST(Einstell, LapCounterEntryWritesItsOwnFile) {
  TempDir dir;
  RunResult r = runProgram("einstell", dir,
                           {.keys = {"\"N\"", "F5",  // no tast.kbd; the lap counter's key
                                     "Down",  "Down",  "Enter", "\"127.0.0.1:5403\"",
                                     "Enter",  // counter on the network
                                     "Down",  "Down",  "Enter", "\"3\"",
                                     "Enter", "\"1\"", "Enter",  // lane 3 is driver 1
                                     "Down",  "Enter", "\"N\"",  // no start light at the device
                                     "Down",  "Enter", "End",   "Enter"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("zaehler.cfg")),
            crlfLines({"RUNDENZAEHLER und so", "zround-tcp", "127.0.0.1:5403", "N", "3=1"}));
  EXPECT_FALSE(fileExists(dir.file("tast.kbd")));
  EXPECT_NE(r.finalText().find("Rundenzaehler"), std::string::npos);
}

TEST(Einstell, LapCounterEntryRefusesABadHostAndReportsABadFile) {
  TempDir dir;
  writeFile(dir.file("zaehler.cfg"), "kaputt\r\n");
  writeFile(dir.file("tast.kbd"), keyFile("$378", kDefaultKeys));
  RunResult r = runProgram("einstell", dir,
                           {.keys = {"F5", "Esc", "Down", "Down", "Enter", "\"rechner\"", "Enter",
                                     "Esc", "Esc", "End", "Enter"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  bool reported = false, refused = false;
  for (int n = 1; n <= r.screenCount(); ++n) {
    reported |=
        r.screenText(n).find("Mit der Datei zaehler.cfg stimmt was nicht") != std::string::npos;
    refused |= r.screenText(n).find("Bitte Rechner:Port eingeben") != std::string::npos;
  }
  EXPECT_TRUE(reported);
  EXPECT_TRUE(refused);
  EXPECT_EQ(readFile(dir.file("zaehler.cfg")), "kaputt\r\n");  // nothing accepted, nothing written
}
