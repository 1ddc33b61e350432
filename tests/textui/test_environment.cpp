// The tests find the source tree and the built driver whether or not ctest passed the
// environment; file times are shown in UTC so dumps do not depend on the machine's zone.
#include <cstdlib>
#include <ctime>

namespace {
const bool kEnvironmentSet = [] {
  setenv("ZV_SRC", ZV_TEST_SOURCE_DIR, 0);
  setenv("ZV_BIN", ZV_TEST_BINARY_DIR, 0);
  setenv("ZV_DATA", ZV_TEST_SOURCE_DIR "/data", 0);
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();
}  // namespace
