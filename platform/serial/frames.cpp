#include "frames.h"

#include <cstdio>

namespace plat {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A hexadecimal number of at least one digit that fits 32 bits (leading zeros allowed).
bool parseHex(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    int d = hexDigit(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFu) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

DeviceEvent garbage(GarbageKind why) {
  DeviceEvent e;
  e.kind = DeviceEventKind::Garbage;
  e.garbage = why;
  return e;
}

DeviceEvent event(DeviceEventKind kind) {
  DeviceEvent e;
  e.kind = kind;
  return e;
}

std::string hexText(uint32_t value, int minDigits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", minDigits, static_cast<unsigned>(value));
  return buffer;
}

bool isBlank(uint8_t byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n' || byte == 0;
}

// Control unit nibbles travel as the characters '0'..'?' (0x30..0x3F).
bool isNibbleChar(char c) { return (static_cast<uint8_t>(c) & 0xF0) == 0x30; }
uint8_t nibbleOf(char c) { return static_cast<uint8_t>(c) & 0x0F; }
char nibbleChar(unsigned value) { return static_cast<char>(0x30 | (value & 0x0F)); }

bool allNibbles(std::string_view text) {
  for (char c : text)
    if (!isNibbleChar(c)) return false;
  return true;
}

// A 32-bit value as eight nibbles: bytes from the most significant, each low nibble first.
uint32_t nibbles32(std::string_view n) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < 8; i += 2)
    v = (v << 8) | static_cast<uint32_t>(nibbleOf(n[i]) | (nibbleOf(n[i + 1]) << 4));
  return v;
}

std::string nibbleText32(uint32_t v) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned byte = (v >> shift) & 0xFFu;
    out += nibbleChar(byte & 0x0F);
    out += nibbleChar(byte >> 4);
  }
  return out;
}

}  // namespace

// ---- open lap-counter protocol ----

DeviceEvent decodeZRoundFrame(std::string_view body) {
  if (body.empty()) return garbage(GarbageKind::Malformed);
  std::string_view rest = body.substr(1);
  switch (body[0]) {
    case 'A': return rest.empty() ? event(DeviceEventKind::Ack) : garbage(GarbageKind::Malformed);
    case 'C':
      return rest.empty() ? event(DeviceEventKind::Greeting) : garbage(GarbageKind::Malformed);
    case 'I':
      return rest.empty() ? event(DeviceEventKind::RaceStart) : garbage(GarbageKind::Malformed);
    case 'F':
      return rest.empty() ? event(DeviceEventKind::RaceStop) : garbage(GarbageKind::Malformed);
    case 'T': {
      DeviceEvent e = event(DeviceEventKind::Clock);
      return parseHex(rest, e.ms) ? e : garbage(GarbageKind::Malformed);
    }
    case 'L': {
      // Two hex digits of id without the separator; any number of digits with it.
      std::size_t comma = rest.find(',');
      std::string_view id =
          comma == std::string_view::npos ? rest.substr(0, 2) : rest.substr(0, comma);
      std::string_view ms = comma == std::string_view::npos
                                ? rest.substr(std::min<std::size_t>(2, rest.size()))
                                : rest.substr(comma + 1);
      DeviceEvent e = event(DeviceEventKind::Passage);
      if (comma == std::string_view::npos && id.size() != 2) return garbage(GarbageKind::Malformed);
      if (!parseHex(id, e.id) || !parseHex(ms, e.ms)) return garbage(GarbageKind::Malformed);
      return e;
    }
    default: return garbage(GarbageKind::Malformed);
  }
}

