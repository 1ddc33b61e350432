#include "timetexts.h"

#include "textui/helpers.h"

Text endTimeText(TimeHundredths t) {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  splitHundredths(t, hours, minutes, seconds, hundredths);
  return formatTime(hours, minutes, seconds, hundredths, true, true);
}

Text lapTimeText(TimeHundredths t) { return endTimeText(t).substr(3, 8); }
