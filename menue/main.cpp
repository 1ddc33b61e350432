// The main menu: shows the nine entries and ends with the chosen entry as exit code.
#include <iterator>

#include "platform/runtime.h"
#include "textui/textui.h"

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  setColours(14, 1, false);
  drawFrame(23, 7, 55, 24, kFrameDouble, true, ">> Hauptmenü <<"_cp, " Bitte wählen Sie "_cp);

  struct Item {
    std::string_view title, description;
    uint8_t row;
  };
  const Item items[] = {
      {"Starter bearbeiten", "Starterdatei laden und editieren", 11},
      {"Zeitnehmung", "Zeitnehmung starten", 12},
      {"Ergebniss-Bildschirm", "Ergebniss am Bildschirm ausgeben", 13},
      {"Ergebniss-Drucker", "Ergebniss am Drucker ausgeben", 14},
      {"Einstellungen", "Tastaturbelegung und Parallelportadresse", 15},
      {"Statistik", "Statistische Auswertung", 16},
      {"Zeitanzeige", "Uhrzeit bei der Digitalanzeige", 17},
      {"Ampel resetten", "Ampel ausschalten", 18},
      {"Programm beenden", "Hier findet das traurige Spiel ein Ende", 20},
  };
  const int kItemCount = static_cast<int>(std::size(items));
  MenuEntries entries;
  for (int i = 0; i < kItemCount; ++i)
    entries[i + 1] = {Text(items[i].title), 30, items[i].row, Text(items[i].description)};

  uint8_t choice = runMenu(entries, kItemCount, 2, false);
  showCursor();
  plat::endProgram(choice);
}
