// Small protocol files for the statistics tests, written as the timing program writes them,
// and the pictures the headless graphics screen leaves.
#pragma once

#include <string>
#include <vector>

namespace statfixture {

struct Driver {
  int startNumber = 1;
  std::vector<int> lapEntries;  // as stored: negative for a light-barrier lap
  int penaltyLaps = 0;
};

struct Run {
  std::vector<Driver> drivers;
  std::string title;  // free race only
  int minutes = 5;    // free race only
};

struct Race {
  bool free = false;
  int groups = 2;
  int heatsPerGroup = 3;
  std::vector<int> groupSizes{2, 2};  // group race; a free race has sum of them drivers
  std::string heatMinutes = "10";
  std::string finalMinutes = "15";
  std::string eventTitle = "Testpokal";
  std::string trackLength = "179";
  std::vector<Run> runs;
};

// The protocol file's bytes (CR LF lines). Driver k of the race has start number k (counted
// from 1 again after 50); a run's driver with start number s is "s,Nachs,Vors".
std::string protocolText(const Race& race);
// A run of drivers 1..count, each with the given lap entries.
Run runOf(int firstStartNumber, int count, const std::vector<int>& lapEntries);

// A picture of the graphics screen as palette indices (row by row); empty when unreadable.
struct Picture {
  int width = 0, height = 0;
  std::vector<int> colour;
  int at(int x, int y) const { return colour[static_cast<std::size_t>(y) * width + x]; }
  bool operator==(const Picture& o) const { return colour == o.colour; }
};
Picture readPicture(const std::string& pngPath);
// The PNG files of a folder in name order.
std::vector<std::string> picturesIn(const std::string& folder);

}  // namespace statfixture
