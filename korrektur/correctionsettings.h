// The one setting of the correction screen: the minimum lap time under which a lap is marked
// as a likely double press. Kept in korrektur.cfg in the race folder (CP437, CR LF):
//   KORREKTUR
//   <minimum lap time in hundredths, 0: off>
#pragma once

#include "racefiles/protocolfile.h"

inline constexpr const char* kCorrectionSettingsName = "korrektur.cfg";

// 0 (off) when the file is missing or does not hold a number from 0 to 99 999.
TimeHundredths loadMinimumLapTime();
// 0, or the DOS error code when the file cannot be written.
int saveMinimumLapTime(TimeHundredths minimum);
