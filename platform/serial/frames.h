// Frames of the track devices that stamp passages themselves: the open lap-counter protocol
// (frames "%...&", lights and scoreboard lines "$...") and the digital control unit's
// nibble-coded replies ending in "$". Decoders are pure functions of the bytes fed to them;
// encoders build what the suite (and the simulator, on the device's side) sends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

enum class DeviceEventKind : uint8_t {
  None,       // nothing complete yet (or a line the suite has no use for)
  Passage,    // a lane, transponder or car passed: id, ms (and sector for the control unit)
  Clock,      // the device's clock: ms
  Ack,        // answer to the greeting ("%A&"), or the control unit's version reply
  Status,     // control unit status: startLight
  Echo,       // control unit's answer to another request (a button press)
  Greeting,   // "%C&", as the suite sends it (the simulator decodes the suite's side)
  RaceStart,  // "%I&"
  RaceStop,   // "%F&"
  Garbage,    // a frame that could not be taken; garbage says why
};

enum class GarbageKind : uint8_t {
  None,
  Malformed,  // framing right, contents not (bad digits, wrong length, unknown command)
  Checksum,   // control unit: the 4-bit checksum does not match
  Overlong,   // no end mark within the longest frame
  Stray,      // bytes outside any frame
};
inline constexpr int kGarbageKinds = 5;

struct DeviceEvent {
  DeviceEventKind kind = DeviceEventKind::None;
  GarbageKind garbage = GarbageKind::None;
  uint32_t id = 0;  // lane or transponder; control unit: the controller number 1..8
  uint32_t ms = 0;  // device time in milliseconds
  uint8_t sector = 0;
  uint8_t startLight = 0;  // control unit status: the start-light state nibble
};

// ---- open lap-counter protocol ----

// Longest frame body taken (the part between "%" and "&", or after "$").
inline constexpr std::size_t kZRoundMaxBody = 40;

struct ZRoundDecoder {
  enum class Mode : uint8_t { Idle, Frame, Line, Stray };
  Mode mode = Mode::Idle;
  std::size_t length = 0;
  std::array<char, kZRoundMaxBody> body{};
};

// Decodes one frame body (what stood between "%" and "&").
DeviceEvent decodeZRoundFrame(std::string_view body);
// Feeds one byte; returns the event a completed frame gives (None meanwhile). Blanks and line
// ends between frames are skipped; "$" lines (the starting light's "$GO", "$PAUSE" ...) are
// skipped whole; any other byte outside a frame is one Stray garbage per run of such bytes.
DeviceEvent feedZRound(ZRoundDecoder& decoder, uint8_t byte);

// What the suite sends.
std::string zroundGreeting();   // "%C&"
std::string zroundRaceStart();  // "%I&" (the counter sets its clock to zero)
std::string zroundRaceStop();   // "%F&"
// Starting light, master mode: "$LIGHT,<n>,<0|1>\n"; slave mode "$START\n", "$STOP\n".
std::string zroundLight(int lamp, bool on);
std::string zroundLightsStart();
std::string zroundLightsStop();
// Scoreboard: cleared at the start, the remaining time, one driver's laps.
std::string zroundScoreboardReset();                                    // "$RESET#"
std::string zroundScoreboardTime(int hours, int minutes, int seconds);  // "$TIME;hh:mm:ss#"
std::string zroundScoreboardLap(int place, int startNumber, int laps);  // "$LAP;pp;nn;lll#"
// What the counter sends (the simulator).
std::string zroundAck();               // "%A&"
std::string zroundClock(uint32_t ms);  // "%T<hex>&"
// "%L<id><hex>&" with two hex digits of id, or "%L<id>,<hex>&" with the separator.
std::string zroundLap(uint32_t id, uint32_t ms, bool separator);

// ---- digital control unit ----

// Longest reply body taken (without the closing "$").
inline constexpr std::size_t kControlUnitMaxBody = 24;

struct ControlUnitDecoder {
  std::size_t length = 0;
  bool overlong = false;
  std::array<char, kControlUnitMaxBody> body{};
};

// 4-bit checksum of the nibble characters: the sum of their low four bits, modulo 16.
uint8_t controlUnitChecksum(std::string_view nibbles);
// Decodes one reply (without its "$"): "?" timer and status replies, the "0" version reply,
// the echo of other requests.
DeviceEvent decodeControlUnitReply(std::string_view body);
// Feeds one byte; a "$" completes a reply.
DeviceEvent feedControlUnit(ControlUnitDecoder& decoder, uint8_t byte);

// What the suite sends: the poll ("\"?"), the version request ("\"0"), a button press
// ("\"T<n><checksum>$"; 1 pace car/Esc, 2 start/Enter).
std::string controlUnitPoll();
std::string controlUnitVersionRequest();
std::string controlUnitPress(int button);
inline constexpr int kControlUnitStartButton = 2;
inline constexpr int kControlUnitEscButton = 1;
// Requests as the control unit (the simulator) reads them: "?" poll, "0" version, "T" press
// with its button; 0 while a request is incomplete.
struct ControlUnitRequestDecoder {
  std::size_t length = 0;
  std::array<char, 8> body{};
};
struct ControlUnitRequest {
  char command = 0;  // '?', '0', 'T', or 0 for nothing complete
  int button = 0;
};
ControlUnitRequest feedControlUnitRequest(ControlUnitRequestDecoder& decoder, uint8_t byte);
// What the control unit sends (the simulator): a timer reply for controller 1..8, a status
// reply with the start-light state, the version reply.
std::string controlUnitTimerReply(int controller, uint32_t ms, int sector);
std::string controlUnitStatusReply(int startLight);
std::string controlUnitVersionReply(std::string_view version);

}  // namespace plat
