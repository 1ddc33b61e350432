// The run screen: frame, columns, driver rows, clocks, contacts row and traffic light.
#include <string>

#include "program.h"
#include "textui/helpers.h"
#include "timingrun.h"

namespace {

constexpr uint8_t kVerticalLine = 179;
constexpr uint8_t kHorizontalLine = 196;

}  // namespace

void runTitleAndDuration(const TimingProgram& p, Text& title, Text& minutes) {
  if (p.race.mode == RaceMode::Free) {
    title = p.race.runTitle;
    minutes = std::to_string(p.race.runMinutes);
    return;
  }
  // Group race, and a mode-2 race loaded by its rules.
  RunDecode d = decodeRunNumber(p.race, p.race.nextRun);
  title = d.title;
  minutes = d.isFinal ? p.race.settings.finalMinutes : p.race.settings.heatMinutes;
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

void drawTrafficLight(const TimingProgram& p, bool red, bool yellow, bool green) {
  if (!settingIsYes(p.race.settings.trafficLight)) return;
  drawLamp(38, 12, red);
  drawLamp(41, 14, yellow);
  drawLamp(44, 10, green);
}

void writeContactMark(const TimingProgram& p, int index, bool shown) {
  if (!p.timing.lightBarrierOn || index < 1 || index > kMaxQueuedContacts) return;
  writeAt(16 + index, 21, shown ? "\x03" : " ");
}

void drawRunScreen(TimingProgram& p) {
  const Text& barrier = p.race.settings.lightBarrier;
  p.timing.lightBarrierOn = !barrier.empty() && upcaseGerman(barrier[0]) == 'J';

  clearWindow();
  drawFrame(2, 4, 79, 25, kFrameDouble, false, "", "");
  for (int x : {7, 30, 36, 50, 64, 72}) writeCharColumn(x, 5, 17, kVerticalLine);
  writeCharRow(3, 6, 76, kHorizontalLine);
  writeCharRow(3, 22, 76, kHorizontalLine);
  if (p.timing.lightBarrierOn) writeCharRow(3, 20, 76, kHorizontalLine);

  writeAt(4, 5, "Nr.");
  writeAt(9, 5, "Name");
  writeAt(32, 5, "Run");
  writeAt(38, 5, "Letzte Runde");
  writeAt(52, 5, "Beste Runde");
  writeAt(66, 5, "km/h");
  writeAt(74, 5, "Rang");

  writeInverseAt(1, 1, "Start mit [RETURN]");
  writeInverseAt(64, 1, "Abbruch mit [ESC]");
  writeCentred(1, 79, 1, p.race.settings.eventTitle, true, false);

  Text title, minutes;
  runTitleAndDuration(p, title, minutes);
  writeCentred(1, 79, 2, title, false, false);
  writeAt(2, 3, "Fahrzeit : " + minutes + " Minuten");

  for (int i = 1; i <= p.race.runDriverCount && driverRow(i) <= kLastDriverRow; ++i) {
    const DriverFields& d = driverAt(p.race, i);
    writeAt(4, driverRow(i), cutText(d[kFieldStartNumber]).substr(0, 3));
    writeAt(9, driverRow(i), std::string_view(driverName(d)).substr(0, 21));
  }

  if (p.timing.lightBarrierOn) {
    writeSpaces(4, 21, 75);
    writeAt(6, 21, "Kontakte : ");
  }
  drawTrafficLight(p, true, false, false);

  writeAt(62, 3, "Zeit : ");
  writeColouredAt(53, 24, 14, "Startzeit : ");
  writeColouredAt(53, 23, 14, "Endzeit   : ");
  writeAt(6, 23, "Fahrzeit       : ");
  writeAt(6, 24, "Noch zu fahren : ");
}
