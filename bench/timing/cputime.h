// CPU time the benchmark process has used so far (user + system), in microseconds.
#pragma once

#include <sys/resource.h>
#include <cstdint>

inline int64_t cpuMicros() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (int64_t{u.ru_utime.tv_sec} + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec +
         u.ru_stime.tv_usec;
}
