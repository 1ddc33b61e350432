// The track-hardware unit: the bytes of the chain, the port address from tast.kbd, digits,
// the light-barrier bit and the lap-key table.
#include <gtest/gtest.h>

#include <unistd.h>
#include <memory>
#include <optional>

#include "bahnio/bahnio.h"
#include "portrecorder.h"
#include "tests/support/zvtest.h"

using namespace zvtest;

namespace {

// Runs each test in its own work folder with a recording port.
class TrackHardware : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(getcwd(oldDir_, sizeof oldDir_), oldDir_);
    ASSERT_EQ(chdir(dir_.work().c_str()), 0);
    plat::usePortBackend(new PortRecorder(log_, status_));
  }
  void TearDown() override {
    plat::usePortBackend(nullptr);
    EXPECT_EQ(chdir(oldDir_), 0);
  }
  void writeKeyFile(const std::vector<std::string>& lines) {
    writeFile(dir_.file("tast.kbd"), crlfLines(lines));
  }

  TempDir dir_;
  char oldDir_[4096];
  std::vector<PortAccess> log_;
  uint8_t status_ = 0;
};

TEST_F(TrackHardware, StartUpSendsNothingAndSetChainBitSendsTheWholeChain) {
  initTrackHardware();
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(portBase, 888);
  EXPECT_EQ(chainLength, 24);

  setChainBit(17);
  std::vector<PortAccess> expected;
  for (int p = 24; p >= 18; --p) expected.insert(expected.end(), {{888, 128}, {888, 130}});
  expected.insert(expected.end(), {{888, 129}, {888, 131}});
  for (int p = 16; p >= 1; --p) expected.insert(expected.end(), {{888, 128}, {888, 130}});
  expected.insert(expected.end(), {{888, 132}, {888, 128}});
  ASSERT_EQ(log_.size(), 50u);
  EXPECT_EQ(log_, expected);

  log_.clear();
  clearChainBit(17);
  EXPECT_EQ(log_, chainWrites(888, 0));
}

TEST_F(TrackHardware, PortAddressComesFromAValidKeyFileOnly) {
  struct Case {
    std::vector<std::string> lines;
    uint16_t base;
  };
  const Case cases[] = {
      {{"TASTATURBELEGUNG und so", "632"}, 632},
      {{"TASTATURBELEGUNG und so", "$278"}, 632},
      {{"TASTATURBELEGUNG und so", " $3bc "}, 956},
      {{"TASTATURBELEGUNG und so ", "632"}, 888},  // header not exact: the file is invalid
      {{"tastaturbelegung und so", "632"}, 888},
      {{"", "632"}, 888},
  };
  for (const Case& c : cases) {
    writeKeyFile(c.lines);
    initTrackHardware();
    EXPECT_EQ(portBase, c.base) << c.lines[0] << " / " << c.lines[1];
    log_.clear();
    clearChain();
    EXPECT_EQ(log_, chainWrites(c.base, 0)) << c.lines[1];
  }
}

TEST_F(TrackHardware, KeyFileCopiedFromThePcInCapitalsIsRead) {
  writeFile(dir_.file("TAST.KBD"), crlfLines({"TASTATURBELEGUNG und so", "632"}));
  initTrackHardware();
  EXPECT_EQ(portBase, 632);
}

TEST_F(TrackHardware, StartUpClearsTheImageAndChainLength) {
  chainImage.fill(1);
  chainLength = 100;
  initTrackHardware();
  for (int p = 1; p <= kChainImageSize; ++p) ASSERT_EQ(chainImage[p], 0) << p;
  EXPECT_EQ(chainLength, 24);
}

TEST_F(TrackHardware, ShowDigitSetsFourPositionsLowestBitFirst) {
  initTrackHardware();
  setChainBit(20);
  showDigit(5, 7);
  EXPECT_EQ(log_.size(), 100u);
  EXPECT_EQ(std::vector<PortAccess>(log_.end() - 50, log_.end()),
            chainWrites(888, (1u << 19) | (0b0111u << 4)));
  showDigit(5, 8);  // position 8 on, 5..7 off again
  EXPECT_EQ(std::vector<PortAccess>(log_.end() - 50, log_.end()),
            chainWrites(888, (1u << 19) | (0b1000u << 4)));
  showDigit(1, 15);
  for (int p = 1; p <= 4; ++p) EXPECT_EQ(chainImage[p], 1) << p;
  EXPECT_EQ(std::vector<PortAccess>(log_.end() - 50, log_.end()),
            chainWrites(888, (1u << 19) | (0b1000u << 4) | 0xFu));
}

TEST_F(TrackHardware, PositionsOutsideTheImageAreIgnored) {
  initTrackHardware();
  setChainBit(0);
  setChainBit(257);
  showDigit(255, 15);  // 255, 256 set; 257, 258 do not exist
  EXPECT_EQ(chainImage[255], 1);
  EXPECT_EQ(chainImage[256], 1);
  EXPECT_EQ(chainImage[0], 0);
  EXPECT_EQ(log_.size(), 150u);
}

TEST_F(TrackHardware, LightBarrierIsBit7OfTheStatusRegister) {
  struct Case {
    uint8_t status;
    int reading;
  };
  for (Case c : {Case{0x80, 1}, Case{0xFF, 1}, Case{0x7F, 0}, Case{0x00, 0}}) {
    writeKeyFile({"TASTATURBELEGUNG und so", "632"});
    initTrackHardware();
    log_.clear();
    plat::usePortBackend(new PortRecorder(log_, c.status));
    EXPECT_EQ(readLightBarrier(), c.reading) << int(c.status);
    EXPECT_EQ(log_, (std::vector<PortAccess>{{633, -1}}));
  }
}

