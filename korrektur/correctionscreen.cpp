#include "correctionscreen.h"

#include <algorithm>
#include <cstdlib>

#include "correctionsettings.h"
#include "platform/cp437.h"
#include "racefiles/ranking.h"
#include "racefiles/results.h"
#include "textui/boxes.h"
#include "textui/help.h"
#include "textui/helpers.h"
#include "textui/inputfield.h"
#include "textui/menu.h"
#include "textui/screen.h"

namespace {

// The drivers on the left, the laps of the chosen driver on the right, each pane 15 rows.
constexpr int kFirstListRow = 7;
constexpr int kListRows = 15;
constexpr int kLapColumn = 47;

constexpr std::string_view kKeyLine =
    " Entf:löschen  Einfg:neue Runde  V:verschieben  A:Abzug  R:zurück  F10:fertig"_cp;
constexpr std::string_view kHelpLine =
    "Alt+H: Hilfe   Tab: Fahrer/Runden   M: Mindestrunde   Esc: verwerfen";

enum class Pane : uint8_t { Drivers, Laps };

// Everything the screen shows and where the official stands in it.
struct ScreenState {
  RunRecord& record;
  std::vector<CorrectionChange>& changes;
  CorrectionScreenSetup& setup;
  Pane pane = Pane::Drivers;
  int driver = 1;  // position 1..n
  int firstDriver = 1;
  int lap = 1;  // 1..laps of the driver
  int firstLap = 1;
  Text message;  // row 25 until the next key
};

Text timeText(TimeHundredths t) {
  if (t < 0) t = 0;
  int h = 0, m = 0, s = 0, hs = 0;
  splitHundredths(t, h, m, s, hs);
  return formatTime(h, m, s, hs, true, true);
}

Text padded(std::string_view text, std::size_t width) {
  Text t(text.substr(0, std::min(text.size(), width)));
  t.resize(width, ' ');
  return t;
}

Text rightAligned(int value, std::size_t width) {
  Text t = std::to_string(value);
  return t.size() >= width ? t : Text(width - t.size(), ' ') + t;
}

int driverCount(const ScreenState& s) { return s.record.driverCount; }
const RunDriverResult& chosen(const ScreenState& s) { return s.record.drivers[s.driver - 1]; }

// Keeps the highlighted driver and lap inside the lists and their windows.
void clampPositions(ScreenState& s) {
  int n = std::max(1, driverCount(s));
  s.driver = std::clamp(s.driver, 1, n);
  s.firstDriver = std::clamp(s.firstDriver, std::max(1, s.driver - kListRows + 1), s.driver);
  int laps = chosen(s).laps;
  s.lap = std::clamp(s.lap, 1, std::max(1, laps));
  s.firstLap = std::clamp(s.firstLap, std::max(1, s.lap - kListRows + 1), s.lap);
}

void drawDrivers(const ScreenState& s, const std::array<int, kMaxDrivers + 1>& places) {
  writeAt(3, 5, "Pl. Nr.  Name                Runden Abzug");
  for (int row = 0; row < kListRows; ++row) {
    int i = s.firstDriver + row;
    int y = kFirstListRow + row;
    if (i > driverCount(s)) {
      writeSpaces(3, y, 42);
      continue;
    }
    const RunDriverResult& d = s.record.drivers[i - 1];
    Text line = rightAligned(places[i], 3) + " " + rightAligned(startNumberOf(d.identityLine), 3) +
                "  " + padded(displayName(d.identityLine), 19) + " " + rightAligned(d.laps, 5) +
                " " + rightAligned(d.penaltyLaps, 5);
    bool highlighted = i == s.driver;
    if (highlighted && s.pane == Pane::Drivers)
      writeInverseAt(3, y, padded(line, 42));
    else if (highlighted)
      writeColouredAt(3, y, 0x1E, padded(line, 42));
    else
      writeAt(3, y, padded(line, 42));
  }
}

void drawLaps(const ScreenState& s) {
  const RunDriverResult& d = chosen(s);
  std::array<bool, kMaxLapsPerRun> shortLap{};
  markShortLaps(s.record, s.driver, s.setup.minimumLapTime, shortLap);
  writeAt(kLapColumn, 5, "Runde Rundenzeit  Laufzeit");
  for (int row = 0; row < kListRows; ++row) {
    int k = s.firstLap + row;
    int y = kFirstListRow + row;
    if (k > d.laps) {
      writeSpaces(kLapColumn, y, 32);
      continue;
    }
    TimeHundredths runTime = lapRunTime(d.lapEntries[k - 1]);
    TimeHundredths previous = k > 1 ? lapRunTime(d.lapEntries[k - 2]) : 0;
    // "*" marks a lap timed by its key, as the printout does; "!" one shorter than the minimum.
    Text line = rightAligned(k, 4) + "  " + timeText(runTime - previous) + " " + timeText(runTime) +
                (d.lapEntries[k - 1] < 0 ? " " : "*") + (shortLap[k - 1] ? "!" : " ");
    if (k == s.lap && s.pane == Pane::Laps)
      writeInverseAt(kLapColumn, y, padded(line, 32));
    else
      writeAt(kLapColumn, y, padded(line, 32));
  }
}

void drawScreen(ScreenState& s) {
  clampPositions(s);
  std::array<int, kMaxDrivers + 1> places = placesOf(s.record);
  setColours(15, 1, true);
  writeCentred(1, 80, 1, s.setup.eventTitle, false, false);
  writeCentred(1, 80, 2, s.setup.runTitle + " - Korrektur", false, false);
  drawFrame(1, 4, 80, 23, kFrameDouble, false, "", "");
  writeCharColumn(45, 5, 18, 179);
  drawDrivers(s, places);
  drawLaps(s);
  const RunDriverResult& d = chosen(s);
  writeAt(
      3, 22,
      padded("Fahrer " + std::to_string(s.driver) + ": " + std::to_string(d.laps) + " Runden, " +
                 std::to_string(d.penaltyLaps) + " Abzug, Endzeit " + timeText(endTime(d)) +
                 (s.changes.empty()
                      ? Text()
                      : "   " + std::to_string(s.changes.size()) + Text(" Änderung(en)"_cp)),
             76));
  writeAt(1, 24, padded(kKeyLine, 80));
  if (s.message.empty())
    showHintRow(kHelpLine);
  else
    showHintRow(s.message);
}

// A change done, or its refusal with a beep on row 25.
void apply(ScreenState& s, const std::string& refusal, const CorrectionChange& change) {
  if (!refusal.empty()) {
    s.message = refusal;
    beepOnce();
    return;
  }
  s.changes.push_back(change);
  s.message.clear();
}

void deleteChosenLap(ScreenState& s) {
  if (chosen(s).laps == 0) {
    s.message = "Dieser Fahrer hat keine Runde";
    beepOnce();
    return;
  }
  CorrectionChange change;
  apply(s, deleteLap(s.record, s.driver, s.lap, change), change);
}

void addLapAt(ScreenState& s) {
  Text typed = inputBox(20, 12, 11, kFieldText, " Laufzeit der neuen Runde (m:ss,hh) ", "");
  if (typed.empty()) return;
  TimeHundredths runTime = parseTypedRunTime(typed);
  if (runTime < 0) {
    s.message = "Bitte eine Laufzeit wie 2:31,07 eingeben";
    beepOnce();
    return;
  }
  // The new lap follows the highlighted one; before lap 1 when it is earlier than that.
  const RunDriverResult& d = chosen(s);
  int after = d.laps == 0 ? 0 : s.lap;
  if (after == 1 && runTime < lapRunTime(d.lapEntries[0])) after = 0;
  CorrectionChange change;
  std::string refusal = addLap(s.record, s.driver, after, runTime, s.setup.runEnd, change);
  apply(s, refusal, change);
  if (refusal.empty()) s.lap = change.lap;
}

void moveChosenLap(ScreenState& s) {
  if (chosen(s).laps == 0) {
    s.message = "Dieser Fahrer hat keine Runde";
    beepOnce();
    return;
  }
  Text typed = inputBox(20, 12, 3, kFieldInteger, " Runde verschieben zu Fahrer Nr. ", "");
  if (typed.empty()) return;
  int target = parseInteger(typed);
  takeConversionStatus();
  if (target < 1 || target > driverCount(s)) {
    s.message = "Fahrer 1 bis " + std::to_string(driverCount(s)) + " dieses Laufes";
    beepOnce();
    return;
  }
  CorrectionChange change;
  apply(s, moveLap(s.record, s.driver, s.lap, target, change), change);
}

void changeChosenPenalty(ScreenState& s) {
  Text typed =
      inputBox(20, 12, 3, kFieldInteger, " Abzugsrunden ", std::to_string(chosen(s).penaltyLaps));
  if (typed.empty()) return;
  int laps = parseInteger(typed);
  if (takeConversionStatus() != 0 || laps < 0 || laps > 255) {
    s.message = "Abzugsrunden: eine ganze Zahl von 0 bis 255";
    beepOnce();
    return;
  }
  CorrectionChange change;
  apply(s, changePenalty(s.record, s.driver, laps, change), change);
}

void undoLast(ScreenState& s, std::size_t keep) {
  if (s.changes.size() <= keep) {
    s.message = "Keine Änderung zum Zurücknehmen"_cp;
    beepOnce();
    return;
  }
  undoChange(s.record, s.changes.back());
  s.changes.pop_back();
  s.message.clear();
}

// M: the minimum lap time in seconds (0 turns the marks off), kept for the next time.
void changeMinimumLapTime(ScreenState& s) {
  TimeHundredths current = s.setup.minimumLapTime;
  Text typed = inputBox(16, 12, 6, kFieldText, " Mindestrundenzeit in Sekunden (0: aus) ",
                        std::to_string(current / 100) + "," + (current % 100 < 10 ? "0" : "") +
                            std::to_string(current % 100));
  if (typed.empty()) return;
  TimeHundredths minimum = parseTypedRunTime(typed);
  if (minimum < 0 || minimum > 99999) {
    s.message = "Bitte Sekunden wie 3,5 eingeben (0: aus)";
    beepOnce();
    return;
  }
  s.setup.minimumLapTime = minimum;
  if (saveMinimumLapTime(minimum) != 0)
    s.message = Text("Mindestrundenzeit gilt nur jetzt: korrektur.cfg nicht geschrieben");
}

void showHelp() {
  beginHelp();
  if (showHelpTopic("Korrektur")) readKeysUntil(kKeyEsc);
  endHelp();
}

void moveHighlight(ScreenState& s, int delta) {
  if (s.pane == Pane::Drivers) {
    s.driver += delta;
    s.lap = 1;
    s.firstLap = 1;
  } else {
    s.lap += delta;
  }
}

}  // namespace

