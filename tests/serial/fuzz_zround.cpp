// libFuzzer target: the open lap-counter decoder over arbitrary bytes. Every passage and
// clock it reports must encode back to a frame that decodes to the same values.
#include <cstdlib>

#include "platform/serial/frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::ZRoundDecoder decoder;
  for (size_t i = 0; i < size; ++i) {
    plat::DeviceEvent e = plat::feedZRound(decoder, data[i]);
    if (decoder.length > plat::kZRoundMaxBody) std::abort();
    if (e.kind == plat::DeviceEventKind::Garbage && e.garbage == plat::GarbageKind::None)
      std::abort();
    if (e.kind == plat::DeviceEventKind::Passage) {
      std::string frame = plat::zroundLap(e.id, e.ms, true);
      plat::DeviceEvent again =
          plat::decodeZRoundFrame(std::string_view(frame).substr(1, frame.size() - 2));
      if (again.kind != e.kind || again.id != e.id || again.ms != e.ms) std::abort();
    }
    if (e.kind == plat::DeviceEventKind::Clock) {
      std::string frame = plat::zroundClock(e.ms);
      plat::DeviceEvent again =
          plat::decodeZRoundFrame(std::string_view(frame).substr(1, frame.size() - 2));
      if (again.kind != e.kind || again.ms != e.ms) std::abort();
    }
  }
  return 0;
}