DeviceEvent feedZRound(ZRoundDecoder& d, uint8_t byte) {
  using Mode = ZRoundDecoder::Mode;
  if (byte == '%') {
    // A new frame begins; one that was still open never ended.
    bool wasOpen = d.mode == Mode::Frame;
    d.mode = Mode::Frame;
    d.length = 0;
    return wasOpen ? garbage(GarbageKind::Malformed) : DeviceEvent{};
  }
  switch (d.mode) {
    case Mode::Frame:
      if (byte == '&') {
        d.mode = Mode::Idle;
        return decodeZRoundFrame(std::string_view(d.body.data(), d.length));
      }
      if (d.length == d.body.size()) {
        d.mode = Mode::Stray;
        return garbage(GarbageKind::Overlong);
      }
      d.body[d.length++] = static_cast<char>(byte);
      return {};
    case Mode::Line:
      // Lines of the lights protocol end with a line feed (some with nothing: a "$" or "%"
      // begins the next one).
      if (byte == '\n' || byte == '\r') {
        d.mode = Mode::Idle;
      } else if (byte == '$') {
        d.length = 0;
      } else if (d.length == kZRoundMaxBody) {
        d.mode = Mode::Stray;
        return garbage(GarbageKind::Overlong);
      } else {
        ++d.length;
      }
      return {};
    case Mode::Idle:
    case Mode::Stray:
      if (byte == '$') {
        d.mode = Mode::Line;
        d.length = 0;
        return {};
      }
      if (isBlank(byte)) {
        d.mode = Mode::Idle;
        return {};
      }
      if (d.mode == Mode::Stray) return {};
      d.mode = Mode::Stray;
      return garbage(GarbageKind::Stray);
  }
  return {};
}

std::string zroundGreeting() { return "%C&"; }
std::string zroundRaceStart() { return "%I&"; }
std::string zroundRaceStop() { return "%F&"; }
std::string zroundLight(int lamp, bool on) {
  return "$LIGHT," + std::to_string(lamp) + "," + (on ? "1" : "0") + "\n";
}
std::string zroundLightsStart() { return "$START\n"; }
std::string zroundLightsStop() { return "$STOP\n"; }
std::string zroundScoreboardReset() { return "$RESET#"; }
std::string zroundScoreboardTime(int hours, int minutes, int seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "$TIME;%02d:%02d:%02d#", hours % 100, minutes % 100,
                seconds % 100);
  return buffer;
}
std::string zroundScoreboardLap(int place, int startNumber, int laps) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "$LAP;%02d;%02d;%03d#", place % 100, startNumber % 100,
                laps % 1000);
  return buffer;
}
std::string zroundAck() { return "%A&"; }
std::string zroundClock(uint32_t ms) { return "%T" + hexText(ms, 1) + "&"; }
std::string zroundLap(uint32_t id, uint32_t ms, bool separator) {
  if (separator) return "%L" + hexText(id, 1) + "," + hexText(ms, 1) + "&";
  return "%L" + hexText(id & 0xFFu, 2) + hexText(ms, 1) + "&";
}

// ---- digital control unit ----

uint8_t controlUnitChecksum(std::string_view nibbles) {
  unsigned sum = 0;
  for (char c : nibbles) sum += nibbleOf(c);
  return static_cast<uint8_t>(sum & 0x0F);
}

