#include "audiencesettings.h"

#include "platform/cp437.h"
#include "platform/files/textfile.h"

namespace {

bool wholeNumber(const std::string& text, int lo, int hi, int& out) {
  long value = 0;
  if (!plat::parseNumberLine(text, value) || value < lo || value > hi) return false;
  out = static_cast<int>(value);
  return true;
}

bool yesNo(const std::string& text, bool& out) {
  if (text != "J" && text != "N" && text != "j" && text != "n") return false;
  out = text == "J" || text == "j";
  return true;
}

}  // namespace

bool readAudienceSettings(const std::string& path, AudienceSettings& settings, Text& message) {
  plat::TextInput in;
  int error = plat::openTextInput(in, path);
  if (error == 2) return true;
  if (error != 0) {
    message =
        std::string(kAudienceSettingsName) + " nicht lesbar (Fehler " + std::to_string(error) + ")";
    return false;
  }
  std::string line;
  int number = 0;
  bool ok = true;
  while (ok && plat::readTextLine(in, line, kMaxText)) {
    ++number;
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    std::size_t eq = line.find('=');
    std::string name = eq == std::string::npos ? line : line.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    name.erase(0, name.find_first_not_of(" \t"));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    value.erase(0, value.find_first_not_of(" \t"));
    if (eq == std::string::npos)
      ok = false;
    else if (name == "Port")
      ok = wholeNumber(value, 1, 65535, settings.port);
    else if (name == "Netzwerk")
      ok = yesNo(value, settings.wholeNetwork);
    else if (name == "Clients")
      ok = wholeNumber(value, 1, 1000, settings.maxClients);
    else if (name == "JeAdresse")
      ok = wholeNumber(value, 1, 1000, settings.maxPerAddress);
    else if (name == "Protokoll")
      settings.protocol = value;
    else if (name == "NebenMenue")
      ok = yesNo(value, settings.besideMenu);
    else if (name == "Ansagen")
      ok = yesNo(value, settings.announce);
    else
      ok = false;
  }
  plat::closeTextInput(in);
  if (!ok)
    message = std::string(kAudienceSettingsName) + " Zeile " + std::to_string(number) +
              std::string(" unverständlich: "_cp) + line.substr(0, 40);
  return ok;
}
