// Times as the result lists show them.
#pragma once

#include "racefiles/results.h"

// "HH:MM:SS:hh"; 24 hours or more show as 00:00:00:00.
Text endTimeText(TimeHundredths t);
// A lap time as "MM:SS:hh" (characters 4 to 11 of its full text).
Text lapTimeText(TimeHundredths t);
