#include "statfixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tests/support/zvtest.h"

namespace statfixture {

namespace {

std::string marker(int run) {
  char text[16];
  std::snprintf(text, sizeof text, "#%2d#", run);
  return text;
}

// Start numbers go up to 50; a larger race starts over at 1.
void addDriverFields(std::vector<std::string>& lines, int k) {
  std::string n = std::to_string((k - 1) % 50 + 1);
  lines.insert(lines.end(), {n, "Vor" + n, "Nach" + n, "", "", "", "", "", "", "", "", ""});
}

}  // namespace

Run runOf(int firstStartNumber, int count, const std::vector<int>& lapEntries) {
  Run run;
  for (int i = 0; i < count; ++i) run.drivers.push_back({firstStartNumber + i, lapEntries, 0});
  return run;
}

std::string protocolText(const Race& race) {
  std::vector<std::string> lines;
  int n = 0;
  for (int s : race.groupSizes) n += s;
  if (race.free) {
    lines = {"PROTOKOLL2FREI", race.eventTitle, race.trackLength, "N", "N", "N", "1",
             std::to_string(n)};
    for (int k = 1; k <= n; ++k) {
      addDriverFields(lines, k);
      lines.push_back("Ende Fahrer " + std::to_string(k));
    }
  } else {
    lines = {"PROTOKOLL2_94",
             std::to_string(race.groups),
             std::to_string(race.heatsPerGroup),
             race.heatMinutes,
             race.heatsDropped,
             race.finalMinutes,
             race.eventTitle,
             race.trackLength,
             "N",
             "N",
             "N",
             "1",
             std::to_string(n),
             std::to_string(race.groups)};
    for (int s : race.groupSizes) lines.push_back(std::to_string(s));
    int k = 0;
    for (std::size_t g = 0; g < race.groupSizes.size(); ++g)
      for (int p = 1; p <= race.groupSizes[g]; ++p) {
        addDriverFields(lines, ++k);
        lines.push_back("Ende Fahrer " + std::to_string(p) + " Gruppe " + std::to_string(g + 1));
      }
  }
  lines.insert(lines.end(), {"# 0#", "ENDE DER EINSTELLUNGEN"});
  int number = 0;
  for (const Run& run : race.runs) {
    ++number;
    lines.push_back("Anzahl der Fahrer : " + std::to_string(run.drivers.size()));
    lines.push_back("Startzeit         : 01.05.1994,3600000");
    int i = 0;
    for (const Driver& d : run.drivers) {
      std::string s = std::to_string(d.startNumber);
      lines.push_back(s + "," + (d.surname.empty() ? "Nach" + s : d.surname) + ",Vor" + s);
      lines.push_back(std::to_string(d.lapEntries.size()));
      lines.push_back(std::to_string(d.penaltyLaps));
      for (int e : d.lapEntries) lines.push_back(std::to_string(e));
      lines.push_back("Ende Fahrer " + std::to_string(++i));
    }
    lines.push_back(marker(number));
    if (race.free)
      lines.push_back(run.title + "@" + std::to_string(run.minutes));
    else
      lines.push_back("ENDE DES " + std::to_string(number) + " LAUFS");
  }
  return zvtest::crlfLines(lines);
}

zvtest::RunResult runStatistk(const zvtest::TempDir& dir, const std::vector<std::string>& keys,
                              std::map<std::string, std::string> env) {
  env.emplace("ZV_CLOCK", "01.05.1994 10:00:00.00");
  env.emplace("ZV_GRAPHICS", "png:" + dir.root() + "/png");
  return zvtest::runProgram("statistk", dir, {.keys = keys, .env = env});
}

int dumpShowing(const zvtest::RunResult& r, const std::string& what, int from) {
  for (int n = from; n <= r.screenCount(); ++n)
    if (r.screenText(n).find(what) != std::string::npos) return n;
  return 0;
}

Picture readPicture(const std::string& pngPath) {
  Picture picture;
  if (!zvtest::readScreenPicture(pngPath, picture)) picture = Picture{};
  return picture;
}

std::vector<std::string> picturesIn(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".png") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace statfixture
