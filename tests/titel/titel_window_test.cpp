// titel in a real SDL window on an X server of the test's own (Xvfb on a free display),
// photographed with xwd.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/graphics/ownxserver.h"
#include "tests/support/zvtest.h"

namespace {

bool haveProgram(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Output of a shell command, without the last line end.
std::string capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

uint32_t bigEndian(const std::string& b, std::size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

struct Rgb {
  int r = -1, g = -1, b = -1;
};

// The colour at (x, y) of an XWD image of a true-colour window (24 or 32 bits a pixel);
// x or y -1 for the centre.
bool xwdPixel(const std::string& xwd, int x, int y, Rgb& colour, int& width, int& height) {
  if (xwd.size() < 100) return false;
  auto field = [&](int i) { return bigEndian(xwd, static_cast<std::size_t>(i) * 4); };
  uint32_t headerSize = field(0), byteOrder = field(7), bitsPerPixel = field(11);
  uint32_t bytesPerLine = field(12), colourCount = field(19);
  uint32_t masks[3] = {field(14), field(15), field(16)};
  width = static_cast<int>(field(4));
  height = static_cast<int>(field(5));
  if (bitsPerPixel != 32 && bitsPerPixel != 24) return false;
  std::size_t at = headerSize + colourCount * 12 +
                   static_cast<std::size_t>(y < 0 ? height / 2 : y) * bytesPerLine +
                   static_cast<std::size_t>(x < 0 ? width / 2 : x) * (bitsPerPixel / 8);
  if (at + 4 > xwd.size()) return false;
  uint32_t pixel = 0;
  for (uint32_t k = 0; k < bitsPerPixel / 8; ++k) {
    auto byte = static_cast<uint32_t>(static_cast<unsigned char>(xwd[at + k]));
    pixel |= byteOrder == 0 ? byte << (8 * k) : byte << (8 * (bitsPerPixel / 8 - 1 - k));
  }
  int* parts[3] = {&colour.r, &colour.g, &colour.b};
  for (int c = 0; c < 3; ++c) {
    uint32_t mask = masks[c];
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    *parts[c] = static_cast<int>((pixel >> shift) & mask);
  }
  return true;
}

// The id of titel's window on the display of env, empty while there is none.
std::string titelWindow(const std::string& env) {
  return capture(env + "xdotool search --name '^titel$' 2>/dev/null | head -1");
}

// Photographs the window until pixel (x, y) shows the panel's light blue in a window of the
// given width (0: any), for up to ten seconds: the first frames, and the redraw after a
// resize, come late on a loaded machine. The window is looked up each time, since SDL may
// put a new X window in place of the first while it sets up drawing. False when no
// photograph could be read at all.
bool panelPhotographed(const std::string& env, std::string& window, const std::string& shot, int x,
                       int y, int wantedWidth, Rgb& colour, int& width, int& height) {
  bool read = false;
  for (int i = 0; i < 100; ++i) {
    window = titelWindow(env);
    std::string photograph = env + "xwd -silent -id " + window + " >" + shot + " 2>/dev/null";
    read = !window.empty() && std::system(photograph.c_str()) == 0 &&
           xwdPixel(zvtest::readFile(shot), x, y, colour, width, height);
    if (read && colour.r == 0x55 && colour.g == 0x55 && colour.b == 0xFF &&
        (wantedWidth == 0 || width == wantedWidth))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return read;
}

TEST(TitelWindow, ShowsThePanelInAnSdlWindowAndEndsOnAKey) {
  for (const char* tool : {"Xvfb", "xwd", "xdotool"})
    if (!haveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  zvtest::OwnXServer x;
  if (!x.start()) GTEST_SKIP() << "Xvfb did not start";
  zvtest::TempDir dir;
  std::string log = dir.root() + "/titel.log";
  // Started from a terminal, as the launcher starts it.
  int ptyMaster = -1, ptySlave = -1;
  ASSERT_EQ(openpty(&ptyMaster, &ptySlave, nullptr, nullptr, nullptr), 0);
  pid_t titel = fork();
  if (titel == 0) {
    dup2(ptySlave, 0);
    setenv("DISPLAY", x.display().c_str(), 1);
    for (const char* v : {"SDL_VIDEODRIVER", "ZV_KEYS", "ZV_GRAPHICS", "WAYLAND_DISPLAY"})
      unsetenv(v);
    // Under the sanitizers: D-Bus and the X libraries SDL loads keep allocations to the end;
    // titel's own code is leak-checked by the headless tests.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    std::string path = zvtest::programPath("titel");
    execl(path.c_str(), "titel", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string env = "DISPLAY=" + x.display() + " ";
  std::string window;
  for (int i = 0; i < 100 && window.empty(); ++i) {
    window = titelWindow(env);
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(window.empty()) << zvtest::readFile(log);
  std::string shot = dir.root() + "/titel.xwd";
  Rgb centre;
  int width = 0, height = 0;
  ASSERT_TRUE(panelPhotographed(env, window, shot, -1, -1, 0, centre, width, height));
  // Integer-scaled: a whole multiple of 640 x 480.
  EXPECT_EQ(width % 640, 0);
  EXPECT_EQ(width / 640, height / 480);
  EXPECT_EQ(centre.r, 0x55);
  EXPECT_EQ(centre.g, 0x55);
  EXPECT_EQ(centre.b, 0xFF);
  // Made smaller, the picture is drawn again at scale 1, centred.
  ASSERT_EQ(std::system((env + "xdotool windowsize " + window + " 700 520").c_str()), 0);
  // Window pixel (150, 130) is screen pixel (120, 110), inside the panel; at the old scale
  // it would be (75, 65), in the black border band.
  Rgb inside;
  ASSERT_TRUE(panelPhotographed(env, window, shot, 150, 130, 700, inside, width, height));
  EXPECT_EQ(width, 700);
  EXPECT_EQ(inside.r, 0x55);
  EXPECT_EQ(inside.g, 0x55);
  EXPECT_EQ(inside.b, 0xFF);
  // Keys typed into the terminal meanwhile are not for titel, nor for the menu after it.
  ASSERT_EQ(write(ptyMaster, "9\r", 2), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A key typed into the window ends it.
  std::system((env + "xdotool mousemove --window " + window + " 20 20 key Escape").c_str());
  int status = -1;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(titel, &status, WNOHANG) == titel) break;
    status = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (status == -1) {
    kill(titel, SIGKILL);
    waitpid(titel, nullptr, 0);
    FAIL() << "titel did not end on Escape";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  termios raw{};
  tcgetattr(ptySlave, &raw);
  cfmakeraw(&raw);
  tcsetattr(ptySlave, TCSANOW, &raw);
  pollfd left{ptySlave, POLLIN, 0};
  EXPECT_EQ(poll(&left, 1, 200), 0) << "the terminal's keys were left for the next program";
  close(ptyMaster);
  close(ptySlave);
}

}  // namespace
