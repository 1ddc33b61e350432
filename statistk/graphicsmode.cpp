#include "graphicsmode.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/files/textfile.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/pngwriter.h"
#include "platform/runtime.h"
#include "statstate.h"
#include "textui/boxes.h"
#include "textui/filechecks.h"

namespace {

constexpr std::string_view kCannotOpen = "Kann den Grafikmodus nicht einschalten";
constexpr std::string_view kScreenLost = "Grafikbildschirm verloren, zurück zum Hauptmenü"_cp;
constexpr std::string_view kSaved = "Bild gespeichert: ";
constexpr std::string_view kNotSaved = "Bild nicht gespeichert: ";
constexpr std::string_view kBothSaved = "Bild und Tabelle gespeichert: ";
constexpr std::string_view kTableNotSaved = "Tabelle nicht gespeichert: ";

// The picture as it stood before the first message of a wait.
std::array<uint8_t, gfx::kScreenWidth * gfx::kScreenHeight> cleanPicture;

// The protocol's name without folder and extension, the stem of the picture names.
Text protocolStem() {
  Text name = withoutExtension(stats.protocolName);
  std::size_t slash = name.rfind('/');
  if (slash != Text::npos) name.erase(0, slash + 1);
  return name.empty() ? Text("protokoll") : name;
}

// The picture replaces any file of that name whole, never half written.
bool writePicture(const Text& path, const uint8_t* pixels) {
  return gfx::writePng(path, pixels, plat::ReplaceSync::Durable);
}

// The table's lines as a text file (CR LF) replacing any file of that name whole.
bool writeTable(const Text& path, const ChartTable& table) {
  plat::TextOutput out;
  if (plat::beginTextOutput(out, path) != 0) return false;
  for (const std::string& line : table.lines) plat::writeTextLine(out, line);
  return plat::commitTextOutput(out) == 0;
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

// A window lost to its X server ends this program, not the suite: the launcher brings the
// main menu back after exit code 0.
[[noreturn]] void screenLost() {
  errorBox(kScreenLost);
  plat::endProgram(0);
}

}  // namespace

bool openGraphics() {
  gfx::setScreenLostHandler(screenLost);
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
  return storedName(protocolStem() + "_" + run + "_" + Text(name.kind) + ".png");
}

void saveChartPicture(const ChartName& name, ChartWait& wait, const ChartTable* table) {
  if (!wait.messageShown)
    std::copy_n(gfx::framebuffer(), cleanPicture.size(), cleanPicture.begin());
  Text file = chartPictureName(name);
  bool ok = writePicture(file, cleanPicture.data());
  Text message = Text(ok ? kSaved : kNotSaved) + shownFileName(file);
  if (ok && table != nullptr) {
    Text tableFile = storedName(file.substr(0, file.size() - 4) + ".csv");
    message = writeTable(tableFile, *table)
                  ? Text(kBothSaved) + shownFileName(file.substr(0, file.size() - 4)) + ".png/.csv"
                  : Text(kTableNotSaved) + shownFileName(tableFile);
  }
  showMessage(message);
  wait.messageShown = true;
}

bool isEnterOrClose(KeyCode key) {
  return key == kKeyEnter || (key == kKeyEsc && gfx::takeCloseRequest());
}

void waitForChartEnter(const ChartName& name, const ChartTable* table) {
  ChartWait wait;
  for (;;) {
    gfx::present();
    KeyCode key = readKeyCode();
    if (isEnterOrClose(key)) return;
    if (key == kKeyF2) saveChartPicture(name, wait, table);
  }
}
