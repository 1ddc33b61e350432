// libFuzzer target: the control unit's reply decoder and the simulator's request decoder
// over arbitrary bytes. A timer reply it accepts names a controller 1..8 and re-encodes to
// the same reply.
#include <cstdlib>

#include "platform/serial/frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::ControlUnitDecoder decoder;
  plat::ControlUnitRequestDecoder requests;
  for (size_t i = 0; i < size; ++i) {
    plat::DeviceEvent e = plat::feedControlUnit(decoder, data[i]);
    if (decoder.length > plat::kControlUnitMaxBody) std::abort();
    if (e.kind == plat::DeviceEventKind::Passage) {
      if (e.id < 1 || e.id > 8 || e.sector > 15) std::abort();
      std::string reply = plat::controlUnitTimerReply(static_cast<int>(e.id), e.ms, e.sector);
      plat::DeviceEvent again =
          plat::decodeControlUnitReply(std::string_view(reply).substr(0, reply.size() - 1));
      if (again.kind != e.kind || again.id != e.id || again.ms != e.ms || again.sector != e.sector)
        std::abort();
    }
    if (e.kind == plat::DeviceEventKind::Status && e.startLight > 15) std::abort();
    plat::ControlUnitRequest r = plat::feedControlUnitRequest(requests, data[i]);
    if (r.command == 'T' && (r.button < 0 || r.button > 15)) std::abort();
  }
  return 0;
}
