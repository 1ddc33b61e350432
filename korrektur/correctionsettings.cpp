#include "correctionsettings.h"

#include <string>

#include "platform/files/textfile.h"
#include "textui/filechecks.h"

namespace {
constexpr const char* kFirstLine = "KORREKTUR";
constexpr long kLargestMinimum = 99999;
}  // namespace

TimeHundredths loadMinimumLapTime() {
  std::string name = storedName(kCorrectionSettingsName);
  if (!fileExists(name)) return 0;
  plat::TextInput in;
  if (plat::openTextInput(in, name) != 0) return 0;
  std::string first, second;
  long value = 0;
  bool ok = plat::readTextLineOrEnd(in, first) && first == kFirstLine &&
            plat::readTextLineOrEnd(in, second) && plat::parseNumberLine(second, value) &&
            value >= 0 && value <= kLargestMinimum;
  plat::closeTextInput(in);
  return ok ? static_cast<TimeHundredths>(value) : 0;
}

int saveMinimumLapTime(TimeHundredths minimum) {
  plat::TextOutput out;
  if (int code = plat::beginTextOutput(out, storedName(kCorrectionSettingsName))) return code;
  plat::writeTextLine(out, kFirstLine);
  plat::writeTextLine(out, std::to_string(minimum));
  return plat::commitTextOutput(out);
}
