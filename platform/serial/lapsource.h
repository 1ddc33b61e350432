// Track devices that stamp passages themselves, as lap sources of the timing run and as
// outputs for the start light and a scoreboard. A device is opened raw and non-blocking
// (a serial line through termios at 19200 8N1, or a TCP connection); poll never waits, a
// device that goes away is reopened on a later poll, and garbage is counted, never fatal.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frames.h"

namespace plat {

enum class LapSourceKind : uint8_t {
  None,         // laps by the official's keys only
  ZRound,       // open lap-counter protocol on a serial line
  ZRoundTcp,    // the same over TCP (HOST:PORT)
  ControlUnit,  // the digital control unit on a serial line
};

struct LapSourceChoice {
  LapSourceKind kind = LapSourceKind::None;
  std::string device;  // a device path, or HOST:PORT for ZRoundTcp
};

// "zround:/dev/ttyACM0", "zround-tcp:HOST:PORT", "cu:/dev/ttyUSB0", "none". False with a
// reason when the text is none of these (an empty device, a port that is no number 1..65535).
bool parseLapSourceChoice(std::string_view text, LapSourceChoice& chosen, std::string& error);
std::string formatLapSourceChoice(const LapSourceChoice& chosen);
// The word of a kind as ZV_LAPSOURCE and the settings file write it ("zround", "cu" ...).
std::string_view lapSourceKindWord(LapSourceKind kind);

// ZV_LAPSOURCE: true and the source it names when it is set. A malformed value ends the program
// with exit code 125 and the reason on standard error, as the other ZV_ variables do.
bool lapSourceFromEnvironment(LapSourceChoice& chosen);

enum class LinkState : uint8_t {
  Closed,       // not opened yet
  Handshaking,  // opened, greeting sent, no answer yet
  Ready,        // answering
  Refused,      // never answered the first greeting: given up, the run goes on by keys
  Lost,         // went away (unplugged, connection closed, silent); reopened on a later poll
};

struct LapSourceStatus {
  LinkState state = LinkState::Closed;
  std::array<uint32_t, kGarbageKinds> garbage{};  // frames ignored, by GarbageKind
  uint32_t losses = 0;                            // times the device went away
  uint32_t returns = 0;                           // times it came back after that
  uint32_t droppedWrites = 0;                     // bytes the device would not take
  bool startLightKnown = false;
  uint8_t startLight = 0;  // control unit: the last start-light state reported
  std::string problem;     // why the last open or greeting failed (errno text), for messages
  uint32_t garbageTotal() const {
    uint32_t n = 0;
    for (uint32_t g : garbage) n += g;
    return n;
  }
};

// One passage as the device stamped it.
struct DevicePassage {
  uint32_t id = 0;        // lane, transponder, or controller 1..8
  uint32_t deviceMs = 0;  // the device's own time
};

inline constexpr int kMaxPassagesPerPoll = 32;

class LapSource {
 public:
  virtual ~LapSource() = default;
  // Reads whatever the device has sent and sends what is due; never waits. Up to capacity
  // passages are stored; more stay for the next poll. Returns how many were stored.
  virtual int poll(int64_t nowMicros, DevicePassage* out, int capacity) = 0;
  virtual const LapSourceStatus& status() const = 0;
  // The run starts now / has ended. The open lap counter is asked to set its clock to zero
  // (then deviceZeroedAtStart is true) and to stop detecting at the end.
  virtual void startRun() = 0;
  virtual void stopRun() = 0;
  virtual bool deviceZeroedAtStart() const = 0;
  // The open descriptor to wait on for the device's next bytes (with the keyboard's), or -1
  // while it is away; a loop that sleeps between passes wakes on it instead of its timer.
  virtual int waitDescriptor() const = 0;
};

// Lamps and scoreboard of the device, where the parallel port's chain has them.
class LightOutput {
 public:
  virtual ~LightOutput() = default;
  // The three lamps of the start light as the run screen shows them; only changes go out.
  virtual void showLamps(bool red, bool yellow, bool green) = 0;
  // Scoreboard: remaining time (where the digit display shows it), a driver's laps.
  virtual void showRemaining(int minutes, int seconds) = 0;
  virtual void showLaps(int place, int startNumber, int laps) = 0;
};

// A device of either protocol, both a lap source and a light output.
class TrackDevice : public LapSource, public LightOutput {};

// Makes the device for a source (None gives nullptr) and opens it at once; how the greeting
// went is seen in status() after later polls. withLights false sends no lamp or scoreboard
// bytes. handshakeMicros is how long the first greeting may take (500 ms by the protocol).
std::unique_ptr<TrackDevice> openTrackDevice(const LapSourceChoice& chosen, bool withLights,
                                             int64_t nowMicros, int64_t handshakeMicros = 500000);

// The device's own time base: the real monotonic clock in microseconds, also in headless
// runs under the virtual clock (the device and its timeouts live in real time).
int64_t deviceClockMicros();

// Polls until the greeting is answered or refused (at most handshakeMicros and a little),
// sleeping a millisecond between polls: for the moment before a run starts, never in the
// timing loop. Passages read meanwhile are dropped (they were stamped before the start).
LinkState awaitHandshake(TrackDevice& device);

// The serial adapters present: /dev/serial/by-id/* (names that survive replugging), then
// /dev/ttyACM* and /dev/ttyUSB*, sorted, at most limit of them; root is for tests.
std::vector<std::string> listSerialPorts(std::size_t limit = 8, const std::string& root = "/dev");

// Serial line set up raw at 19200 8N1, non-blocking; -1 with errno on failure. Public for the
// simulator and tests.
int openSerialLine(const std::string& path);

}  // namespace plat
