#include "correctedruns.h"

#include <sstream>
#include <vector>

#include "platform/files/textfile.h"
#include "racefiles/correction.h"
#include "textui/filechecks.h"

std::array<bool, kMaxRunNumber + 1> correctedRuns(const std::string& protocolPath) {
  std::array<bool, kMaxRunNumber + 1> corrected{};
  std::string log = correctionLogPathOf(protocolPath);
  if (!fileExists(log)) return corrected;
  plat::TextInput in;
  if (plat::openTextInput(in, log) != 0) return corrected;
  std::string line;
  while (plat::readTextLineOrEnd(in, line)) {
    // <date> <time> Lauf <n> Korrektur <id> gespeichert
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word && w.size() < 8;) w.push_back(word);
    if (w.size() != 7 || w[2] != "Lauf" || w[4] != "Korrektur" || w[6] != "gespeichert") continue;
    int run = wholeNumberOf(w[3]);
    if (run >= 1 && run <= kMaxRunNumber) corrected[run] = true;
  }
  plat::closeTextInput(in);
  return corrected;
}
