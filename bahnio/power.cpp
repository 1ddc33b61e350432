// power in a file of its own: a program that does not call it links no maths library.
#include <cfloat>
#include <cmath>

#include "bahnio.h"

double power(double base, double exponent) {
  if (base == 1) return 1;
  if (base <= 0) return -1;
  // The result would reach the largest representable value: also for a base below 1 with
  // a negative exponent.
  double logResult = exponent * std::log(base);
  if (logResult >= std::log(DBL_MAX)) return -1;
  return std::exp(logResult);
}
