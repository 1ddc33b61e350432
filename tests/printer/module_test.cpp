// The printout module: loaded only for the targets that need it, an installation without it,
// and the message for a module the loader cannot load.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cp437.h"
#include "platform/printer/loadermessage.h"
#include "tests/ergebnis/fixturerace.h"
#include "tests/support/zvtest.h"

namespace {

constexpr std::string_view kBadHeaderMessage =
    "Druckmodul zvprintout.so unbrauchbar: ungültiger ELF-Header"_cp;

TEST(ModuleLoadMessage, NamesWhatIsMissing) {
  struct Case {
    bool moduleFound;
    std::string_view loaderError;
    std::string_view message;
  };
  const Case cases[] = {
      {false, "", "Druckmodul zvprintout.so fehlt"},
      {true, "libcups.so.2: cannot open shared object file: No such file or directory",
       "Paket libcups2 fehlt"},
      // The loader's texts may be translated: only the object's name before them counts.
      {true,
       "libfreetype.so.6: Kann die Shared-Object-Datei nicht \xc3\xb6"
       "ffnen",
       "Paket libfreetype6 fehlt"},
      {true, "libavahi-client.so.3: cannot open shared object file: No such file or directory",
       "Bibliothek libavahi-client.so.3 fehlt"},
      // Found but unusable: a path, and the reason after it.
      {true, "/usr/lib/x86_64-linux-gnu/libcups.so.2: file too short",
       "Paket libcups2 unbrauchbar: file too short"},
      {true, "/opt/zv/lib/zorvantik/zvprintout.so: ung\xc3\xbcltiger ELF-Header",
       kBadHeaderMessage},
      {true, "", "Druckmodul zvprintout.so unbrauchbar"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::moduleLoadMessage(c.moduleFound, c.loaderError), c.message) << c.loaderError;

  // The loader's own text for a library it does not find has the form read above.
  ASSERT_EQ(dlopen("libzvfehlt.so.1", RTLD_NOW), nullptr);
  EXPECT_EQ(plat::moduleLoadMessage(true, dlerror()), "Bibliothek libzvfehlt.so.1 fehlt");
}

// Every shared object the dynamic loader brought in during a run (LD_DEBUG=files).
std::string loadedObjects(const std::string& logFolder) {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(logFolder)) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

// A file printout maps neither the module nor the spooler's and the renderer's libraries;
// a PDF printout loads them through the module.
TEST(PrintoutModule, LoadedOnlyForItsTargets) {
  zvtest::TempDir dir;
  fixture::writeSmallRace(dir.file("rennen.pro"), 8);
  struct Case {
    std::string target;
    bool loadsModule;
  };
  const Case cases[] = {{"file:" + dir.root() + "/druck.prn", false},
                        {"pdf:" + dir.root() + "/liste.pdf", true}};
  int number = 0;
  for (const Case& c : cases) {
    std::string logs = dir.root() + "/ld" + std::to_string(++number);
    std::filesystem::create_directory(logs);
    zvtest::RunResult r = zvtest::runProgram(
        "ergebnis", dir,
        {{"PRINTER"},
         {"Enter", "Enter", "Enter"},
         {{"ZV_PRINTER", c.target}, {"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", logs + "/ld"}}});
    ASSERT_EQ(r.exitCode, 0) << c.target << "\n" << r.err;
    std::string objects = loadedObjects(logs);
    ASSERT_NE(objects.find("libncursesw"), std::string::npos) << "no loader log";
    for (const char* library : {"zvprintout.so", "libcups", "libfreetype", "libfontconfig"})
      EXPECT_EQ(objects.find(library) != std::string::npos, c.loadsModule)
          << c.target << ": " << library;
  }
  EXPECT_EQ(zvtest::readFile(dir.root() + "/liste.pdf").substr(0, 5), "%PDF-");
}

// The built program copied alone into an installation of its own, without the module.
class WithoutModule : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(installed + "/bin");
    std::filesystem::copy_file(zvtest::programPath("ergebnis"), installed + "/bin/ergebnis");
    fixture::writeSmallRace(dir.file("rennen.pro"), 8);
  }
  // ergebnis PRINTER from that installation: the protocol, run 1, then the keys.
  zvtest::RunResult print(const std::string& target, std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"Enter", "Enter"});
    std::map<std::string, std::string> env{{"HOME", dir.root()}};
    if (!target.empty()) env["ZV_PRINTER"] = target;
    const char* bin = std::getenv("ZV_BIN");
    std::string built = bin != nullptr ? bin : "";
    setenv("ZV_BIN", installed.c_str(), 1);
    zvtest::RunResult r = zvtest::runProgram("ergebnis", dir, {{"PRINTER"}, keys, env});
    if (bin != nullptr)
      setenv("ZV_BIN", built.c_str(), 1);
    else
      unsetenv("ZV_BIN");
    return r;
  }
  zvtest::TempDir dir;
  std::string installed = dir.root() + "/installed";
};

// Not ready; given up, the error box says what is missing and the program ends as for a
// printer that is off. The automatic choice without a printer device ends the same way.
TEST_F(WithoutModule, SpoolerAndPdfTargetsSayWhatIsMissing) {
  std::string pdf = dir.root() + "/liste.pdf";
  std::vector<std::string> targets = {"pdf:" + pdf, "cups:", "cups-raw:zvraw"};
  if (access("/dev/usb/lp0", W_OK) != 0 && access("/dev/lp0", W_OK) != 0) targets.push_back("");
  for (const std::string& target : targets) {
    zvtest::RunResult r = print(target, {"\"J\"", "\"N\"", "Esc", "Enter"});
    ASSERT_EQ(r.exitCode, 0) << target << "\n" << r.err;
    int asked = 0;
    bool named = false;
    for (int n = 1; n <= r.screenCount(); ++n) {
      std::string screen = r.screenText(n);
      asked += screen.find("Drucker nicht betriebsbereit!") != std::string::npos;
      named = named || screen.find("Druckmodul zvprintout.so fehlt") != std::string::npos;
    }
    EXPECT_EQ(asked, 2) << target << ": J asks again";
    EXPECT_TRUE(named) << target;
    EXPECT_EQ(zvtest::cells(r.finalText(), 10, 26, 54), "Programm wird abgebrochen !!!") << target;
  }
  EXPECT_FALSE(zvtest::fileExists(pdf));
}

TEST_F(WithoutModule, FilePrinterStillPrints) {
  std::string printout = dir.root() + "/druck.prn";
  zvtest::RunResult r = print("file:" + printout, {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(zvtest::compareWithGolden(zvtest::readFile(printout),
                                      zvtest::sourcePath("tests/ergebnis/expected/heat.prn")),
            "");
}

}  // namespace