TimeHundredths parseTypedRunTime(std::string_view text) {
  Text t = stripSpaces(text);
  if (t.empty()) return -1;
  // Hundredths after the last "," or "." (or after a fourth ":" part).
  int parts[4] = {0, 0, 0, 0};
  int count = 0;
  int hundredths = 0;
  std::size_t decimal = t.find_first_of(",.");
  Text whole = t.substr(0, decimal);
  if (decimal != Text::npos) {
    Text frac = t.substr(decimal + 1);
    if (frac.empty() || frac.size() > 2 || frac.find_first_not_of("0123456789") != Text::npos)
      return -1;
    hundredths = std::atoi(frac.c_str()) * (frac.size() == 1 ? 10 : 1);
  }
  std::size_t begin = 0;
  for (;;) {
    std::size_t colon = whole.find(':', begin);
    Text part = whole.substr(begin, colon == Text::npos ? Text::npos : colon - begin);
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != Text::npos ||
        count == 4)
      return -1;
    parts[count++] = std::atoi(part.c_str());
    if (colon == Text::npos) break;
    begin = colon + 1;
  }
  int h = 0, m = 0, s = 0;
  if (count == 4) {  // h:mm:ss:hh as the run screen shows times
    if (decimal != Text::npos) return -1;
    h = parts[0], m = parts[1], s = parts[2], hundredths = parts[3];
  } else if (count == 3) {
    h = parts[0], m = parts[1], s = parts[2];
  } else if (count == 2) {
    m = parts[0], s = parts[1];
  } else {
    s = parts[0];
  }
  if (count >= 2 && s > 59) return -1;
  if (count >= 3 && m > 59) return -1;
  if (hundredths > 99 || h > 23) return -1;
  return composeHundredths(h, m, s, hundredths);
}

