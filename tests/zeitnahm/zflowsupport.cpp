#include "zflowsupport.h"

#include <algorithm>
#include <cstdio>

namespace zflow {

using namespace zvtest;

std::string driverFileText(const std::vector<Driver>& drivers) {
  std::vector<std::vector<std::string>> slots(100, std::vector<std::string>(12));
  int next = 1;
  for (const Driver& d : drivers) {
    int slot = d.slot != 0 ? d.slot : next;
    slots[slot - 1][0] = d.number;
    slots[slot - 1][1] = d.firstName;
    slots[slot - 1][2] = d.lastName;
    slots[slot - 1][5] = "MRC";
    next = slot + 1;
  }
  std::vector<std::string> lines{"FAHRERDATEN"};
  for (int s = 1; s <= 100; ++s) {
    lines.push_back(std::to_string(s));
    for (const std::string& f : slots[s - 1]) lines.push_back(f);
  }
  return crlfLines(lines);
}

void prepareRaceFolder(const TempDir& dir, const std::vector<Driver>& drivers) {
  // Port 888 and the German keyboard rows: start number 1 is "1", 11 is "q".
  std::vector<std::string> keys{"TASTATURBELEGUNG und so", "888"};
  for (char c : std::string("1234567890qwertzuiopasdfghjkl\x94yxcvbnm,.-"))
    keys.push_back(std::string(1, c));
  for (int f = 0; f < 10; ++f) keys.push_back(std::string(1, static_cast<char>(250 - f)));
  writeFile(dir.file("tast.kbd"), crlfLines(keys));
  writeFile(dir.file("fahrer.dat"), driverFileText(drivers));
}

std::vector<Driver> numberedDrivers(int count) {
  std::vector<Driver> out;
  for (int k = 1; k <= count; ++k)
    out.push_back({std::to_string(k), "Vorn" + std::to_string(k), "Nach" + std::to_string(k)});
  return out;
}

RunResult startZeitnahm(const TempDir& dir, const std::vector<std::string>& keys,
                        const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env, int runAsUid) {
  RunOptions o;
  o.runAsUid = runAsUid;
  o.keys = keys;
  o.args = args;
  o.env = env;
  o.env.emplace("ZV_CLOCK", "01.05.1994 09:00:00.00");
  o.env.emplace("ZV_PORT", "sim");
  return runProgram("zeitnahm", dir, o);
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> groupSetUpKeys(int groups, int heats, int dropped,
                                        const std::vector<int>& positions) {
  std::vector<std::string> k{"\"N\"", "25", "\"rennen\"", "Enter", "Esc"};
  // Items 1, 2 and 4 of the form, each emptied with Ctrl+Y and typed anew.
  k = k + std::vector<std::string>{"25",
                                   "\"" + std::to_string(groups) + "\"",
                                   "Enter",
                                   "25",
                                   "\"" + std::to_string(heats) + "\"",
                                   "Enter",
                                   "Enter",
                                   "25",
                                   "\"" + std::to_string(dropped) + "\"",
                                   "Esc"};
  k = k + std::vector<std::string>{"Esc", "Enter", "Enter"};  // note box, chooser, group sizes
  for (int p : positions)
    k = k + std::vector<std::string>{"\"" + std::to_string(p) + "\"", "Enter"};
  return k + std::vector<std::string>{"Enter", "\"J\""};
}

std::vector<std::string> loadKeys() { return {"\"J\"", "Enter"}; }

std::vector<std::string> runKeys(const std::vector<std::string>& lapKeys, int drivers) {
  std::vector<std::string> k{"Enter"};
  int second = 10;
  for (const std::string& lap : lapKeys) {
    char at[32];
    std::snprintf(at, sizeof at, "@09:%02d:%02d.00 ", second / 60, second % 60);
    k.push_back(at + ("\"" + lap + "\""));
    second += 5;
  }
  char end[32];
  std::snprintf(end, sizeof end, "@09:%02d:%02d.00 Enter", second / 60, second % 60);
  k.push_back(end);
  k.push_back("\"J\"");
  // Typed once the penalty entry is there: keys typed before it appears are dropped.
  std::snprintf(end, sizeof end, "@09:%02d:%02d.01 ", second / 60, second % 60);
  for (int i = 0; i < drivers; ++i)
    k = k + std::vector<std::string>{i == 0 ? end + std::string("\"0\"") : "\"0\"", "Enter"};
  return k;
}

std::vector<std::string> fileLines(const std::string& path) {
  std::string text = readFile(path);
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find("\r\n", i);
    if (j == std::string::npos) {
      out.push_back(text.substr(i));
      break;
    }
    out.push_back(text.substr(i, j - i));
    i = j + 2;
  }
  return out;
}

int countSoundLines(const std::string& path) {
  std::string text = readFile(path);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

bool anyScreenShows(const RunResult& r, const std::string& text) {
  if (r.finalText().find(text) != std::string::npos) return true;
  for (int n = 1; n <= r.screenCount(); ++n)
    if (r.screenText(n).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace zflow
