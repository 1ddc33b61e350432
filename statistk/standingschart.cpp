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

// Rows closer than this are no longer readable: more drivers go on further pages.
constexpr int kMinRowPitch = 6;

// Rows as close as the drivers of a page need to fit above the hint line, at most 16 pixels
// apart.
int rowPitch(int rows) {
  return rows <= 0 ? 16 : std::clamp((maxY() - 30 - kFirstRow) / rows, kMinRowPitch, 16);
}

// Pages of equal length, as few as hold every driver at the closest readable rows.
int pageCount(int n) {
  int fit = (maxY() - 30 - kFirstRow) / kMinRowPitch;
  return n <= fit ? 1 : (n + fit - 1) / fit;
}
int rowsPerPage(int n) {
  int pages = pageCount(n);
  return (n + pages - 1) / pages;
}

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

// Each heat group in a light colour, readable on black; the eight light colours go round
// again from the ninth group on.
int groupColour(int group) {
  constexpr int kLight[] = {10, 11, 12, 13, 14, 15, 9, 7};
  return kLight[(group < 1 ? 0 : group - 1) % 8];
}

void drawRow(const RaceStandings& s, int place, int y, int pitch, int maxNet) {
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
  int half = std::max(1, pitch / 2 - 2);
  gfx::setFillStyle(gfx::kSolidFill, groupColour(row.group));
  gfx::bar(kBarLeft, y - half, kBarLeft + std::max(1, width), y + half);
}

// Page `page` (0-based) of `pages`: the places of that page below the common heading.
void drawStandings(const RaceStandings& s, int page, int pages) {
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

  int perPage = rowsPerPage(s.driverCount);
  int pitch = rowPitch(perPage);
  gfx::setTextStyle(gfx::Font::Small, gfx::Direction::Horizontal, rowTextSize(pitch));
  int maxNet = 0;
  for (int k = 0; k < s.driverCount; ++k) maxNet = std::max(maxNet, netTotal(s.rows[k].standing));
  int first = page * perPage + 1;
  int last = std::min(s.driverCount, first + perPage - 1);
  for (int place = first; place <= last; ++place)
    drawRow(s, place, kFirstRow + pitch * (place - first) + pitch / 2, pitch, maxNet);

  gfx::setColour(gfx::kLightGrey);
  setText(gfx::Font::Small, 4, gfx::HorizontalJustify::Right, gfx::VerticalJustify::Bottom);
  gfx::outTextXY(maxX() - 10, maxY() - 4,
                 page + 1 < pages ? "Enter: weiter   F2: Bild und Tabelle speichern"
                                  : "Enter: zurück   F2: Bild und Tabelle speichern"_cp);
  if (pages > 1) {
    setText(gfx::Font::Small, 4, gfx::HorizontalJustify::Left, gfx::VerticalJustify::Bottom);
    gfx::outTextXY(10, maxY() - 4,
                   "Seite " + std::to_string(page + 1) + " von " + std::to_string(pages));
  }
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
  ChartTable table{standingsTableLines(*standings)};
  int pages = pageCount(standings->driverCount);
  for (int page = 0; page < pages; ++page) {
    if (page > 0) gfx::clearGraphics();
    drawStandings(*standings, page, pages);
    // The picture of a further page is named after it: rennen_lauf20_gesamt2.png.
    std::string kind = page == 0 ? "gesamt" : "gesamt" + std::to_string(page + 1);
    waitForChartEnter({kind, standings->heatsCounted}, &table);
  }
  closeGraphics();
}