std::array<int, kMaxDrivers + 1> placesOf(const RunRecord& record) {
  struct Row {
    int position, net;
    TimeHundredths end;
  };
  std::array<Row, kMaxDrivers> rows{};
  int n = std::min<int>(record.driverCount, kMaxDrivers);
  for (int i = 0; i < n; ++i) {
    const RunDriverResult& d = record.drivers[i];
    rows[i] = {i + 1, int{d.laps} - int{d.penaltyLaps}, endTime(d)};
  }
  rankByExchange(
      rows.data(), n, [](const Row& r) { return r.net; }, [](const Row& r) { return r.end; });
  std::array<int, kMaxDrivers + 1> places{};
  for (int k = 0; k < n; ++k) places[rows[k].position] = k + 1;
  return places;
}

CorrectionExit runCorrectionScreen(RunRecord& record, std::vector<CorrectionChange>& changes,
                                   CorrectionScreenSetup& setup) {
  ScreenImage saved;
  saveScreen(saved);
  ColourPair colours = normalColours();
  std::size_t changesBefore = changes.size();
  ScreenState s{record, changes, setup};
  CorrectionExit exit = CorrectionExit::Keep;
  for (bool done = false; !done;) {
    drawScreen(s);
    KeyCode key = readKeyCode();
    s.message.clear();
    switch (key) {
      case kKeyUp: moveHighlight(s, -1); break;
      case kKeyDown: moveHighlight(s, 1); break;
      case kKeyPgUp: moveHighlight(s, -kListRows); break;
      case kKeyPgDn: moveHighlight(s, kListRows); break;
      case kKeyHome: moveHighlight(s, -kMaxLapsPerRun - kMaxDrivers); break;
      case kKeyEnd: moveHighlight(s, kMaxLapsPerRun + kMaxDrivers); break;
      case kKeyTab:
      case kKeyLeft:
      case kKeyRight:
      case kKeyEnter: s.pane = s.pane == Pane::Drivers ? Pane::Laps : Pane::Drivers; break;
      case kKeyDel: deleteChosenLap(s); break;
      case kKeyIns: addLapAt(s); break;
      case 'v':
      case 'V': moveChosenLap(s); break;
      case 'a':
      case 'A': changeChosenPenalty(s); break;
      case 'r':
      case 'R': undoLast(s, changesBefore); break;
      case 'm':
      case 'M': changeMinimumLapTime(s); break;
      case kKeyAltH:
      case kKeyF1: showHelp(); break;
      case kKeyF10: done = true; break;
      case kKeyEsc:
        if (changes.size() == changesBefore ||
            askYesNo(22, 11, " Korrektur ", "Änderungen verwerfen"_cp)) {
          while (changes.size() > changesBefore) {
            undoChange(record, changes.back());
            changes.pop_back();
          }
          exit = CorrectionExit::Discard;
          done = true;
        }
        break;
      default: beepOnce(); break;
    }
  }
  restoreScreen(saved, true);
  setColours(colours.foreground, colours.background, false);
  return exit;
}