DeviceEvent decodeControlUnitReply(std::string_view body) {
  if (body.empty()) return garbage(GarbageKind::Malformed);
  // Checked replies: fields, then their checksum; the leading command echo is not summed.
  auto checked = [&](std::size_t length) -> bool {
    return body.size() == length && allNibbles(body.substr(1));
  };
  auto sumMatches = [&]() {
    std::string_view fields = body.substr(1, body.size() - 2);
    return controlUnitChecksum(fields) == nibbleOf(body.back());
  };
  switch (body[0]) {
    case '?': {
      if (body.size() >= 2 && body[1] == ':') {
        // Status: fuel of eight cars, start light, mode, pit bits (a byte), display.
        if (!checked(16)) return garbage(GarbageKind::Malformed);
        if (!sumMatches()) return garbage(GarbageKind::Checksum);
        DeviceEvent e = event(DeviceEventKind::Status);
        e.startLight = nibbleOf(body[10]);
        return e;
      }
      // Timer: controller, 32-bit stamp, sector.
      if (!checked(12)) return garbage(GarbageKind::Malformed);
      if (!sumMatches()) return garbage(GarbageKind::Checksum);
      DeviceEvent e = event(DeviceEventKind::Passage);
      e.id = nibbleOf(body[1]);
      e.ms = nibbles32(body.substr(2, 8));
      e.sector = nibbleOf(body[10]);
      if (e.id < 1 || e.id > 8) return garbage(GarbageKind::Malformed);
      return e;
    }
    case '0':
      // Version: four characters and perhaps a checksum. It only shows that the unit answers,
      // so the checksum is not held against it.
      if ((body.size() != 5 && body.size() != 6) || !allNibbles(body.substr(1)))
        return garbage(GarbageKind::Malformed);
      return event(DeviceEventKind::Ack);
    default:
      // The echo of a request the suite sent (a button press): a letter, then nibbles.
      if (body[0] >= 'A' && body[0] <= 'Z' && allNibbles(body.substr(1)))
        return event(DeviceEventKind::Echo);
      return garbage(GarbageKind::Malformed);
  }
}

DeviceEvent feedControlUnit(ControlUnitDecoder& d, uint8_t byte) {
  if (byte == '$') {
    bool overlong = d.overlong;
    std::size_t length = d.length;
    d.length = 0;
    d.overlong = false;
    if (overlong) return garbage(GarbageKind::Overlong);
    return decodeControlUnitReply(std::string_view(d.body.data(), length));
  }
  if (d.overlong) return {};
  if (d.length == d.body.size()) {
    d.overlong = true;
    return {};
  }
  d.body[d.length++] = static_cast<char>(byte);
  return {};
}

std::string controlUnitPoll() { return "\"?"; }
std::string controlUnitVersionRequest() { return "\"0"; }
std::string controlUnitPress(int button) {
  std::string field(1, nibbleChar(static_cast<unsigned>(button)));
  return "\"T" + field + nibbleChar(controlUnitChecksum(field)) + "$";
}

ControlUnitRequest feedControlUnitRequest(ControlUnitRequestDecoder& d, uint8_t byte) {
  if (byte == '"') {
    d.length = 0;
    return {};
  }
  if (d.length == d.body.size()) d.length = 0;  // too long: wait for the next '"'
  d.body[d.length++] = static_cast<char>(byte);
  char command = d.body[0];
  if ((command == '?' || command == '0') && d.length == 1) {
    d.length = 0;
    return {command, 0};
  }
  if (byte == '$') {
    ControlUnitRequest r;
    if (command == 'T' && d.length == 4 && isNibbleChar(d.body[1]) &&
        controlUnitChecksum(std::string_view(d.body.data() + 1, 1)) == nibbleOf(d.body[2])) {
      r = {'T', nibbleOf(d.body[1])};
    }
    d.length = 0;
    return r;
  }
  return {};
}

std::string controlUnitTimerReply(int controller, uint32_t ms, int sector) {
  std::string fields;
  fields += nibbleChar(static_cast<unsigned>(controller));
  fields += nibbleText32(ms);
  fields += nibbleChar(static_cast<unsigned>(sector));
  return "?" + fields + nibbleChar(controlUnitChecksum(fields)) + "$";
}

std::string controlUnitStatusReply(int startLight) {
  // ':' marks the status; fuel of eight cars full (15), mode 0, no car in the pits, display 8.
  std::string fields = ":";
  fields += std::string(8, nibbleChar(15));
  fields += nibbleChar(static_cast<unsigned>(startLight));
  fields += nibbleChar(0);
  fields += "00";
  fields += nibbleChar(8);
  return "?" + fields + nibbleChar(controlUnitChecksum(fields)) + "$";
}

std::string controlUnitVersionReply(std::string_view version) {
  std::string fields(version.substr(0, 4));
  return "0" + fields + nibbleChar(controlUnitChecksum(fields)) + "$";
}

}  // namespace plat
