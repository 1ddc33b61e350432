// The run screen: frame, columns, driver rows, clocks, contacts row and traffic light.
#include <string>

#include "textui/helpers.h"
#include "timingrun.h"

namespace {

constexpr uint8_t kVerticalLine = 179;
constexpr uint8_t kHorizontalLine = 196;

}  // namespace

void runTitleAndDuration(Text& title, Text& minutes) {
  if (race.mode == RaceMode::Free) {
    title = race.runTitle;
    minutes = std::to_string(race.runMinutes);
    return;
  }
  // Group race, and a mode-2 race loaded by its rules.
  RunDecode d = decodeRunNumber(race.nextRun);
  title = d.title;
  minutes = d.isFinal ? race.settings.finalMinutes : race.settings.heatMinutes;
}

namespace {

void drawLamp(int x, uint8_t colour, bool lit) {
  if (lit) {
    writeColouredAt(x, 23, colour, "██"_cp);
    writeColouredAt(x, 24, colour, "██"_cp);
  } else {
    writeColouredAt(x, 23, colour, "┌┐"_cp);
    writeColouredAt(x, 24, colour, "└┘"_cp);
  }
}

}  // namespace

void drawTrafficLight(bool red, bool yellow, bool green) {
  if (!settingIsYes(race.settings.trafficLight)) return;
  drawLamp(38, 12, red);
  drawLamp(41, 14, yellow);
  drawLamp(44, 10, green);
}

void writeContactMark(int index, bool shown) {
  if (!timing.lightBarrierOn || index < 1 || index > kMaxQueuedContacts) return;
  writeAt(16 + index, 21, shown ? "\x03" : " ");
}

void drawRunScreen() {
  const Text& barrier = race.settings.lightBarrier;
  timing.lightBarrierOn = !barrier.empty() && upcaseGerman(barrier[0]) == 'J';

  clearWindow();
  drawFrame(2, 4, 79, 25, kFrameDouble, false, "", "");
  for (int x : {7, 30, 36, 50, 64, 72}) writeCharColumn(x, 5, 17, kVerticalLine);
  writeCharRow(3, 6, 76, kHorizontalLine);
  writeCharRow(3, 22, 76, kHorizontalLine);
  if (timing.lightBarrierOn) writeCharRow(3, 20, 76, kHorizontalLine);

  writeAt(4, 5, "Nr.");
  writeAt(9, 5, "Name");
  writeAt(32, 5, "Run");
  writeAt(38, 5, "Letzte Runde");
  writeAt(52, 5, "Beste Runde");
  writeAt(66, 5, "km/h");
  writeAt(74, 5, "Rang");

  writeInverseAt(1, 1, "Start mit [RETURN]");
  writeInverseAt(64, 1, "Abbruch mit [ESC]");
  writeCentred(1, 79, 1, race.settings.eventTitle, true, false);

  Text title, minutes;
  runTitleAndDuration(title, minutes);
  writeCentred(1, 79, 2, title, false, false);
  writeAt(2, 3, "Fahrzeit : " + minutes + " Minuten");

  for (int i = 1; i <= race.runDriverCount && driverRow(i) <= kLastDriverRow; ++i) {
    const DriverFields& d = driverAt(i);
    writeAt(4, driverRow(i), cutText(d[kFieldStartNumber]).substr(0, 3));
    writeAt(9, driverRow(i), std::string_view(driverName(d)).substr(0, 21));
  }

  if (timing.lightBarrierOn) {
    writeSpaces(4, 21, 75);
    writeAt(6, 21, "Kontakte : ");
  }
  drawTrafficLight(true, false, false);

  writeAt(62, 3, "Zeit : ");
  writeColouredAt(53, 24, 14, "Startzeit : ");
  writeColouredAt(53, 23, 14, "Endzeit   : ");
  writeAt(6, 23, "Fahrzeit       : ");
  writeAt(6, 24, "Noch zu fahren : ");
}
