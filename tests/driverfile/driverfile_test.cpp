// The driver file on disk: exact layout, round trips, what loads alike, what is refused,
// and that a failed save leaves the old file whole.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/textfile.h"
#include "racefiles/driverfile.h"
#include "tests/support/zvtest.h"

using namespace zvtest;

namespace {

// The lines of a driver file with the given number lines and field texts (slot-major).
std::vector<std::string> fileLines(const std::vector<std::string>& numberLines,
                                   const std::vector<std::vector<std::string>>& fields) {
  std::vector<std::string> lines{"FAHRERDATEN"};
  for (int slot = 0; slot < 100; ++slot) {
    lines.push_back(numberLines[static_cast<std::size_t>(slot)]);
    for (int f = 0; f < 12; ++f)
      lines.push_back(fields[static_cast<std::size_t>(slot)][static_cast<std::size_t>(f)]);
  }
  return lines;
}

std::vector<std::string> slotNumbers() {
  std::vector<std::string> n;
  for (int i = 1; i <= 100; ++i) n.push_back(std::to_string(i));
  return n;
}

std::vector<std::vector<std::string>> emptyFields() {
  return std::vector<std::vector<std::string>>(100, std::vector<std::string>(12));
}

// Drivers in slots 1, 2, 5 and 100, with umlauts (CP437) and a full 30-character field.
std::unique_ptr<DriverFile> sampleTable() {
  auto t = std::make_unique<DriverFile>();
  DriverRecord& a = driverSlot(*t, 1);
  a.startNumber = "1";
  a.firstName = "Jürgen"_cp;
  a.lastName = "Weißhaupt"_cp;
  a.postcode = "4020";
  a.address = "Lindenstraße 7"_cp;
  a.club = "MRC Öhringen"_cp;
  a.crystal1 = "27.145";
  a.car = "Porsche 962";
  a.motor = "Mabuchi";
  a.remark = std::string(30, 'x');
  driverSlot(*t, 2).startNumber = "2";
  driverSlot(*t, 2).lastName = "Brandl";
  driverSlot(*t, 5).startNumber = "17";
  driverSlot(*t, 5).crystal3 = "26.995";
  driverSlot(*t, 100).startNumber = "50";
  driverSlot(*t, 100).remark = "letzter Platz";
  return t;
}

bool sameTable(const DriverFile& x, const DriverFile& y) {
  for (int s = 1; s <= 100; ++s)
    for (int f = 1; f <= 12; ++f)
      if (driverField(driverSlot(x, s), f) != driverField(driverSlot(y, s), f)) return false;
  return true;
}

std::vector<std::string> directoryNames(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

}  // namespace

TEST(DriverFile, EmptyFileHasTheExactLayout) {
  TempDir dir;
  auto empty = std::make_unique<DriverFile>();
  ASSERT_EQ(writeDriverFile(dir.file("leer.dat"), *empty), 0);
  EXPECT_EQ(readFile(dir.file("leer.dat")), crlfLines(fileLines(slotNumbers(), emptyFields())));
  EXPECT_EQ(kDriverFileLines, 1301);
}

TEST(DriverFile, WrittenFileReadsBackAndRewritesByteIdentical) {
  TempDir dir;
  auto table = sampleTable();
  ASSERT_EQ(writeDriverFile(dir.file("a.dat"), *table), 0);
  std::string first = readFile(dir.file("a.dat"));

  // The layout itself: slot 1's block, and slot 100 at the very end.
  auto fields = emptyFields();
  fields[0] = {"1",
               "J\x81rgen",
               "Wei\xE1haupt",
               "4020",
               "Lindenstra\xE1"
               "e 7",
               "MRC \x99hringen",
               "27.145",
               "",
               "",
               "Porsche 962",
               "Mabuchi",
               std::string(30, 'x')};
  fields[1][0] = "2";
  fields[1][2] = "Brandl";
  fields[4][0] = "17";
  fields[4][8] = "26.995";
  fields[99][0] = "50";
  fields[99][11] = "letzter Platz";
  EXPECT_EQ(first, crlfLines(fileLines(slotNumbers(), fields)));

  auto back = std::make_unique<DriverFile>();
  ASSERT_EQ(readDriverFile(dir.file("a.dat"), *back).status, DriverFileStatus::ok);
  EXPECT_TRUE(sameTable(*table, *back));
  ASSERT_EQ(writeDriverFile(dir.file("a.dat"), *back), 0);
  EXPECT_EQ(readFile(dir.file("a.dat")), first);

  // Gaps between occupied slots stay where they were.
  EXPECT_EQ(occupiedSlotCount(*back), 4);
  EXPECT_EQ(highestOccupiedSlot(*back), 100);
  EXPECT_FALSE(slotOccupied(driverSlot(*back, 3)));
  EXPECT_EQ(driverSlot(*back, 5).startNumber, "17");
}

TEST(DriverFile, VariantsThatLoadLikeTheWrittenFile) {
  TempDir dir;
  auto table = sampleTable();
  ASSERT_EQ(writeDriverFile(dir.file("ref.dat"), *table), 0);
  const std::string reference = readFile(dir.file("ref.dat"));

  auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
      s.replace(p, from.size(), to);
    return s;
  };
  auto fields = emptyFields();
  for (int s = 0; s < 100; ++s)
    for (int f = 0; f < 12; ++f)
      fields[static_cast<std::size_t>(s)][static_cast<std::size_t>(f)] =
          driverField(driverSlot(*table, s + 1), f + 1);
  auto numbersAll = [](const std::string& v) { return std::vector<std::string>(100, v); };

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"LF line ends", replaceAll(reference, "\r\n", "\n")},
      {"no line end after the last line", reference.substr(0, reference.size() - 2)},
      {"Ctrl+Z after the last line", reference + "\x1A"},
      {"lines after the last slot", reference + "Nachtrag\r\n"},
      {"every number line 12", crlfLines(fileLines(numbersAll("12"), fields))},
      {"negative number lines", crlfLines(fileLines(numbersAll("-7"), fields))},
      {"blanks around numbers", crlfLines(fileLines(numbersAll("  3 "), fields))},
      {"numbers past any range",
       crlfLines(fileLines(numbersAll("123456789012345678901234"), fields))},
  };
  for (const Case& c : cases) {
    writeFile(dir.file("v.dat"), c.bytes);
    auto loaded = std::make_unique<DriverFile>();
    ASSERT_EQ(readDriverFile(dir.file("v.dat"), *loaded).status, DriverFileStatus::ok) << c.what;
    EXPECT_TRUE(sameTable(*table, *loaded)) << c.what;
    ASSERT_EQ(writeDriverFile(dir.file("v.dat"), *loaded), 0);
    EXPECT_EQ(readFile(dir.file("v.dat")), reference) << c.what;
  }
}

