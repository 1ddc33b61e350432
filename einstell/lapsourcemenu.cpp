#include "lapsourcemenu.h"

#include <string>

#include "bahnio/lapcount.h"
#include "platform/cp437.h"
#include "platform/files/textfile.h"
#include "textui/textui.h"

namespace {

// Ids shown in the table: lanes 1..8 (and what is mapped beyond them).
constexpr int kShownIds = 8;

std::string kindText(plat::LapSourceKind kind) {
  switch (kind) {
    case plat::LapSourceKind::ZRound: return "Offener Rundenzaehler, seriell";
    case plat::LapSourceKind::ZRoundTcp: return "Offener Rundenzaehler, Netzwerk";
    case plat::LapSourceKind::ControlUnit: return "Control Unit, seriell";
    case plat::LapSourceKind::None: break;
  }
  return "keiner (Runden mit den Tasten)";
}

void save(const LapSourceSettings& settings) {
  if (plat::isSpecialFile(lapSourceFileName())) {
    errorBox(notAFileMessage(lapSourceFileName()));
    return;
  }
  if (int error = writeLapSourceSettings(settings))
    errorBox("zaehler.cfg kann nicht geschrieben werden (Fehler " + std::to_string(error) + ")");
}

void drawSettings(const LapSourceSettings& s) {
  clearWindow();
  writeColouredAt(33, 1, 12, "RUNDENZAEHLER");
  writeAt(5, 3, "Quelle     : " + kindText(s.source.kind));
  writeAt(5, 4,
          "Anschluss  : " +
              (s.source.kind == plat::LapSourceKind::None ? std::string("-") : s.source.device));
  writeAt(5, 5, std::string("Startampel : ") + (s.lights ? "J" : "N") + " (auch an das Geraet)");
  std::string table = "Zuordnung  :";
  for (int id = 1; id <= kShownIds; ++id)
    table += " " + std::to_string(id) + ">" +
             (s.positionOfId[id] == 0 ? std::string("-") : std::to_string(s.positionOfId[id]));
  writeAt(5, 6, table);
  std::string more;
  for (int id = 0; id < kLaneIds; ++id)
    if ((id == 0 || id > kShownIds) && !mappingIsDefault(s, id))
      more += " " + std::to_string(id) + ">" +
              (s.positionOfId[id] == 0 ? std::string("-") : std::to_string(s.positionOfId[id]));
  if (!more.empty()) writeAt(17, 7, ("ausserdem:" + more).substr(0, 62));
  std::vector<std::string> ports = plat::listSerialPorts(3);
  std::string found = "Gefunden   :";
  for (const std::string& p : ports) found += " " + p;
  if (ports.empty()) found += " kein serieller Adapter";
  writeAt(5, 8, found.substr(0, 75));
}

// The device typed in; empty after Esc (the setting stays as it was).
Text askDevice(const std::string& title, const std::string& initial) {
  return stripSpaces(inputBox(20, 19, 40, kFieldText, title, initial));
}

// A whole number lo..hi typed in; -1 after Esc.
int askNumber(int x, int y, const std::string& title, int lo, int hi) {
  for (;;) {
    Text typed = stripSpaces(inputBox(x, y, 3, kFieldInteger, title, ""));
    if (typed.empty()) return -1;
    long value = 0;
    if (plat::parseNumberLine(typed, value) && value >= lo && value <= hi) {
      clearHintRow();
      return static_cast<int>(value);
    }
    refuseTypedValue(wholeNumberHint(lo, hi));
  }
}

void chooseDevice(LapSourceSettings& s, plat::LapSourceKind kind) {
  std::string initial = s.source.kind == kind ? s.source.device : std::string();
  if (initial.empty() && kind != plat::LapSourceKind::ZRoundTcp) {
    std::vector<std::string> ports = plat::listSerialPorts(1);
    initial = ports.empty()
                  ? (kind == plat::LapSourceKind::ControlUnit ? "/dev/ttyUSB0" : "/dev/ttyACM0")
                  : ports[0];
  }
  for (;;) {
    Text typed =
        askDevice(kind == plat::LapSourceKind::ZRoundTcp ? "Rechner:Port" : "Anschluss", initial);
    if (typed.empty()) return;
    plat::LapSourceChoice chosen;
    std::string error;
    if (plat::parseLapSourceChoice(std::string(plat::lapSourceKindWord(kind)) + ":" + typed, chosen,
                                   error)) {
      clearHintRow();
      s.source = chosen;
      save(s);
      return;
    }
    refuseTypedValue("Bitte Rechner:Port eingeben, z.B. 192.168.1.20:5403");
  }
}

void chooseMapping(LapSourceSettings& s) {
  int id = askNumber(20, 19, "Bahn/Wagen", 0, kLaneIds - 1);
  if (id < 0) return;
  int position = askNumber(40, 19, "Position (0=keine)", 0, kLapPositions);
  if (position < 0) return;
  s.positionOfId[id] = static_cast<uint8_t>(position);
  save(s);
}

}  // namespace

void editLapSource() {
  LapSourceSettings s;
  clearWindow();
  if (readLapSourceSettings(s) == LapSourceFileState::Invalid)
    errorBox("Mit der Datei zaehler.cfg stimmt was nicht");
  MenuEntries entries;
  entries[1] = {"Keiner", 35, 11, "Runden nur mit den Tasten zaehlen"};
  entries[2] = {"Offener Zaehler", 35, 12,
                "Rundenzaehler mit offenem Protokoll am USB-Seriell-Adapter"};
  entries[3] = {"Zaehler im Netz", 35, 13,
                "Rundenzaehler mit offenem Protokoll ueber das Netzwerk"};
  entries[4] = {"Control Unit", 35, 14, "Digitale Control Unit am USB-Seriell-Adapter"};
  entries[5] = {"Zuordnung", 35, 15, "Bahn, Transponder oder Wagen einer Fahrerposition zuordnen"};
  entries[6] = {"Startampel", 35, 16, "Startampel und Anzeige auch an das Geraet senden"};
  entries[7] = {"Zurueck", 35, 18, "Zurueck zu den Einstellungen"};
  int initial = 1;
  for (;;) {
    drawSettings(s);
    uint8_t choice = runMenu(entries, 7, initial, false);
    if (choice != 0) initial = choice;
    switch (choice) {
      case 1:
        s.source = {};
        save(s);
        break;
      case 2: chooseDevice(s, plat::LapSourceKind::ZRound); break;
      case 3: chooseDevice(s, plat::LapSourceKind::ZRoundTcp); break;
      case 4: chooseDevice(s, plat::LapSourceKind::ControlUnit); break;
      case 5: chooseMapping(s); break;
      case 6:
        s.lights = askYesNo(40, 19, "", "Startampel am Geraet");
        save(s);
        break;
      case 7: return;
      default: return;  // Esc: back to the settings menu
    }
  }
}
