// Hand-edited and damaged files: thousands of mutants of good race files are read, and every
// one must be taken or refused cleanly (the sanitizer build turns any overrun into a failure).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "racefiles/driverfile.h"
#include "racefiles/protocolfile.h"
#include "tests/support/zvtest.h"

using namespace zvtest;

namespace {

std::vector<std::string> splitKeepingEnds(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    end = end == std::string::npos ? bytes.size() : end + 1;
    lines.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return lines;
}

// One random edit of the kinds a text editor, a full disk or a stray copy leave behind.
std::string mutate(const std::string& original, std::mt19937& rng) {
  static const char* kGarbage[] = {"",
                                   "x",
                                   "-1",
                                   "0",
                                   "51",
                                   "999999999999",
                                   "-2147483649",
                                   "  7  ",
                                   "\x1a",
                                   "\r",
                                   "#99#",
                                   "ENDE DER EINSTELLUNGEN",
                                   "Anzahl der Fahrer : 100",
                                   "1e5",
                                   "\xff\xfe",
                                   "1,2,3"};
  std::vector<std::string> lines = splitKeepingEnds(original);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  int edits = 1 + static_cast<int>(pick(3));
  for (int e = 0; e < edits && !lines.empty(); ++e) {
    std::size_t i = pick(lines.size());
    switch (pick(7)) {
      case 0: lines.erase(lines.begin() + static_cast<long>(i)); break;
      case 1: lines.insert(lines.begin() + static_cast<long>(i), lines[i]); break;
      case 2: lines[i] = std::string(kGarbage[pick(std::size(kGarbage))]) + "\r\n"; break;
      case 3: lines.resize(i); break;  // cut short
      case 4: {
        std::string& l = lines[i];
        if (!l.empty()) l[pick(l.size())] = static_cast<char>(pick(256));
        break;
      }
      case 5: lines[i] = std::string(pick(400), static_cast<char>('0' + pick(10))) + "\r\n"; break;
      default: {  // line ends lost or changed to LF only
        std::string& l = lines[i];
        if (l.size() >= 2 && l[l.size() - 2] == '\r')
          l.erase(l.size() - (pick(2) + 1), pick(2) + 1);
        break;
      }
    }
  }
  std::string out;
  for (const auto& l : lines) out += l;
  return out;
}

constexpr int kMutantsPerFile = 1500;

TEST(DamagedFiles, ProtocolMutantsAreReadOrRefused) {
  const std::string seed = readFile(sourcePath("data/demo/demo.pro"));
  ASSERT_FALSE(seed.empty());
  TempDir dir;
  std::string path = dir.file("rennen.pro");
  std::mt19937 rng(1994);
  int refused = 0;
  for (int n = 0; n < kMutantsPerFile; ++n) {
    writeFile(path, mutate(seed, rng));
    int records = -1;
    Text message;
    ProtocolStatus status = checkProtocolFile(path, records, message);
    if (status == ProtocolStatus::Ok) {
      EXPECT_GE(records, 0);
    } else {
      ++refused;
      EXPECT_FALSE(message.empty()) << "mutant " << n << " refused without a message";
    }
    int last = 0;
    EXPECT_EQ(readLastRunNumber(path, last), 0);
    EXPECT_TRUE(last >= 0 && last <= 99) << last;
  }
  EXPECT_GT(refused, kMutantsPerFile / 2);  // the mutations really do damage files
}

TEST(DamagedFiles, DriverFileMutantsAreReadOrRefusedAndNeverHalfTaken) {
  const std::string seed = readFile(sourcePath("data/demo/fahrer.dat"));
  ASSERT_FALSE(seed.empty());
  TempDir dir;
  std::string path = dir.file("fahrer.dat");
  std::mt19937 rng(42);
  auto table = std::make_unique<DriverFile>();
  int refused = 0;
  for (int n = 0; n < kMutantsPerFile; ++n) {
    writeFile(path, mutate(seed, rng));
    *table = DriverFile{};
    DriverFileReadResult r = readDriverFile(path, *table);
    if (r.status != DriverFileStatus::ok) {
      ++refused;
      EXPECT_EQ(occupiedSlotCount(*table), 0) << "mutant " << n << " was partly taken";
    } else {
      for (int slot = 1; slot <= 100; ++slot)
        for (int field = 1; field <= 12; ++field)
          EXPECT_LE(driverField(driverSlot(*table, slot), field).size(), 30u);
    }
  }
  EXPECT_GT(refused, kMutantsPerFile / 4);
}

}  // namespace

namespace {

// A program run on a damaged file may refuse it or end with a run-time error, never crash.
void expectCleanEnd(const RunResult& r, int mutant) {
  EXPECT_GE(r.exitCode, 0) << "mutant " << mutant << " killed the program\n" << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << "mutant " << mutant << "\n" << r.err;
  EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << "mutant " << mutant << "\n"
                                                             << r.err;
}

constexpr int kProgramMutants = 60;

TEST(DamagedFiles, TimingProgramLoadsOrRefusesDamagedProtocols) {
  const std::string seed = readFile(sourcePath("data/demo/demo.pro"));
  const std::string keys = readFile(sourcePath("data/demo/tast.kbd"));
  std::mt19937 rng(7);
  for (int n = 0; n < kProgramMutants; ++n) {
    TempDir dir;
    writeFile(dir.file("demo.pro"), mutate(seed, rng));
    writeFile(dir.file("tast.kbd"), keys);
    // Load the protocol; abort a run screen if one comes; close any error box.
    RunResult r = runProgram("zeitnahm", dir,
                             {.keys = {"\"j\"", "Enter", "Esc", "\"j\"", "Esc", "Esc", "Esc"},
                              .env = {{"ZV_CLOCK", "01.05.1994 10:00:00.00"}, {"ZV_PORT", "sim"}}});
    expectCleanEnd(r, n);
  }
}

TEST(DamagedFiles, DriverEditorLoadsOrRefusesDamagedDriverFiles) {
  const std::string seed = readFile(sourcePath("data/demo/fahrer.dat"));
  std::mt19937 rng(11);
  for (int n = 0; n < kProgramMutants; ++n) {
    TempDir dir;
    writeFile(dir.file("fahrer.dat"), mutate(seed, rng));
    RunResult r = runProgram("starter", dir, {.keys = {"\"j\"", "Enter", "Esc", "\"n\"", "Esc"}});
    expectCleanEnd(r, n);
  }
}

}  // namespace

namespace {

TEST(DamagedFiles, KeyFileAndHelpFileMutantsNeverCrashThePrograms) {
  const std::string keySeed = readFile(sourcePath("data/demo/tast.kbd"));
  const std::string helpSeed = readFile(sourcePath("data/SysHelp.Hlp"));
  ASSERT_FALSE(helpSeed.empty());
  std::mt19937 rng(1301);
  for (int n = 0; n < kProgramMutants; ++n) {
    TempDir dir;
    writeFile(dir.file("tast.kbd"), mutate(keySeed, rng));
    expectCleanEnd(runProgram("ampelaus", dir, {.env = {{"ZV_PORT", "sim"}}}), n);

    writeFile(dir.file("SysHelp.Hlp"), mutate(helpSeed, rng));
    // A new driver file, then Alt+H in the first field, and out without saving.
    RunResult r = runProgram(
        "starter", dir,
        {.keys = {"\"n\"", "\"x\"", "Enter", "Alt+H", "Esc", "Esc", "Esc", "\"n\"", "Esc"}});
    expectCleanEnd(r, n);
  }
}

}  // namespace
