#include "hub.h"

#include <chrono>
#include <cstring>

#include "pages.h"

namespace rennserver {

std::shared_ptr<const RaceState> currentState(Hub& hub) {
  std::lock_guard<std::mutex> lock(hub.mutex);
  return hub.state;
}

unsigned long nextMessageId(Hub& hub) {
  std::lock_guard<std::mutex> lock(hub.mutex);
  return hub.nextId;
}

void publish(Hub& hub, std::shared_ptr<const RaceState> state, std::vector<std::string> messages) {
  {
    std::lock_guard<std::mutex> lock(hub.mutex);
    if (state) hub.state = std::move(state);
    for (std::string& m : messages) hub.ring[hub.nextId++ % kRingMessages] = std::move(m);
  }
  hub.changed.notify_all();
}

void stopHub(Hub& hub) {
  {
    std::lock_guard<std::mutex> lock(hub.mutex);
    hub.stopping = true;
  }
  hub.changed.notify_all();
}

StreamCursor openCursor(Hub& hub, unsigned long lastEventId) {
  std::lock_guard<std::mutex> lock(hub.mutex);
  ++hub.openStreams;
  StreamCursor c;
  c.nextId = hub.nextId;
  if (lastEventId > 0 && lastEventId < hub.nextId && hub.nextId - lastEventId <= kRingMessages)
    c.nextId = lastEventId + 1;
  // Tells the browser how long to wait before it connects again.
  c.pending = "retry: 2000\n\n";
  return c;
}

void closeCursor(Hub& hub) {
  std::lock_guard<std::mutex> lock(hub.mutex);
  --hub.openStreams;
}

long readStream(Hub& hub, StreamCursor& c, char* buf, std::size_t max, int waitMs) {
  if (c.sent == c.pending.size()) {
    c.pending.clear();
    c.sent = 0;
    std::unique_lock<std::mutex> lock(hub.mutex);
    hub.changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                         [&] { return hub.stopping || c.nextId < hub.nextId; });
    if (hub.stopping) return -1;
    if (c.nextId < hub.nextId && hub.nextId - c.nextId > kRingMessages) {
      // Fallen behind the ring: start again from the page.
      c.pending = changeMessage(hub.nextId - 1);
      c.nextId = hub.nextId;
    }
    while (c.nextId < hub.nextId && c.pending.size() < kMaxStreamChunk)
      c.pending += hub.ring[c.nextId++ % kRingMessages];
    if (c.pending.empty()) return 0;
  }
  std::size_t n = std::min(max, c.pending.size() - c.sent);
  std::memcpy(buf, c.pending.data() + c.sent, n);
  c.sent += n;
  return static_cast<long>(n);
}

}  // namespace rennserver
