#include "clock.h"

#include <sys/prctl.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace plat {

namespace {

struct VirtualClock {
  bool active = false;
  int day = 1, month = 1, year = 2000;
  int64_t microsSinceMidnight = 0;
};

VirtualClock& virt() {
  static VirtualClock v;
  return v;
}

int weekdayOf(int day, int month, int year) {
  // Sakamoto's method; 0 = Sunday.
  static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

int daysInMonth(int month, int year) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

timespec timespecOfMicros(int64_t micros) {
  return {static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
}

}  // namespace

bool usingVirtualClock() { return virt().active; }

bool startVirtualClock(const char* text) {
  int d, mo, y, h, mi, s, hs;
  char tail;
  if (std::sscanf(text, "%d.%d.%d %d:%d:%d.%d%c", &d, &mo, &y, &h, &mi, &s, &hs, &tail) != 7)
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(mo, y) || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59 || hs < 0 || hs > 99)
    return false;
  VirtualClock& v = virt();
  v.active = true;
  v.day = d;
  v.month = mo;
  v.year = y;
  v.microsSinceMidnight = microsSinceMidnight(h, mi, s, hs);
  return true;
}

void advanceVirtualClock(int64_t micros) {
  if (micros > 0) virt().microsSinceMidnight += micros;
}

int64_t virtualMicrosSinceStartMidnight() { return virt().microsSinceMidnight; }
void setVirtualMicrosSinceStartMidnight(int64_t micros) {
  if (micros > virt().microsSinceMidnight) virt().microsSinceMidnight = micros;
}

TimeOfDay timeOfDay() {
  TimeOfDay t;
  if (virt().active) {
    int64_t us = virt().microsSinceMidnight % kMicrosPerDay;
    t.hour = static_cast<int>(us / 3600000000);
    t.minute = static_cast<int>(us / 60000000 % 60);
    t.second = static_cast<int>(us / 1000000 % 60);
    t.hundredth = static_cast<int>(us / kMicrosPerHundredth % 100);
    return t;
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.hundredth = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

CalendarDate today() {
  CalendarDate d;
  if (virt().active) {
    const VirtualClock& v = virt();
    d.day = v.day;
    d.month = v.month;
    d.year = v.year;
    for (int64_t days = v.microsSinceMidnight / kMicrosPerDay; days > 0; --days) {
      if (++d.day > daysInMonth(d.month, d.year)) {
        d.day = 1;
        if (++d.month > 12) {
          d.month = 1;
          ++d.year;
        }
      }
    }
    d.weekday = weekdayOf(d.day, d.month, d.year);
    return d;
  }
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  d.day = local.tm_mday;
  d.month = local.tm_mon + 1;
  d.year = local.tm_year + 1900;
  d.weekday = local.tm_wday;
  return d;
}

int64_t monotonicMicros() {
  if (virt().active) return virt().microsSinceMidnight;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

void sleepMicros(int64_t micros) {
  if (micros <= 0) return;
  if (virt().active) {
    advanceVirtualClock(micros);
    return;
  }
  timespec ts = timespecOfMicros(micros);
  while (nanosleep(&ts, &ts) != 0) {}
}

void delayMs(int milliseconds) { sleepMicros(int64_t{milliseconds} * 1000); }

void sleepUntilMicros(int64_t deadlineMicros) {
  if (virt().active) {
    setVirtualMicrosSinceStartMidnight(deadlineMicros);
    return;
  }
  if (deadlineMicros <= 0) return;
  timespec ts = timespecOfMicros(deadlineMicros);
  // Interrupted by a signal: sleep on to the same deadline.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

void setFineTimerSlack(bool fine) {
  constexpr unsigned long kFineSlackNanos = 1000;
  prctl(PR_SET_TIMERSLACK, fine ? kFineSlackNanos : 0UL, 0UL, 0UL, 0UL);
}

}  // namespace plat