TEST(PortAddress, DecimalOrDollarHexadecimal) {
  struct Case {
    const char* text;
    bool ok;
    uint16_t value;
  };
  const Case cases[] = {
      {"888", true, 888},
      {"$378", true, 888},
      {"$3BC", true, 956},
      {"$3bc", true, 956},
      {" 632 ", true, 632},
      {"0", true, 0},
      {"$FFFF", true, 65535},
      {"", false, 0},
      {"$", false, 0},
      {"  ", false, 0},
      {"12a", false, 0},
      {"$G0", false, 0},
      {"-1", false, 0},
      {"65536", false, 0},
      {"$10000", false, 0},
      {"0x378", false, 0},
      {"3 78", false, 0},
      {"0000000000632", true, 632},
      {"$00000000378", true, 888},  // leading zeros, any count
      {"00000000065536", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    uint16_t v = 0;
    EXPECT_EQ(parsePortAddress(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(KeyTable, DefaultFollowsTheGermanRowsThenTheFunctionKeys) {
  KeyTable t;
  defaultKeyTable(t);
  EXPECT_EQ(t.entries[0], "1");
  EXPECT_EQ(t.entries[9], "0");
  EXPECT_EQ(t.entries[10], "q");
  EXPECT_EQ(t.entries[15], "z");
  EXPECT_EQ(t.entries[29], "\x94");  // ö
  EXPECT_EQ(t.entries[30], "y");
  EXPECT_EQ(t.entries[39], "-");
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(t.entries[40 + k], std::string(1, static_cast<char>(250 - k))) << k;
  for (const std::string& e : t.entries) {
    ASSERT_EQ(e.size(), 1u);
    for (int reserved : {32, 8, 13, 27, 164}) EXPECT_NE(static_cast<uint8_t>(e[0]), reserved);
  }
}

using KeyFile = TrackHardware;

// The library shows nothing: the reason comes back for the program's box (zeitnahm's flow
// tests show the box on its screen).
TEST_F(KeyFile, MissingOrInvalidFileGivesTheDefaultKeysAndTheReason) {
  std::vector<std::string> wrongHeader = {"TASTATURBELEGUNG", "$378"};
  for (int k = 0; k < 50; ++k) wrongHeader.push_back("a");
  struct Case {
    std::optional<std::string> bytes;  // none: no tast.kbd
    KeyTableStatus status;
    const char* message;
  };
  const Case cases[] = {
      {std::nullopt, KeyTableStatus::missing,
       "Datei tast.kbd existiert nicht -Standarttastaturbelegung-"},
      {crlfLines(wrongHeader), KeyTableStatus::invalid, "Mit der Datei tast.kbd stimmt was nicht"},
      // an empty file has no header
      {"", KeyTableStatus::invalid, "Mit der Datei tast.kbd stimmt was nicht"},
  };
  for (const Case& c : cases) {
    if (c.bytes) writeFile(dir_.file("tast.kbd"), *c.bytes);
    KeyTable t;
    t.entries.fill("x");
    KeyTableLoad load = loadKeyTable(t);
    EXPECT_EQ(load.status, c.status) << c.message;
    EXPECT_EQ(load.problem, c.message);
    KeyTable d;
    defaultKeyTable(d);
    EXPECT_EQ(t.entries, d.entries) << c.message;
  }
}

TEST_F(KeyFile, KeyLinesAreTheFirstTwoCharacters) {
  std::vector<std::string> lines = {"TASTATURBELEGUNG und so", "$378"};
  for (int k = 0; k < 50; ++k) lines.push_back(std::string(1, static_cast<char>('A' + k % 26)));
  lines[2 + 0] = "\r";                  // Return: the line ends there
  lines[2 + 1] = "ab";                  // two characters never match
  lines[2 + 2] = "xyz";                 // cut to two
  lines[2 + 3] = "";                    // no lap key
  lines[2 + 4] = std::string(1, '\0');  // never assigned
  lines[2 + 5] = "\xfa";                // F1
  writeKeyFile(lines);
  KeyTable t;
  KeyTableLoad load = loadKeyTable(t);
  EXPECT_EQ(load.status, KeyTableStatus::ok);
  EXPECT_EQ(load.problem, "");
  EXPECT_EQ(t.entries[0], "");
  EXPECT_EQ(t.entries[1], "ab");
  EXPECT_EQ(t.entries[2], "xy");
  EXPECT_EQ(t.entries[3], "");
  EXPECT_EQ(t.entries[4], "");
  EXPECT_EQ(t.entries[6], "G");  // the lines after the Return line keep their places
  EXPECT_EQ(t.entries[49], "X");

  for (int key : {13, int{'a'}, int{'b'}, 0}) {
    EXPECT_FALSE(lapKeyMatches(t, 1, static_cast<uint8_t>(key))) << key;
    EXPECT_FALSE(lapKeyMatches(t, 2, static_cast<uint8_t>(key))) << key;
    EXPECT_FALSE(lapKeyMatches(t, 5, static_cast<uint8_t>(key))) << key;
  }
  EXPECT_TRUE(lapKeyMatches(t, 6, 250));
  EXPECT_TRUE(lapKeyMatches(t, 7, 'G'));
  EXPECT_FALSE(lapKeyMatches(t, 7, 'g'));  // case-sensitive
  EXPECT_FALSE(lapKeyMatches(t, 0, 'G'));
  EXPECT_FALSE(lapKeyMatches(t, 51, 'G'));
}

}  // namespace
