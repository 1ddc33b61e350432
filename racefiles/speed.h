// The average speed of a driver: the timing screen shows it after every lap, the statistics
// list it for the run.
#pragma once

#include "platform/timeunits.h"
#include "protocolfile.h"

// Laps of trackLengthMetres each in elapsedHundredths, in km/h. Pre: elapsedHundredths > 0.
inline double averageSpeedKmh(int laps, double trackLengthMetres,
                              TimeHundredths elapsedHundredths) {
  return laps * trackLengthMetres * plat::kHundredthsPerHour / elapsedHundredths / 1000.0;
}
