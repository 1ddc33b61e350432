// The standings of the race so far on the graphics screen: a table, best first, with a bar
// of each driver's net total; F2 saves it as a picture and as a table for spreadsheets.
#include <algorithm>
#include <memory>

#include "chartaxes.h"
#include "graphicsmode.h"
#include "platform/cp437.h"
#include "racefiles/results.h"
#include "standings.h"
#include "standingsview.h"
#include "statstate.h"
#include "textui/boxes.h"

using gfx::maxX;
using gfx::maxY;

namespace {

constexpr int kHeadingRow = 72;
constexpr int kFirstRow = 88;
constexpr int kBarLeft = 490;
constexpr int kBarRightMargin = 10;
constexpr int kNameWidthPx = 170;

// Rows as close as the drivers need to fit above the hint line, at most 16 pixels apart.
int rowPitch(int n) { return n <= 0 ? 16 : std::clamp((maxY() - 30 - kFirstRow) / n, 6, 16); }

// The largest small-font size up to 4 whose letters fit a row.
int rowTextSize(int pitch) {
  for (int size = 4; size > 1; --size) {
    gfx::setTextStyle(gfx::Font::Small, gfx::Direction::Horizontal, size);
    if (gfx::textHeight("Mg") <= pitch) return size;
  }
  return 1;
}

void column(int x, int y, gfx::HorizontalJustify h, std::string_view text) {
  gfx::setTextJustify(h, gfx::VerticalJustify::Centre);
  gfx::outTextXY(x, y, text);
}

// Each heat group in a light colour of its own, readable on black.
int groupColour(int group) { return driverColour(group + 9); }

void drawRow(const RaceStandings& s, int place, int y, int maxNet) {
  const StandingRow& row = s.rows[place - 1];
  using H = gfx::HorizontalJustify;
  gfx::setColour(groupColour(row.group));
  column(40, y, H::Right, std::to_string(place));
  column(50, y, H::Left, fitToWidth(standingName(row), kNameWidthPx));
  column(228, y, H::Left, groupText(row));
  column(300, y, H::Right, std::to_string(row.heatsDriven));
  column(335, y, H::Right, std::to_string(row.heatsStruck));
  column(385, y, H::Right, std::to_string(netTotal(row.standing)));
  column(450, y, H::Right, totalTimeText(row.standing.timeTotal));
  column(470, y, H::Left, Text(1, finalLetterOfPlace(s, place)));
  int net = netTotal(row.standing);
  if (net <= 0 || maxNet <= 0) return;
  int width = static_cast<int>(int64_t{net} * (maxX() - kBarRightMargin - kBarLeft) / maxNet);
  int half = std::max(1, rowPitch(s.driverCount) / 2 - 2);
  gfx::setFillStyle(gfx::kSolidFill, groupColour(row.group));
  gfx::bar(kBarLeft, y - half, kBarLeft + std::max(1, width), y + half);
}

void drawStandings(const RaceStandings& s) {
  gfx::setColour(gfx::kWhite);
  setText(gfx::Font::Small, 5, gfx::HorizontalJustify::Left, gfx::VerticalJustify::Bottom);
  gfx::outTextXY(10, 20, stats.settings.eventTitle);
  setText(gfx::Font::Triplex, 2, gfx::HorizontalJustify::Left, gfx::VerticalJustify::Bottom);
  gfx::outTextXY(10, 50, "Gesamtstatistik");
  setText(gfx::Font::Small, 4, gfx::HorizontalJustify::Right, gfx::VerticalJustify::Bottom);
  gfx::outTextXY(maxX() - 10, 50, standingsSubtitle(s));

  using H = gfx::HorizontalJustify;
  gfx::setColour(gfx::kWhite);
  column(40, kHeadingRow, H::Right, "Platz");
  column(50, kHeadingRow, H::Left, "Name");
  column(228, kHeadingRow, H::Left, "Gruppe");
  column(300, kHeadingRow, H::Right, "Vorl.");
  column(335, kHeadingRow, H::Right, "Str.");
  column(385, kHeadingRow, H::Right, "Netto");
  column(450, kHeadingRow, H::Right, "Zeit");
  column(470, kHeadingRow, H::Left, "Fin.");
  column(kBarLeft + 10, kHeadingRow, H::Left, "Nettorunden");
  gfx::line(10, kHeadingRow + 8, maxX() - 10, kHeadingRow + 8);

  int pitch = rowPitch(s.driverCount);
  gfx::setTextStyle(gfx::Font::Small, gfx::Direction::Horizontal, rowTextSize(pitch));
  int maxNet = 0;
  for (int k = 0; k < s.driverCount; ++k) maxNet = std::max(maxNet, netTotal(s.rows[k].standing));
  for (int place = 1; place <= s.driverCount; ++place)
    drawRow(s, place, kFirstRow + pitch * (place - 1) + pitch / 2, maxNet);

  gfx::setColour(gfx::kLightGrey);
  setText(gfx::Font::Small, 4, gfx::HorizontalJustify::Right, gfx::VerticalJustify::Bottom);
  gfx::outTextXY(maxX() - 10, maxY() - 4, "Enter: zurück   F2: Bild und Tabelle speichern"_cp);
}

}  // namespace

void showStandings() {
  auto standings = std::make_unique<RaceStandings>();
  Text message;
  if (!loadStandings(stats.protocolName, *standings, message)) {
    errorBox(message);
    return;
  }
  if (!openGraphicsOrSay()) return;
  drawStandings(*standings);
  ChartTable table{standingsTableLines(*standings)};
  waitForChartEnter({"gesamt", standings->heatsCounted}, &table);
  closeGraphics();
}
