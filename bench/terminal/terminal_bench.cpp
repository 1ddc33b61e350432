// Figures of the terminal backend (the start-up of the programs: startup_bench).
//   terminal_bench
// (b) bytes the presenter sends for a full screen, an unchanged screen, one changed cell,
//     for several terminal types and emulators of the xterm family (the session is driven
//     on a pipe);
// (c) CPU share of a polling loop that waits for keys in 1 ms steps (no key comes), and
//     the cost of one keyWaiting() test;
// (d) what a tone costs the caller: the first (opens the sound device) and later ones.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/sound/machinesound.h"
#include "platform/terminal/console.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_session.h"

namespace {

double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

size_t drain(int fd) {
  size_t total = 0;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return total;
    total += static_cast<size_t>(n);
  }
}

void writeText(plat::ScreenImage& image, int x, int y, std::string_view text, uint8_t attr) {
  for (char c : text) {
    image.charAt(x, y) = static_cast<uint8_t>(c);
    image.attrAt(x, y) = attr;
    ++x;
  }
}

// A screen like the main menu's: yellow on blue, a double frame, a highlighted entry.
plat::ScreenImage menuLikeScreen() {
  plat::ScreenImage image;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      image.charAt(x, y) = ' ';
      image.attrAt(x, y) = 0x1E;
    }
  for (int x = 23; x <= 55; ++x) image.charAt(x, 7) = image.charAt(x, 24) = 205;
  for (int y = 7; y <= 24; ++y) image.charAt(23, y) = image.charAt(55, y) = 186;
  image.charAt(23, 7) = 201;
  image.charAt(55, 7) = 187;
  image.charAt(23, 24) = 200;
  image.charAt(55, 24) = 188;
  writeText(image, 31, 7, ">> Hauptmenü <<"_cp, 0x1F);
  const char* entries[] = {"Starter bearbeiten", "Zeitnehmung",   "Ergebniss-Bildschirm",
                           "Ergebniss-Drucker",  "Einstellungen", "Statistik",
                           "Zeitanzeige",        "Ampel resetten"};
  for (int i = 0; i < 8; ++i) writeText(image, 30, 11 + i, entries[i], i == 1 ? 0x61 : 0x1E);
  writeText(image, 30, 25, "Zeitnehmung starten", 0x1E);
  return image;
}

struct ByteFigures {
  size_t full = 0, unchanged = 0, oneCell = 0, oneCellCursorShown = 0, cursorMove = 0, keyPoll = 0;
  bool ok = false;
};

ByteFigures presenterBytes(const char* termType) {
  ByteFigures f;
  plat::PipeTerminal pipes;
  std::string error;
  if (!plat::openTerminalOnPipes(termType, pipes, error)) {
    std::fprintf(stderr, "%s: %s\n", termType, error.c_str());
    return f;
  }
  int output = pipes.outputFd;
  auto presenter = plat::makeTerminalPresenter();
  auto keys = plat::makeTerminalKeySource();
  keys->keyWaiting();
  drain(output);
  plat::ScreenImage image = menuLikeScreen();
  presenter->present(image, 1, 1, false, plat::PresentReason::BeforeKeyRead);
  f.full = drain(output);
  presenter->present(image, 1, 1, false, plat::PresentReason::BeforeKeyRead);
  f.unchanged = drain(output);
  image.charAt(40, 13) = 'X';
  image.attrAt(40, 13) = 0x4F;  // white on red, unlike its neighbours
  presenter->present(image, 1, 1, false, plat::PresentReason::BeforeKeyRead);
  f.oneCell = drain(output);
  presenter->present(image, 10, 5, true, plat::PresentReason::BeforeKeyRead);
  drain(output);
  image.charAt(41, 13) = 'Y';
  presenter->present(image, 10, 5, true, plat::PresentReason::BeforeKeyRead);
  f.oneCellCursorShown = drain(output);
  presenter->present(image, 11, 5, true, plat::PresentReason::BeforeKeyRead);
  f.cursorMove = drain(output);
  keys->keyWaiting();  // a key poll must not disturb the screen
  f.keyPoll = drain(output);
  plat::closeTerminalOnPipes(pipes);
  f.ok = true;
  return f;
}

}  // namespace

