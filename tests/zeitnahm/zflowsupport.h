// Shared pieces of the timing program's flow tests: race folders, key scripts, protocol
// lines.
#pragma once

#include <string>
#include <vector>

#include "tests/support/zvtest.h"

namespace zflow {

struct Driver {
  std::string number, firstName, lastName;
  int slot = 0;  // 0: the slot after the previous driver's
};

// A driver file of 100 slots holding these drivers.
std::string driverFileText(const std::vector<Driver>& drivers);
// tast.kbd and fahrer.dat in the work folder.
void prepareRaceFolder(const zvtest::TempDir& dir, const std::vector<Driver>& drivers);
// Drivers 1..count with start numbers 1..count, named "Vorn<k> Nach<k>".
std::vector<Driver> numberedDrivers(int count);

// One program start of zeitnahm on the virtual clock and the simulated port.
zvtest::RunResult startZeitnahm(const zvtest::TempDir& dir, const std::vector<std::string>& keys,
                                const std::vector<std::string>& args = {},
                                const std::map<std::string, std::string>& env = {},
                                int runAsUid = -1);

// Keys of a group-race set-up named "rennen": the form with G groups, H heats and D heats
// struck, the driver file, and the driver typed for every group position; "J" to save.
std::vector<std::string> groupSetUpKeys(int groups, int heats, int dropped,
                                        const std::vector<int>& positions);
// Keys that load the first protocol of the chooser ("J", Enter).
std::vector<std::string> loadKeys();
// Keys of one timed run: the start, one lap per given lap key (5 s apart), the confirmed end
// and penalties 0 for n drivers, typed a hundredth after the end.
std::vector<std::string> runKeys(const std::vector<std::string>& lapKeys, int drivers);
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b);

// The lines of a CR LF file without their ends.
std::vector<std::string> fileLines(const std::string& path);
// Beeps written by the headless sound backend (ZV_SOUND), one line each.
int countSoundLines(const std::string& path);
// True when some screen dump (or the final screen) shows the text.
bool anyScreenShows(const zvtest::RunResult& r, const std::string& text);

}  // namespace zflow
