#include "graphicsmode.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/graphics/graphics.h"
#include "platform/graphics/pngwriter.h"
#include "statstate.h"
#include "textui/boxes.h"
#include "textui/filechecks.h"

namespace {

constexpr std::string_view kCannotOpen = "Kann den Grafikmodus nicht einschalten";
constexpr std::string_view kSaved = "Bild gespeichert: ";
constexpr std::string_view kNotSaved = "Bild nicht gespeichert: ";

// The picture as it stood before the first message of a wait.
std::array<uint8_t, gfx::kScreenWidth * gfx::kScreenHeight> cleanPicture;

// The protocol's name without folder and extension, the stem of the picture names.
Text protocolStem() {
  Text name = stats.protocolName;
  std::size_t slash = name.rfind('/');
  if (slash != Text::npos) name.erase(0, slash + 1);
  name = name.substr(0, name.find('.'));
  return name.empty() ? Text("protokoll") : name;
}

// The picture replaces any file of that name whole, never half written.
bool writePicture(const Text& path, const uint8_t* pixels) {
  return gfx::writePng(path, pixels, plat::ReplaceSync::Durable);
}

void showMessage(std::string_view message) {
  gfx::setTextStyle(gfx::Font::Small, gfx::Direction::Horizontal, 4);
  gfx::setTextJustify(gfx::HorizontalJustify::Left, gfx::VerticalJustify::Bottom);
  int widthPx = gfx::textWidth(message);
  gfx::setFillStyle(gfx::kSolidFill, gfx::kBlack);
  gfx::bar(0, gfx::maxY() - 16, widthPx + 8, gfx::maxY());
  gfx::setColour(gfx::kYellow);
  gfx::outTextXY(4, gfx::maxY() - 3, message);
  gfx::present();
}

}  // namespace

bool openGraphics() {
  if (!gfx::openGraphics()) return false;
  gfx::clearGraphics();
  return true;
}

void closeGraphics() { gfx::closeGraphics(); }

void closeGraphicsIfOpen() {
  if (gfx::graphicsOpen()) closeGraphics();
}

bool openGraphicsOrSay() {
  if (openGraphics()) return true;
  errorBox(kCannotOpen);
  return false;
}

Text chartPictureName(const ChartName& name) {
  char run[16];
  if (name.runNumber == 0)
    std::snprintf(run, sizeof run, "alle");
  else
    std::snprintf(run, sizeof run, "lauf%02d", name.runNumber);
  return forceExtension(protocolStem() + "_" + run + "_" + Text(name.kind), ".png");
}

void saveChartPicture(const ChartName& name, ChartWait& wait) {
  if (!wait.messageShown)
    std::copy_n(gfx::framebuffer(), cleanPicture.size(), cleanPicture.begin());
  Text file = chartPictureName(name);
  bool ok = writePicture(file, cleanPicture.data());
  showMessage(Text(ok ? kSaved : kNotSaved) + file);
  wait.messageShown = true;
}

bool waitForChartEnter(const ChartName& name) {
  ChartWait wait;
  for (;;) {
    gfx::present();
    KeyCode key = readKeyCode();
    if (key == kKeyEnter) return true;
    if (key == kKeyEsc) return false;
    if (key == kKeyF2) saveChartPicture(name, wait);
  }
}
