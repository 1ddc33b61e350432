// titel: the suite's graphic title screen. A light-blue panel with the product name,
// sparkling dots in the border bands and a dot running to and fro, until any key.
// Without a graphics screen it ends at once and shows nothing.
#include <cstdlib>
#include <string_view>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/graphics/graphics.h"
#include "platform/runtime.h"
#include "platform/startup/startup.h"
#include "platform/terminal/keyboard.h"

namespace {

constexpr int kRingSize = 30;
constexpr int kBandDepthPx = 98;
constexpr int kFrameDelayMs = 20;
constexpr int kDotY = 235;
constexpr int kDotRadiusPx = 2;

struct TitleText {
  std::string_view text;
  gfx::Font font;
  int sizeFactor;
  int colour;
  int dx;  // from the screen's centre column
  int y;
};

constexpr std::string_view kForRacing = "für Modellautorennen"_cp;
constexpr std::string_view kForLaptop = "Speziell ausgerichtet für den Betrieb"_cp;

constexpr TitleText kTexts[] = {
    {"ZORVANTIK", gfx::Font::Triplex, 5, gfx::kBlack, 5, 145},
    {"ZORVANTIK", gfx::Font::Triplex, 5, gfx::kWhite, 0, 140},
    {kForRacing, gfx::Font::Small, 5, gfx::kBlack, 0, 180},
    {"Version 2.04", gfx::Font::Small, 7, gfx::kWhite, 0, 210},
    {kForLaptop, gfx::Font::Small, 6, gfx::kLightGreen, 0, 260},
    {"am LAPTOP", gfx::Font::Small, 6, gfx::kLightGreen, 0, 290},
};

// The dots of the last 30 frames, one ring per border band (top, bottom, left, right).
struct Sparkles {
  int x[4][kRingSize] = {};
  int y[4][kRingSize] = {};
  int index = 0;
  int framesDrawn = 0;
};

void dot(int x, int y, int outline, int fill) {
  gfx::setColour(outline);
  gfx::setFillStyle(gfx::kSolidFill, fill);
  gfx::fillEllipse(x, y, kDotRadiusPx, kDotRadiusPx);
}

void drawPanel() {
  int maxX = gfx::maxX(), maxY = gfx::maxY();
  gfx::setFillStyle(gfx::kSolidFill, gfx::kLightBlue);
  gfx::bar(100, 100, maxX - 100, maxY - 100);
  gfx::setColour(gfx::kWhite);
  gfx::rectangle(100, 100, maxX - 100, maxY - 100);
  gfx::rectangle(103, 103, maxX - 103, maxY - 103);
  gfx::setTextJustify(gfx::HorizontalJustify::Centre, gfx::VerticalJustify::Centre);
  for (const TitleText& t : kTexts) {
    gfx::setTextStyle(t.font, gfx::Direction::Horizontal, t.sizeFactor);
    gfx::setColour(t.colour);
    gfx::outTextXY(maxX / 2 + t.dx, t.y, t.text);
  }
}

// One random dot in each border band, stored at the ring index.
void sparkle(Sparkles& s) {
  int maxX = gfx::maxX(), maxY = gfx::maxY();
  const int bandX[4] = {std::rand() % maxX, std::rand() % maxX, std::rand() % kBandDepthPx,
                        maxX + std::rand() % kBandDepthPx - (kBandDepthPx - 1)};
  const int bandY[4] = {std::rand() % kBandDepthPx,
                        maxY + std::rand() % kBandDepthPx - (kBandDepthPx - 1), std::rand() % maxY,
                        std::rand() % maxY};
  for (int band = 0; band < 4; ++band) {
    dot(bandX[band], bandY[band], gfx::kYellow, gfx::kLightRed);
    s.x[band][s.index] = bandX[band];
    s.y[band][s.index] = bandY[band];
  }
}

// Erases the dots stored at the ring index: those drawn 29 frames ago.
void fade(const Sparkles& s) {
  if (s.framesDrawn < kRingSize) return;
  for (int band = 0; band < 4; ++band) dot(s.x[band][s.index], s.y[band][s.index], 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // A key script means a headless run; otherwise the window alone takes the keys and the
  // terminal is left as it is.
  bool scripted = plat::environmentValue("ZV_KEYS") != nullptr;
  if (scripted) plat::startPlatform(argc, argv);
  if (!gfx::openGraphics()) {
    if (scripted) plat::endProgram(0);
    return 0;
  }
  plat::TimeOfDay now = plat::timeOfDay();
  std::srand(static_cast<unsigned>(((now.hour * 60 + now.minute) * 60 + now.second) * 100 +
                                   now.hundredth));
  drawPanel();

  int dotX = 140;
  bool movingLeft = false;
  Sparkles sparkles;
  // Headless without a key script nothing could ever end the loop: one frame is shown.
  bool oneFrameOnly = !gfx::graphicsInWindow() && !scripted;
  for (;;) {
    dotX += movingLeft ? -1 : 1;
    if (dotX == 141) movingLeft = false;
    if (dotX == gfx::maxX() - 135) movingLeft = true;
    sparkle(sparkles);
    dot(dotX - 5, kDotY, gfx::kYellow, gfx::kLightRed);
    sparkles.index = (sparkles.index + 1) % kRingSize;
    ++sparkles.framesDrawn;
    fade(sparkles);
    gfx::present();
    plat::delayMs(kFrameDelayMs);
    dot(dotX - 5, kDotY, 0, 0);
    if (oneFrameOnly) break;
    if (plat::keyWaiting()) {
      plat::readPcKey();
      break;
    }
  }
  gfx::closeGraphics();
  if (scripted) plat::endProgram(0);
  return 0;
}
