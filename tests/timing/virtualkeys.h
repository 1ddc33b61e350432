// Keys due at virtual times counted from the start day's midnight (past 24 h is the next
// day), served as the key script serves its timed keys: a wait without a key moves the
// virtual clock on by its length, a "key waiting?" test by one hundredth.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/clock.h"
#include "platform/terminal/keyboard.h"
#include "platform/timeunits.h"

class VirtualTimedKeys : public plat::KeySource {
 public:
  struct Key {
    int64_t at;
    plat::PcKey key;
  };
  std::vector<Key> keys;
  std::size_t next = 0;

  bool keyWaiting() override {
    if (due()) return true;
    plat::advanceVirtualClock(plat::kMicrosPerHundredth);
    return false;
  }
  bool waitForKey(int64_t timeoutMicros) override {
    if (due()) return true;
    if (next < keys.size() && keys[next].at <= now() + timeoutMicros) {
      plat::setVirtualMicrosSinceStartMidnight(keys[next].at);
      return true;
    }
    plat::advanceVirtualClock(timeoutMicros);
    return false;
  }
  plat::PcKey readKey() override {
    if (next >= keys.size()) {
      ADD_FAILURE() << "keys exhausted";
      std::exit(1);
    }
    plat::setVirtualMicrosSinceStartMidnight(keys[next].at);
    return keys[next++].key;
  }

 private:
  static int64_t now() { return plat::virtualMicrosSinceStartMidnight(); }
  bool due() const { return next < keys.size() && keys[next].at <= now(); }
};
