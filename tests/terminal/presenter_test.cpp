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

// A hidden cursor waits at the top left only on an emulator of the xterm family that does
// not name itself: xterm's move of the shell's cursor on a resize is taken back at the end,
// VTE, konsole and kitty keep it, and so do tmux and the consoles. With two names (one
// emulator started from another) which one shows the program is not known.
TEST(TerminalPresenter, AHiddenCursorWaitsAtTheTopLeftOnlyWhereTheEmulatorIsNotKnown) {
  const std::string home = "\x1b[H";
  constexpr const char* kNames[] = {"XTERM_VERSION", "VTE_VERSION", "KONSOLE_VERSION",
                                    "KITTY_WINDOW_ID"};
  struct Case {
    const char* term;
    std::vector<const char*> named;  // the variables set, from kNames
    bool parked;
  };
  const Case cases[] = {
      {"xterm", {}, true},
      {"xterm-256color", {}, true},
      {"xterm-256color", {"XTERM_VERSION"}, false},
      {"xterm-256color", {"VTE_VERSION"}, false},
      {"xterm-256color", {"KONSOLE_VERSION"}, false},
      {"xterm-256color", {"KITTY_WINDOW_ID"}, false},
      {"xterm-256color", {"XTERM_VERSION", "VTE_VERSION"}, true},
      {"xterm-256color", {"VTE_VERSION", "KONSOLE_VERSION"}, true},
      {"tmux-256color", {}, false},
      {"linux", {}, false},
  };
  for (const Case& c : cases) {
    for (const char* name : kNames) unsetenv(name);
    std::string named;
    for (const char* name : c.named) {
      setenv(name, "1", 1);
      named += std::string(" ") + name;
    }
    std::string bytes = bytesForScreen(c.term, 0x1E);
    ASSERT_GE(bytes.size(), home.size()) << c.term;
    bool endsHome = bytes.compare(bytes.size() - home.size(), home.size(), home) == 0;
    EXPECT_EQ(endsHome, c.parked) << c.term << named << ": "
                                  << shown(bytes.substr(bytes.size() - 40));
  }
  for (const char* name : kNames) unsetenv(name);
}

}  // namespace
