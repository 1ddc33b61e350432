// The units of the suite's times: race times and times of day are counted in hundredths of
// a second (the protocol's unit), the clocks in microseconds.
#pragma once

#include <cstdint>

namespace plat {

constexpr int32_t kHundredthsPerSecond = 100;
constexpr int32_t kHundredthsPerMinute = 60 * kHundredthsPerSecond;
constexpr int32_t kHundredthsPerHour = 60 * kHundredthsPerMinute;
constexpr int32_t kHundredthsPerDay = 24 * kHundredthsPerHour;

constexpr int64_t kMicrosPerHundredth = 10000;
constexpr int64_t kMicrosPerDay = int64_t{kHundredthsPerDay} * kMicrosPerHundredth;

}  // namespace plat
