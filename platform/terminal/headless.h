// Headless twins of the console and keyboard: screen dumps (ZV_SCREENS) and key scripts
// (ZV_KEYS) with virtual times.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "keyboard.h"

namespace plat {

// Writes dir/NNN.txt and dir/NNN.attr before every blocking key read, dir/final.* at the end.
// With an empty dir nothing is written.
std::unique_ptr<Presenter> makeHeadlessPresenter(const std::string& dumpDir);

// Reads the whole script file at once; nullptr (with error set) when it cannot be read or
// a line is malformed.
std::unique_ptr<KeySource> makeScriptKeySource(const std::string& scriptPath, std::string& error);

struct ScriptKey {
  PcKey key;
  int64_t availableAtMicros = -1;  // time of day in microseconds, -1 at once
};
// Parses one script line into keys; false when the line is malformed. Exposed for tests.
bool parseScriptLine(const std::string& line, std::string& error, std::vector<ScriptKey>& out);

// Timed keys form a sequence from startMicros (the script's start, in microseconds since
// midnight): a time earlier than the previous one's is on the next day. Exposed for tests.
void sequenceTimedKeys(std::vector<ScriptKey>& keys, int64_t startMicros);

// Text of the screen as 25 lines of 80 UTF-8 characters, and the attribute plane.
std::string screenText(const ScreenImage& image);
std::string screenAttributes(const ScreenImage& image);

}  // namespace plat
