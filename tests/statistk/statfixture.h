// Small protocol files for the statistics tests, written as the timing program writes them,
// and the pictures the headless graphics screen leaves.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/graphics/pngimage.h"
#include "tests/support/zvtest.h"

namespace statfixture {

struct Driver {
  int startNumber = 1;
  std::vector<int> lapEntries;  // as stored: negative for a light-barrier lap
  int penaltyLaps = 0;
  std::string surname = "";  // "Nach" and the start number when empty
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
  std::string heatsDropped = "1";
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

// statistk in dir's work folder with the keys, a virtual clock and the headless graphics
// screen writing into dir's "png" folder.
zvtest::RunResult runStatistk(const zvtest::TempDir& dir, const std::vector<std::string>& keys,
                              std::map<std::string, std::string> env = {});
// The first screen dump from number `from` on that holds the text; 0 when none does.
int dumpShowing(const zvtest::RunResult& r, const std::string& what, int from = 1);

// A picture of the graphics screen as palette colours; empty when unreadable.
using Picture = zvtest::ScreenPicture;
Picture readPicture(const std::string& pngPath);
inline bool samePicture(const Picture& a, const Picture& b) { return a.colours == b.colours; }
// The PNG files of a folder in name order.
std::vector<std::string> picturesIn(const std::string& folder);

}  // namespace statfixture
