// Time of day, date, delays and the monotonic clock; a virtual clock for headless runs.
#pragma once

#include <cstdint>

#include "timeunits.h"

namespace plat {

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredth = 0;
};

struct CalendarDate {
  int day = 1, month = 1, year = 1980;
  int weekday = 0;  // 0 = Sunday
};

TimeOfDay timeOfDay();
CalendarDate today();
// Never goes back; unaffected by clock steps. Microseconds since an arbitrary origin.
int64_t monotonicMicros();
void delayMs(int milliseconds);
void sleepMicros(int64_t micros);
// Sleeps until monotonicMicros() reaches deadlineMicros (returns at once when it has); the
// virtual clock is moved there. Sleeping to fixed deadlines keeps a polling grid free of drift.
void sleepUntilMicros(int64_t deadlineMicros);
// Fine timer slack: sleeps of a tight polling loop end within a microsecond or so of their
// deadline instead of up to 50 us late. false restores the default.
void setFineTimerSlack(bool fine);

// The virtual clock (ZV_CLOCK): time stands still except where it is advanced.
bool usingVirtualClock();
// Pre: text is "DD.MM.YYYY HH:MM:SS.hh". Returns false (and changes nothing) when malformed.
bool startVirtualClock(const char* text);
void advanceVirtualClock(int64_t micros);
// Virtual time of day in microseconds since midnight of the start date.
int64_t virtualMicrosSinceStartMidnight();
void setVirtualMicrosSinceStartMidnight(int64_t micros);

// Microseconds from midnight to hour:minute:second.hundredth.
constexpr int64_t microsSinceMidnight(int hour, int minute, int second, int hundredth) {
  return ((int64_t{hour} * 60 + minute) * 60 + second) * 1000000 + hundredth * kMicrosPerHundredth;
}

}  // namespace plat
