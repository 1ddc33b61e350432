// The printer bytes of a heat list and of a final-result list, built by hand from the list
// layout, for tests and benchmarks of the renderer that do not need the results program.
#pragma once

#include <string>
#include <vector>

namespace zvtest {

struct ListLap {
  int timeHundredths;
  bool confirmed;
};

struct ListRow {
  int startNumber;
  std::string name;  // CP437
  int laps;
  int penaltyLaps;
  int endTimeHundredths;
  std::vector<ListLap> lapTimes;
};

struct ListSheet {
  std::string eventTitle;
  std::string runTitle;
  std::string dateText;
  std::string startTimeText;
  std::vector<ListRow> rows;
};

// A heat of two drivers: ten and nine laps, some unconfirmed, one name with an umlaut.
ListSheet sampleHeat();

// "HH:MM:SS:hh" of a time in hundredths.
std::string timeText(int hundredths);
// Each begins with the blank the readiness check leaves in the printout.
std::string runListStream(const ListSheet& sheet);
std::string finalResultStream(const ListSheet& sheet);

}  // namespace zvtest
