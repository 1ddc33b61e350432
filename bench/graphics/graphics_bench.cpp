// graphics_bench: how long one full chart frame takes to draw, to draw and write as PNG, and
// to draw and show in an SDL window (on an Xvfb the benchmark starts), and how many stroked
// glyphs a second the text draws. Goal: a full chart frame under 5 ms headless. In the
// window also what the title screen's frames cost (frames a second, CPU) and what a program
// waiting for a key on the graphics screen costs.
#include <signal.h>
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

#include "platform/graphics/graphics.h"
#include "platform/terminal/keyboard.h"
#include "tests/graphics/ownxserver.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A lap-curve chart of 8 drivers over 10 minutes and 40 laps, with a bar legend: every
// primitive and text the statistics charts draw, at their sizes.
void drawChartFrame() {
  using namespace gfx;
  int mx = maxX(), my = maxY();
  clearGraphics();
  setColour(kGreen);
  setTextJustify(HorizontalJustify::Centre, VerticalJustify::Centre);
  setTextStyle(Font::Triplex, Direction::Horizontal, 2);
  outTextXY(mx / 2, 45, "Vorlauf Gruppe 1, Lauf 3");
  setTextStyle(Font::Script, Direction::Horizontal, 3);
  outTextXY(mx / 2, 10, "Vereinsmeisterschaft 1994");
  setColour(kWhite);
  setLineStyle(LineStyle::Solid, 1);
  line(25, my - 30, mx - 30, my - 30);
  line(30, 100, 30, my - 25);
  setTextStyle(Font::Small, Direction::Horizontal, 5);
  outTextXY(mx / 2, my - 7, "Fahrzeit (in Minuten)");
  setTextStyle(Font::Small, Direction::Vertical, 5);
  outTextXY(2, my - 200, "gefahrene Runden");
  setTextStyle(Font::Small, Direction::Horizontal, 4);
  const int minutes = 10, laps = 40;
  int xs = (mx - 60) / minutes, ys = (my - 130) / laps;
  char label[8];
  for (int i = 1; i <= minutes; ++i) {
    line(xs * i + 30, my - 33, xs * i + 30, my - 27);
    std::snprintf(label, sizeof label, "%2d", i);
    outTextXY(xs * i + 28, my - 18, label);
  }
  for (int i = 1; i <= laps; ++i) {
    int y = my - 30 - ys * i;
    line(28, y, 32, y);
    std::snprintf(label, sizeof label, "%2d", i);
    outTextXY(20, y, label);
  }
  setTextJustify(HorizontalJustify::Left, VerticalJustify::Bottom);
  setTextStyle(Font::TriplexScript, Direction::Horizontal, 1);
  setLineStyle(LineStyle::Solid, 3);
  for (int driver = 1; driver <= 8; ++driver) {
    setColour(driver);
    int x = 30, y = my - 30;
    for (int lap = 1; lap <= laps; ++lap) {
      int entry = lap * (1400 + 20 * driver);  // hundredths
      int nx = 30 + entry * (mx - 60) / (minutes * 6000), ny = my - 30 - ys * lap;
      line(x, y, nx, ny);
      x = nx;
      y = ny;
    }
    outTextXY(mx - 200, my - 50 - 15 * 8 + 15 * driver, "Fahrer Nummer");
  }
  setLineStyle(LineStyle::Solid, 1);
  for (int driver = 1; driver <= 8; ++driver) {
    setFillStyle(driver, driver);
    setColour(driver);
    bar3d(40 + 60 * (driver - 1), my - 30, 70 + 60 * (driver - 1), my - 30 - 8 * driver * 4, 10,
          true);
  }
  setFillStyle(kSolidFill, kLightGrey);
  bar(10, 10, 70, 30);
  setColour(kWhite);
  rectangle(10, 10, 70, 30);
  setColour(kYellow);
  setFillStyle(kSolidFill, kLightRed);
  for (int i = 0; i < 20; ++i) fillEllipse(300 + 10 * i, 300, 3, 3);
  circle(200, 200, 3);
}

// CPU seconds this process has used.
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of another process so far (user and system, from /proc).
double cpuSecondsOf(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return -1;
  char text[1024] = {};
  std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  const char* p = std::strrchr(text, ')');
  unsigned long user = 0, system = 0;
  if (p == nullptr || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                                  &user, &system) != 2)
    return -1;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The title screen's frame as titel draws it: four border dots, the running dot, the dots
// of 29 frames ago erased, shown, 20 ms, the running dot erased, a key test.
void titleFrame(int frame) {
  using namespace gfx;
  int x = 141 + frame % 360;
  setColour(kYellow);
  setFillStyle(kSolidFill, kLightRed);
  for (int band = 0; band < 4; ++band) fillEllipse(20 + 150 * band, 50, 2, 2);
  fillEllipse(x - 5, 235, 2, 2);
  setColour(kBlack);
  setFillStyle(kSolidFill, kBlack);
  for (int band = 0; band < 4; ++band) fillEllipse(20 + 150 * band, 430, 2, 2);
  present();
  usleep(20000);
  fillEllipse(x - 5, 235, 2, 2);
  plat::keyWaiting();
}

