// What the terminal presenter writes for a terminal description: the PC colours as the
// terminal can show them, and terminfo strings without their padding.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/console.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_session.h"
#include "shown_bytes.h"

namespace {

std::string drain(int fd) {
  std::string all;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return all;
    all.append(buf, static_cast<size_t>(n));
  }
}

// A terminal description that terminfo lacks here: 16 colours, no 256.
const char* sixteenColourTerminfo() {
  static std::string dir;
  if (!dir.empty()) return dir.c_str();
  char root[] = "/tmp/zv_terminfoXXXXXX";
  if (mkdtemp(root) == nullptr) return nullptr;
  std::string source = std::string(root) + "/zv16.src";
  FILE* f = std::fopen(source.c_str(), "w");
  if (f == nullptr) return nullptr;
  std::fputs(
      "zv16|sixteen colours,\n"
      "\tcolors#16, cols#80, lines#25, pairs#256, am, xenl,\n"
      "\tclear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH, sgr0=\\E[m, bold=\\E[1m, rev=\\E[7m,\n"
      "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m, setab=\\E[4%p1%dm,\n",
      f);
  std::fclose(f);
  std::string command = "tic -o " + std::string(root) + " " + source + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return nullptr;
  dir = root;
  return dir.c_str();
}

// Presents a screen of 'x' in one attribute on a terminal of the given type and returns
// the bytes written for it (the set-up before it left out).
std::string bytesForScreen(const char* termType, uint8_t attribute) {
  plat::PipeTerminal pipes;
  std::string error;
  if (!plat::openTerminalOnPipes(termType, pipes, error)) return "not opened: " + error;
  auto presenter = plat::makeTerminalPresenter();
  drain(pipes.outputFd);
  plat::ScreenImage image;
  for (int y = 1; y <= plat::kScreenRows; ++y)
    for (int x = 1; x <= plat::kScreenColumns; ++x) {
      image.charAt(x, y) = 'x';
      image.attrAt(x, y) = attribute;
    }
  presenter->present(image, 1, 1, false, plat::PresentReason::BeforeKeyRead);
  std::string bytes = drain(pipes.outputFd);
  plat::closeTerminalOnPipes(pipes);
  return bytes;
}

TEST(TerminalPresenter, PcColoursAsTheTerminalCanShowThem) {
  const char* terminfo = sixteenColourTerminfo();
  ASSERT_NE(terminfo, nullptr) << "tic could not compile the 16-colour description";
  setenv("TERMINFO_DIRS", (std::string(terminfo) + ":").c_str(), 1);
  struct Case {
    const char* term;
    uint8_t attribute;
    std::vector<std::string> present, absent;
  };
  const std::string E = "\x1b[";
  const Case cases[] = {
      // 256 colours: the nearest fixed colours, brown as #AF5F00, bright without bold; also
      // for TERM=xterm, whose description admits only 8 although every xterm shows 256.
      {"xterm-256color", 0x61, {E + "38;5;19;48;5;130m"}, {E + "43m"}},
      {"xterm", 0x61, {E + "38;5;19;48;5;130m"}, {E + "43m"}},
      {"tmux-256color", 0x1E, {E + "38;5;227;48;5;19m"}, {E + "1m"}},
      {"xterm", 0x1E, {E + "38;5;227;48;5;19m"}, {E + "1m"}},
      {"xterm-256color", 0x07, {E + "38;5;248;48;5;16m"}, {}},
      // 16 colours: the ANSI ones, bright foregrounds as 8..15 without bold.
      {"zv16", 0x61, {E + "34m", E + "43m"}, {}},
      {"zv16", 0x1E, {E + "93m", E + "44m"}, {E + "1m"}},
      // 8 colours: bold stands for the bright foregrounds.
      {"linux", 0x61, {E + "34m", E + "43m"}, {E + "1m"}},
      {"linux", 0x1E, {E + "1m", E + "33m", E + "44m"}, {}},
      {"ansi", 0x4F, {E + "1m", E + "37m", E + "41m"}, {}},
      // No colours: the monochrome display, inverse for black on grey; padding never shows.
      {"vt100", 0x70, {E + "7m"}, {"$<", E + "47m"}},
      {"vt220", 0x0F, {E + "1m"}, {"$<"}},
  };
  for (const Case& c : cases) {
    std::string bytes = bytesForScreen(c.term, c.attribute);
    for (const std::string& s : c.present)
      EXPECT_NE(bytes.find(s), std::string::npos)
          << c.term << ", attribute " << int{c.attribute} << ": no \"" << shown(s) << "\" in "
          << shown(bytes.substr(0, 200));
    for (const std::string& s : c.absent)
      EXPECT_EQ(bytes.find(s), std::string::npos)
          << c.term << ", attribute " << int{c.attribute} << ": \"" << shown(s) << "\" in "
          << shown(bytes.substr(0, 200));
  }
  unsetenv("TERMINFO_DIRS");
}

// xterm moves the shell's saved cursor down when the window shrinks below the cursor's row:
// in xterm itself (it names its version) the end takes the move back, so the cursor stays
// where the last cell left it; on the other emulators of the family a hidden cursor waits
// at the top left, where no resize moves it. tmux and the consoles keep the shell's cursor
// themselves, and the move back would only cost bytes.
TEST(TerminalPresenter, AHiddenCursorWaitsAtTheTopLeftOnTheXtermFamilyButXtermItself) {
  const std::string home = "\x1b[H";
  struct Case {
    const char* term;
    const char* xtermVersion;  // nullptr: unset
    const char* vteVersion;
    bool parked;
  };
  const Case cases[] = {
      {"xterm", nullptr, nullptr, true},
      {"xterm-256color", nullptr, nullptr, true},
      {"xterm-256color", "XTerm(379)", nullptr, false},
      {"xterm-256color", "XTerm(379)", "7006", true},  // a VTE started from an xterm
      {"tmux-256color", nullptr, nullptr, false},
      {"linux", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    for (auto [name, value] :
         {std::pair{"XTERM_VERSION", c.xtermVersion}, std::pair{"VTE_VERSION", c.vteVersion}}) {
      if (value != nullptr)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
    std::string bytes = bytesForScreen(c.term, 0x1E);
    ASSERT_GE(bytes.size(), home.size()) << c.term;
    bool endsHome = bytes.compare(bytes.size() - home.size(), home.size(), home) == 0;
    EXPECT_EQ(endsHome, c.parked) << c.term << (c.xtermVersion ? " in xterm" : "") << ": "
                                  << shown(bytes.substr(bytes.size() - 40));
  }
  unsetenv("XTERM_VERSION");
  unsetenv("VTE_VERSION");
}

}  // namespace
