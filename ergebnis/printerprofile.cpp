#include "printerprofile.h"

#include <string_view>

#include "platform/files/dosfs.h"
#include "platform/files/textfile.h"
#include "platform/runtime.h"
#include "textui/filechecks.h"
#include "textui/helpers.h"

PrinterProfile printerProfile;

namespace {

struct ControlFunction {
  std::string_view name;
  std::string_view codes;
};

constexpr std::string_view kDefaultPrinterName = "Epson RX 80";
constexpr std::size_t kNameWidth = 29;
constexpr std::size_t kCodesColumn = 32;  // 1-based column where the codes begin

constexpr ControlFunction kDefaults[kProfileEntries - 1] = {
    {"Drucker normieren", "27 64"},
    {"Papierenderkennung ein", "27 57"},
    {"Papierenderkennung aus", "27 56"},
    {"Seitenvorschub", "12"},
    {"Perforation überspr. aus"_cp, "27 79"},
    {"Perforation n Zeilen überspr."_cp, "27 78 n"},
    {"Normalschrift ein", "27 80"},
    {"Eliteschrift ein", "27 77"},
    {"Eliteschrift aus", "27 80"},
    {"Gedehnte Schrift ein", "27 87 1"},
    {"Gedehnte Schrift aus", "27 87 0"},
    {"Kleinschrift ein", "15"},
    {"Kleinschrift aus", "18"},
    {"Fettdruck ein", "27 69"},
    {"Fettdruck aus", "27 70"},
    {"Doppeldruck ein", "27 71"},
    {"Doppeldruck aus", "27 72"},
    {"Italic ein", "27 52"},
    {"Italic aus", "27 53"},
    {"Druckrichtung unidirektional", "27 85 1"},
    {"Druckrichtung bidirektional", "27 85 0"},
    {"Linker Rand auf Grad n", "27 108 n"},
    {"Rechter Rand auf Grad n", "27 81 n"},
    {"Zeilenabstand auf n/72 Zoll", "27 65 n"},
    {"Formularlänge auf n Zeilen"_cp, "27 67 n"},
    {"Formularlänge auf n Zoll"_cp, "27 67 0 n"},
    {"Langsamdruck ein", "27 115 1"},
    {"Langsamdruck aus", "27 115 0"},
    {"Zeichensatz USA", "27 82 0"},
    {"Zeichensatz France", "27 82 1"},
    {"Zeichensatz Germany", "27 82 2"},
    {"Zeichensatz England", "27 82 3"},
    {"Zeichensatz Sweden", "27 82 5"},
    {"Zeichensatz Italy", "27 82 6"},
    {"Zeichensatz Spain", "27 82 7"},
    {"Unterstreichen ein", "27 45 1"},
    {"Unterstreichen aus", "27 45 0"},
    {"Schönschrift (LQ) ein"_cp, "27 71"},
    {"Schönschrift (LQ) aus"_cp, "27 72"},
    {"Hochstellung ein", "27 83 0"},
    {"Hochstellung aus", "27 84"},
    {"Tiefstellung ein", "27 83 1"},
    {"Tiefstellung aus", "27 84"},
};

// A function line replaces its entry only with the layout of the default lines and codes
// present: a "-" or a blank where the codes begin marks a function the printer lacks.
bool hasFunctionLayout(std::string_view line) {
  if (line.size() < kCodesColumn) return false;
  if (line[kNameWidth] != ':') return false;
  char first = line[kCodesColumn - 1];
  return first != '-' && first != ' ';
}

}  // namespace

Text defaultProfileEntry(int entry) {
  if (entry == 0) return Text(kDefaultPrinterName);
  if (entry < 1 || entry >= kProfileEntries) return "";
  const ControlFunction& f = kDefaults[entry - 1];
  Text line(f.name);
  line.resize(kNameWidth, ' ');
  return line + ": " + Text(f.codes);
}

void loadPrinterProfile(PrinterProfile& profile, const std::string& path) {
  for (int k = 0; k < kProfileEntries; ++k) profile[k] = defaultProfileEntry(k);
  // The race folder's copy in whatever letter case it was stored, else the installed one.
  std::string file =
      path.empty() ? plat::findDataFile(plat::nameAsStored(kPrinterProfileName)) : path;
  if (file.empty()) return;
  if (countLines(file) < kProfileEntries) {
    takeConversionStatus();
    return;
  }
  plat::TextInput in;
  if (plat::openTextInput(in, file) != 0) return;
  std::string line;
  for (int k = 0; k < kProfileEntries && plat::readTextLineOrEnd(in, line, kMaxText); ++k) {
    if (k == 0)
      profile[0] = line;
    else if (hasFunctionLayout(line))
      profile[k] = trimRight(line);
  }
  plat::closeTextInput(in);
}