int main() {
  std::printf("(b) presenter bytes (goal: unchanged 0, one cell at most 30)\n");
  std::printf("    %-16s %6s %9s %8s %12s %12s %9s\n", "terminal", "full", "unchanged", "one cell",
              "cell+cursor", "cursor move", "key poll");
  bool met = true;
  // The emulators of the xterm family name themselves to their programs; where none does
  // (or two, one started from another), a hidden cursor waits at the top left (3 bytes).
  constexpr const char* kNames[] = {"XTERM_VERSION", "VTE_VERSION", "KONSOLE_VERSION",
                                    "KITTY_WINDOW_ID"};
  struct Row {
    const char* label;
    const char* term;
    const char* name;  // the variable the emulator sets, nullptr: none
    const char* value;
  };
  for (const Row& row :
       {Row{"xterm-256color", "xterm-256color", kNames[0], "XTerm(379)"},
        Row{"  VTE", "xterm-256color", kNames[1], "7006"},
        Row{"  konsole", "xterm-256color", kNames[2], "221203"},
        Row{"  kitty", "xterm-kitty", kNames[3], "1"},
        Row{"  not named", "xterm-256color", nullptr, nullptr},
        Row{"xterm", "xterm", kNames[0], "XTerm(379)"},
        Row{"tmux-256color", "tmux-256color", nullptr, nullptr},
        Row{"linux", "linux", nullptr, nullptr}, Row{"vt100", "vt100", nullptr, nullptr}}) {
    for (const char* name : kNames) unsetenv(name);
    if (row.name != nullptr) setenv(row.name, row.value, 1);
    ByteFigures f = presenterBytes(row.term);
    // kitty's own terminal description is not everywhere; its xterm one stands in.
    if (!f.ok && std::strcmp(row.term, "xterm-kitty") == 0) f = presenterBytes("xterm-256color");
    if (!f.ok) continue;
    std::printf("    %-16s %6zu %9zu %8zu %12zu %12zu %9zu\n", row.label, f.full, f.unchanged,
                f.oneCell, f.oneCellCursorShown, f.cursorMove, f.keyPoll);
    met = met && f.unchanged == 0 && f.oneCell <= 30 && f.keyPoll == 0;
  }
  for (const char* name : kNames) unsetenv(name);
  std::printf(
      "    (not named: the emulator is not known, so a hidden cursor waits at the top left,\n"
      "    where no shrinking window scrolls the shell's lines away: 3 bytes more)\n");

  {
    int outPipe[2], inPipe[2];
    if (pipe(outPipe) == 0 && pipe(inPipe) == 0) {
      FILE* out = fdopen(outPipe[1], "w");
      FILE* in = fdopen(inPipe[0], "r");
      std::string error;
      if (plat::openTerminalOn("xterm-256color", out, in, true, error)) {
        auto keys = plat::makeTerminalKeySource();
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        double start = nowMs();
        long waits = 0;
        while (nowMs() - start < 1000) {
          keys->waitForKey(1000);
          ++waits;
        }
        double wall = nowMs() - start;
        getrusage(RUSAGE_SELF, &after);
        auto cpuMs = [](const rusage& r) {
          return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 +
                 static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
        };
        std::printf("(c) waitForKey(1 ms) loop: %ld waits in %.0f ms, CPU %.1f %%\n", waits, wall,
                    100.0 * (cpuMs(after) - cpuMs(before)) / wall);
        constexpr int kPolls = 100000;
        start = nowMs();
        for (int i = 0; i < kPolls; ++i) keys->keyWaiting();
        std::printf("    keyWaiting() with no key: %.2f us a call\n",
                    (nowMs() - start) * 1000.0 / kPolls);
        plat::closeTerminal();
      }
      std::fclose(out);
      std::fclose(in);
      close(outPipe[0]);
      close(inPipe[1]);
    }
  }

  auto sound = plat::makeMachineSoundSink(plat::terminalBell);
  double t0 = nowMs();
  sound->tone(500, 20);
  double first = nowMs() - t0;
  std::vector<double> later;
  for (int i = 0; i < 20; ++i) {
    t0 = nowMs();
    sound->tone(800, 20);
    later.push_back(nowMs() - t0);
  }
  std::sort(later.begin(), later.end());
  double opening = nowMs();
  while (plat::machineSoundOpening() && nowMs() - opening < 5000) usleep(1000);
  double openMs = nowMs() - opening + first;
  std::printf(
      "(d) tone of 20 ms: first call %.3f ms, later calls median %.3f ms; the device\n"
      "    opened in the background within %.0f ms\n",
      first, later[later.size() / 2], openMs);
  std::printf("goals %s\n", met ? "met" : "MISSED");
  return met ? 0 : 1;
}