// Median of rounds of draw (and show) in microseconds.
double timeFrames(int rounds, bool show) {
  std::vector<double> samples;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    drawChartFrame();
    if (show) gfx::present();
    samples.push_back(micros(Clock::now() - start));
  }
  return median(samples);
}

}  // namespace

int main() {
  char dir[] = "/tmp/zv-graphics-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  setenv("ZV_GRAPHICS", (std::string("png:") + dir).c_str(), 1);
  if (!gfx::openGraphics()) {
    std::fprintf(stderr, "graphics_bench: %s\n", gfx::graphicsFailure());
    return 1;
  }
  double drawUs = timeFrames(300, false);
  double pngUs = timeFrames(100, true);
  // Stroked text: 40 characters a text, in the small and the triplex font.
  const char* text = "Fahrer 12 Runde 35 Zeit 1:23:45 abcdefgh";
  double glyphsPerSecond[2] = {};
  const gfx::Font fonts[2] = {gfx::Font::Small, gfx::Font::Triplex};
  const int sizes[2] = {4, 2};
  for (int f = 0; f < 2; ++f) {
    gfx::setTextStyle(fonts[f], gfx::Direction::Horizontal, sizes[f]);
    gfx::setTextJustify(gfx::HorizontalJustify::Left, gfx::VerticalJustify::Top);
    const int texts = 5000;
    auto start = Clock::now();
    for (int i = 0; i < texts; ++i) gfx::outTextXY(10, 10 + (i % 40) * 11, text);
    double seconds = micros(Clock::now() - start) / 1e6;
    glyphsPerSecond[f] = texts * 40 / seconds;
  }
  gfx::closeGraphics();
  std::string remove = std::string("rm -rf ") + dir;
  if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "graphics_bench: %s left\n", dir);

  std::printf("chart frame, drawn:                 %8.0f us (median of 300)\n", drawUs);
  std::printf("chart frame, drawn + PNG written:   %8.0f us (median of 100)  goal < 5000 us: %s\n",
              pngUs, pngUs < 5000 ? "met" : "NOT met");
  std::printf("stroked text, small font size 4:    %8.0f glyphs/s\n", glyphsPerSecond[0]);
  std::printf("stroked text, triplex size 2:       %8.0f glyphs/s\n", glyphsPerSecond[1]);

  unsetenv("ZV_GRAPHICS");
  zvtest::OwnXServer x;
  if (!x.start()) {
    std::printf("chart frame, SDL window:            skipped (no Xvfb)\n");
    return 0;
  }
  setenv("DISPLAY", x.display().c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  if (!gfx::openGraphics()) {
    std::printf("chart frame, SDL window:            skipped (%s)\n", gfx::graphicsFailure());
    return 0;
  }
  double windowUs = timeFrames(100, true);
  std::printf("chart frame, drawn + SDL window:    %8.0f us (median of 100, Xvfb, scaled x2)\n",
              windowUs);
  // Two seconds of title frames, then two seconds of waiting for a key that never comes.
  double cpuStart = cpuSeconds();
  auto start = Clock::now();
  int frames = 0;
  while (micros(Clock::now() - start) < 2e6) titleFrame(frames++);
  double seconds = micros(Clock::now() - start) / 1e6;
  double frameCpu = (cpuSeconds() - cpuStart) / seconds;
  cpuStart = cpuSeconds();
  start = Clock::now();
  plat::waitForKey(2000000);
  double waitCpu = (cpuSeconds() - cpuStart) / (micros(Clock::now() - start) / 1e6);
  gfx::closeGraphics();
  std::printf("title frames in the SDL window:     %8.1f frames/s (20 ms wait each), CPU %.0f %%\n",
              frames / seconds, 100 * frameCpu);
  std::printf("waiting for a key in the window:    CPU %.1f %% of one core\n", 100 * waitCpu);
  // titel itself in a window for three seconds: its CPU, all threads included.
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string titel = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : "";
  titel = titel.substr(0, titel.rfind('/') + 1) + "titel";
  pid_t pid = fork();
  if (pid == 0) {
    unsetenv("ZV_KEYS");
    execl(titel.c_str(), "titel", static_cast<char*>(nullptr));
    _exit(127);
  }
  usleep(1000000);
  double before = cpuSecondsOf(pid);
  usleep(3000000);
  double after = cpuSecondsOf(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (before < 0 || after < 0)
    std::printf("titel in the SDL window:            not measured (%s did not run)\n",
                titel.c_str());
  else
    std::printf("titel in the SDL window:            CPU %.0f %% of one core\n",
                100 * (after - before) / 3);
  return 0;
}
