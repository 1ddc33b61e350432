// Where the watcher hands the race to the connections: the current picture, replaced whole
// on every change, and the last messages of the event stream in a ring. The watcher never
// waits for a client; a client that falls more than the ring behind is told to load anew.
#pragma once

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "racestate.h"

namespace rennserver {

inline constexpr unsigned long kRingMessages = 1024;
// Most bytes a stream takes from the ring at once.
inline constexpr std::size_t kMaxStreamChunk = 64 * 1024;

struct Hub {
  std::mutex mutex;
  std::condition_variable changed;
  std::shared_ptr<const RaceState> state = std::make_shared<RaceState>();
  std::array<std::string, kRingMessages> ring;  // message id n at ring[n % kRingMessages]
  unsigned long nextId = 1;
  bool stopping = false;
  int openStreams = 0;
};

std::shared_ptr<const RaceState> currentState(Hub& hub);
// Replaces the picture and appends the messages; wakes every stream.
void publish(Hub& hub, std::shared_ptr<const RaceState> state, std::vector<std::string> messages);
// The ids the next message will have (for messages made before publish).
unsigned long nextMessageId(Hub& hub);
void stopHub(Hub& hub);

// One client's place in the stream.
struct StreamCursor {
  unsigned long nextId = 0;
  std::string pending;
  std::size_t sent = 0;
};

// A cursor at the stream's end, or just after lastEventId when the ring still holds it.
StreamCursor openCursor(Hub& hub, unsigned long lastEventId);
void closeCursor(Hub& hub);
// Fills buf with the next bytes of the stream, waiting up to waitMs for a message. Returns the
// bytes written, 0 when nothing came, or -1 once the hub stops.
long readStream(Hub& hub, StreamCursor& cursor, char* buf, std::size_t max, int waitMs);

}  // namespace rennserver