TEST(DriverFile, LongFieldLineLoadsAsItsFirst30Characters) {
  TempDir dir;
  auto fields = emptyFields();
  const std::string forty = "Ein sehr langer Vereinsname mit 40 Zeich";
  ASSERT_EQ(forty.size(), 40u);
  fields[2][5] = forty;
  fields[2][0] = "3";
  writeFile(dir.file("lang.dat"), crlfLines(fileLines(slotNumbers(), fields)));

  auto loaded = std::make_unique<DriverFile>();
  ASSERT_EQ(readDriverFile(dir.file("lang.dat"), *loaded).status, DriverFileStatus::ok);
  EXPECT_EQ(driverSlot(*loaded, 3).club, forty.substr(0, 30));
  EXPECT_EQ(driverSlot(*loaded, 3).car, "");  // the rest of the long line was skipped

  ASSERT_EQ(writeDriverFile(dir.file("lang.dat"), *loaded), 0);
  fields[2][5] = forty.substr(0, 30);
  EXPECT_EQ(readFile(dir.file("lang.dat")), crlfLines(fileLines(slotNumbers(), fields)));
}

TEST(DriverFile, FieldTextsCannotBreakTheLayout) {
  // Characters typed into a field that would end the line or the file on reading.
  TempDir dir;
  auto table = std::make_unique<DriverFile>();
  driverSlot(*table, 1).startNumber = "1";
  driverSlot(*table, 1).firstName = "An\nna";
  driverSlot(*table, 1).lastName = "Ma\x1Ayer\r";
  driverSlot(*table, 2).club = std::string(45, 'v');
  ASSERT_EQ(writeDriverFile(dir.file("f.dat"), *table), 0);
  auto loaded = std::make_unique<DriverFile>();
  ASSERT_EQ(readDriverFile(dir.file("f.dat"), *loaded).status, DriverFileStatus::ok);
  EXPECT_EQ(driverSlot(*loaded, 1).firstName, "An na");
  EXPECT_EQ(driverSlot(*loaded, 1).lastName, "Ma yer ");
  EXPECT_EQ(driverSlot(*loaded, 2).club, std::string(30, 'v'));
  EXPECT_EQ(driverSlot(*loaded, 1).startNumber, "1");
}

TEST(DriverFile, RefusedFilesLeaveTheTableAlone) {
  TempDir dir;
  const std::string good = crlfLines(fileLines(slotNumbers(), emptyFields()));
  auto withLine = [&](int lineNumber, const std::string& text) {
    std::vector<std::string> lines = fileLines(slotNumbers(), emptyFields());
    lines[static_cast<std::size_t>(lineNumber - 1)] = text;
    return crlfLines(lines);
  };
  auto firstLines = [&](int count) {
    std::vector<std::string> lines = fileLines(slotNumbers(), emptyFields());
    lines.resize(static_cast<std::size_t>(count));
    return crlfLines(lines);
  };
  std::string binary = "FAHRERDATEN\r\n";
  for (int i = 0; i < 4000; ++i) binary += static_cast<char>((i * 151 + 7) % 256);

  struct Case {
    const char* what;
    std::string bytes;
    DriverFileStatus status;
    int line;
  };
  const Case cases[] = {
      {"header in small letters", withLine(1, "fahrerdaten"), DriverFileStatus::notDriverFile, 1},
      {"header with a trailing blank", withLine(1, "FAHRERDATEN "), DriverFileStatus::notDriverFile,
       1},
      {"header with a leading blank", withLine(1, " FAHRERDATEN"), DriverFileStatus::notDriverFile,
       1},
      {"empty file", "", DriverFileStatus::notDriverFile, 1},
      {"a picture", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
       DriverFileStatus::notDriverFile, 1},
      {"header only", "FAHRERDATEN\r\n", DriverFileStatus::damaged, 2},
      {"last line missing", firstLines(1300), DriverFileStatus::damaged, 1301},
      {"cut in slot 2", firstLines(20), DriverFileStatus::damaged, 21},
      {"Ctrl+Z in the middle", firstLines(600) + "\x1A" + good.substr(good.size() / 2),
       DriverFileStatus::damaged, 601},
      {"number line with letters", withLine(2, "eins"), DriverFileStatus::damaged, 2},
      {"number line with a point", withLine(15, "2.0"), DriverFileStatus::damaged, 15},
      {"number line with a tail", withLine(1289, "100x"), DriverFileStatus::damaged, 1289},
      {"empty number line", withLine(28, ""), DriverFileStatus::damaged, 28},
      {"binary after the header", binary, DriverFileStatus::damaged, 2},
  };
  for (const Case& c : cases) {
    writeFile(dir.file("k.dat"), c.bytes);
    auto table = sampleTable();
    DriverFileReadResult r = readDriverFile(dir.file("k.dat"), *table);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.line, c.line) << c.what;
    EXPECT_TRUE(sameTable(*table, *sampleTable())) << c.what;
    EXPECT_EQ(readFile(dir.file("k.dat")), c.bytes) << c.what;
  }
  EXPECT_EQ(damagedDriverFileMessage(1301),
            "Die Fahrerdatei ist beschädigt (Zeile 1301) und wird nicht geladen"_cp);
}

TEST(DriverFile, FailedSaveLeavesTheOldFileWhole) {
  TempDir dir;
  auto old = sampleTable();
  ASSERT_EQ(writeDriverFile(dir.file("r.dat"), *old), 0);
  const std::string before = readFile(dir.file("r.dat"));
  auto changed = std::make_unique<DriverFile>();
  driverSlot(*changed, 1).startNumber = "9";

  plat::setWriteFaultAt(0);
  ASSERT_EQ(writeDriverFile(dir.file("x.dat"), *changed), 0);
  const int steps = plat::writeStepsTaken();
  ASSERT_GT(steps, 1301);
  // The first line, one in the middle, the last step (the rename) and every step between
  // the last line and the rename.
  for (int step : {1, 650, steps - 3, steps - 2, steps - 1, steps}) {
    plat::setWriteFaultAt(step);
    EXPECT_EQ(writeDriverFile(dir.file("r.dat"), *changed), 101) << "step " << step;
    EXPECT_EQ(readFile(dir.file("r.dat")), before) << "step " << step;
  }
  plat::setWriteFaultAt(0);
  auto names = directoryNames(dir.work());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"r.dat", "x.dat"}));  // no temporary left behind
}

TEST(DriverFile, NameThatCannotBeWritten) {
  TempDir dir;
  auto table = sampleTable();
  EXPECT_EQ(writeDriverFile(dir.file("fehlt/a.dat"), *table), 3);
  EXPECT_FALSE(fileExists(dir.file("fehlt/a.dat")));
}

TEST(DriverFileDeathTest, MissingFileEndsWithRuntimeError2) {
  TempDir dir;
  auto table = std::make_unique<DriverFile>();
  EXPECT_EXIT(readDriverFile(dir.file("nichtda.dat"), *table), testing::ExitedWithCode(2),
              "Runtime error 2");
}

TEST(DriverFile, DemoFileHoldsTwelveDriversInTheExactFormat) {
  const std::string demo = ZV_DEMO_DRIVER_FILE;
  auto table = std::make_unique<DriverFile>();
  ASSERT_EQ(readDriverFile(demo, *table).status, DriverFileStatus::ok);
  EXPECT_EQ(occupiedSlotCount(*table), 12);
  EXPECT_EQ(highestOccupiedSlot(*table), 12);
  for (int slot = 1; slot <= 12; ++slot)
    EXPECT_EQ(driverSlot(*table, slot).startNumber, std::to_string(slot));
  TempDir dir;
  ASSERT_EQ(writeDriverFile(dir.file("demo.dat"), *table), 0);
  EXPECT_EQ(readFile(dir.file("demo.dat")), readFile(demo));
}
