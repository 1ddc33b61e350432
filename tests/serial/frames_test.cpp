// Decoders of both device protocols, from the published formats and vector and from frames
// built here; the encoders checked against the bytes they must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/serial/frames.h"

using plat::DeviceEvent;
using plat::DeviceEventKind;
using plat::GarbageKind;

namespace {

std::vector<DeviceEvent> feedAll(const std::string& bytes, bool controlUnit) {
  std::vector<DeviceEvent> out;
  plat::ZRoundDecoder z;
  plat::ControlUnitDecoder c;
  for (unsigned char b : bytes) {
    DeviceEvent e = controlUnit ? plat::feedControlUnit(c, b) : plat::feedZRound(z, b);
    if (e.kind != DeviceEventKind::None) out.push_back(e);
  }
  return out;
}

struct FrameCase {
  const char* body;
  DeviceEventKind kind;
  uint32_t id;
  uint32_t ms;
};

TEST(ZRoundFrames, DecodeTable) {
  const FrameCase cases[] = {
      {"A", DeviceEventKind::Ack, 0, 0},
      {"C", DeviceEventKind::Greeting, 0, 0},
      {"I", DeviceEventKind::RaceStart, 0, 0},
      {"F", DeviceEventKind::RaceStop, 0, 0},
      {"T1F4", DeviceEventKind::Clock, 0, 500},
      {"T0", DeviceEventKind::Clock, 0, 0},
      {"TFFFFFFFF", DeviceEventKind::Clock, 0, 0xFFFFFFFFu},
      {"T00000001F4", DeviceEventKind::Clock, 0, 500},  // leading zeros: variable length
      {"L0301F4", DeviceEventKind::Passage, 3, 500},    // two id digits without separator
      {"LFF1", DeviceEventKind::Passage, 255, 1},
      {"L3,1F4", DeviceEventKind::Passage, 3, 500},  // separator: id of any length
      {"L1A2B,ab", DeviceEventKind::Passage, 0x1A2B, 0xAB},
      {"L01373ef", DeviceEventKind::Passage, 1, 226287},  // lower-case hex
      // What cannot be taken.
      {"", DeviceEventKind::Garbage, 0, 0},
      {"A1", DeviceEventKind::Garbage, 0, 0},
      {"T", DeviceEventKind::Garbage, 0, 0},
      {"T1G", DeviceEventKind::Garbage, 0, 0},
      {"T100000000", DeviceEventKind::Garbage, 0, 0},  // beyond 32 bits
      {"L03", DeviceEventKind::Garbage, 0, 0},         // no time
      {"L3", DeviceEventKind::Garbage, 0, 0},
      {"L,1F4", DeviceEventKind::Garbage, 0, 0},
      {"L3,", DeviceEventKind::Garbage, 0, 0},
      {"L3,1,2", DeviceEventKind::Garbage, 0, 0},
      {"L-1,5", DeviceEventKind::Garbage, 0, 0},
      {"X", DeviceEventKind::Garbage, 0, 0},
  };
  for (const FrameCase& c : cases) {
    DeviceEvent e = plat::decodeZRoundFrame(c.body);
    EXPECT_EQ(e.kind, c.kind) << c.body;
    EXPECT_EQ(e.id, c.id) << c.body;
    EXPECT_EQ(e.ms, c.ms) << c.body;
    if (c.kind == DeviceEventKind::Garbage) {
      EXPECT_EQ(e.garbage, GarbageKind::Malformed) << c.body;
    }
  }
}

// A stream with line ends, lights lines, stray bytes, an unfinished and an overlong frame:
// every good frame is found, each fault counted once.
TEST(ZRoundFrames, StreamResynchronisesAfterGarbage) {
  std::string stream = "%A&\r\n%L0101F4&$GO\n%L02%L0203E8&junk%T5&" + std::string(60, 'x') + "%L" +
                       std::string(50, '1') + "&%L0107D0&";
  std::vector<DeviceEvent> events = feedAll(stream, false);
  std::vector<std::pair<DeviceEventKind, GarbageKind>> kinds;
  for (const DeviceEvent& e : events) kinds.emplace_back(e.kind, e.garbage);
  using K = DeviceEventKind;
  using G = GarbageKind;
  std::vector<std::pair<K, G>> expected = {
      {K::Ack, G::None},      {K::Passage, G::None},     {K::Garbage, G::Malformed},
      {K::Passage, G::None},  {K::Garbage, G::Stray},    {K::Clock, G::None},
      {K::Garbage, G::Stray}, {K::Garbage, G::Overlong}, {K::Passage, G::None}};
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(events[3].id, 2u);
  EXPECT_EQ(events[3].ms, 1000u);
  EXPECT_EQ(events.back().ms, 2000u);
}

TEST(ZRoundFrames, Encoders) {
  EXPECT_EQ(plat::zroundGreeting(), "%C&");
  EXPECT_EQ(plat::zroundRaceStart(), "%I&");
  EXPECT_EQ(plat::zroundRaceStop(), "%F&");
  EXPECT_EQ(plat::zroundLight(1, true), "$LIGHT,1,1\n");
  EXPECT_EQ(plat::zroundLight(3, false), "$LIGHT,3,0\n");
  EXPECT_EQ(plat::zroundLightsStart(), "$START\n");
  EXPECT_EQ(plat::zroundLightsStop(), "$STOP\n");
  EXPECT_EQ(plat::zroundScoreboardReset(), "$RESET#");
  EXPECT_EQ(plat::zroundScoreboardTime(0, 9, 5), "$TIME;00:09:05#");
  EXPECT_EQ(plat::zroundScoreboardLap(1, 7, 23), "$LAP;01;07;023#");
  EXPECT_EQ(plat::zroundAck(), "%A&");
  EXPECT_EQ(plat::zroundClock(500), "%T1F4&");
  EXPECT_EQ(plat::zroundLap(3, 500, false), "%L031F4&");
  EXPECT_EQ(plat::zroundLap(300, 500, true), "%L12C,1F4&");
}

struct ReplyCase {
  std::string body;  // without the closing '$'
  DeviceEventKind kind;
  GarbageKind garbage;
  uint32_t id;
  uint32_t ms;
  uint8_t sector;
};

TEST(ControlUnitReplies, DecodeTable) {
  const ReplyCase cases[] = {
      // The published vector: controller 2, 226287 ms, sector 1.
      {"?2003037?>1=", DeviceEventKind::Passage, GarbageKind::None, 2, 226287, 1},
      // Built: controller 8 at the largest stamp, sector 2; controller 1 at 0.
      {plat::controlUnitTimerReply(8, 0xFFFFFFFFu, 2).substr(0, 12), DeviceEventKind::Passage,
       GarbageKind::None, 8, 0xFFFFFFFFu, 2},
      {plat::controlUnitTimerReply(1, 0, 1).substr(0, 12), DeviceEventKind::Passage,
       GarbageKind::None, 1, 0, 1},
      // One nibble changed: the checksum catches it.
      {"?2003037?>1<", DeviceEventKind::Garbage, GarbageKind::Checksum, 0, 0, 0},
      {"?3003037?>1=", DeviceEventKind::Garbage, GarbageKind::Checksum, 0, 0, 0},
      // Controller 0 or 9 does not exist.
      {"?0003037?>1;", DeviceEventKind::Garbage, GarbageKind::Malformed, 0, 0, 0},
      {"?9003037?>1" + std::string(1, static_cast<char>(0x30 | ((45 + 7) & 15))),
       DeviceEventKind::Garbage, GarbageKind::Malformed, 0, 0, 0},
      // Too short, too long, a character that is no nibble.
      {"?2003037?>=", DeviceEventKind::Garbage, GarbageKind::Malformed, 0, 0, 0},
      {"?2003037?>1==", DeviceEventKind::Garbage, GarbageKind::Malformed, 0, 0, 0},
      {"?2003037A>1=", DeviceEventKind::Garbage, GarbageKind::Malformed, 0, 0, 0},
      // Version reply, button echo, an empty reply.
      {"053372", DeviceEventKind::Ack, GarbageKind::None, 0, 0, 0},
      {"05337", DeviceEventKind::Ack, GarbageKind::None, 0, 0, 0},
      {"0533", DeviceEventKind::Garbage, GarbageKind::Malformed, 0, 0, 0},
      {"05337A", DeviceEventKind::Garbage, GarbageKind::Malformed, 0, 0, 0},
      {"T", DeviceEventKind::Echo, GarbageKind::None, 0, 0, 0},
      {"", DeviceEventKind::Garbage, GarbageKind::Malformed, 0, 0, 0},
  };
  for (const ReplyCase& c : cases) {
    DeviceEvent e = plat::decodeControlUnitReply(c.body);
    EXPECT_EQ(e.kind, c.kind) << c.body;
    EXPECT_EQ(e.garbage, c.garbage) << c.body;
    EXPECT_EQ(e.id, c.id) << c.body;
    EXPECT_EQ(e.ms, c.ms) << c.body;
    EXPECT_EQ(e.sector, c.sector) << c.body;
  }
}

TEST(ControlUnitReplies, StatusCarriesTheStartLight) {
  for (int light : {0, 1, 5, 7}) {
    std::string reply = plat::controlUnitStatusReply(light);
    ASSERT_EQ(reply.size(), 17u);
    DeviceEvent e = plat::decodeControlUnitReply(std::string_view(reply).substr(0, 16));
    EXPECT_EQ(e.kind, DeviceEventKind::Status) << reply;
    EXPECT_EQ(e.startLight, light) << reply;
  }
  std::string broken = plat::controlUnitStatusReply(3);
  broken[10] = '4';
  EXPECT_EQ(plat::decodeControlUnitReply(std::string_view(broken).substr(0, 16)).garbage,
            GarbageKind::Checksum);
}

TEST(ControlUnitReplies, StreamWithOverlongAndCheckedReplies) {
  std::string stream = "?2003037?>1=$" + std::string(40, '1') + "$?2003037?>1<$053372$";
  std::vector<DeviceEvent> events = feedAll(stream, true);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, DeviceEventKind::Passage);
  EXPECT_EQ(events[1].garbage, GarbageKind::Overlong);
  EXPECT_EQ(events[2].garbage, GarbageKind::Checksum);
  EXPECT_EQ(events[3].kind, DeviceEventKind::Ack);
}

TEST(ControlUnitRequests, EncodersAndTheDevicesReading) {
  EXPECT_EQ(plat::controlUnitPoll(), "\"?");
  EXPECT_EQ(plat::controlUnitVersionRequest(), "\"0");
  EXPECT_EQ(plat::controlUnitPress(2), "\"T22$");
  EXPECT_EQ(plat::controlUnitTimerReply(2, 226287, 1), "?2003037?>1=$");
  EXPECT_EQ(plat::controlUnitVersionReply("5337"), "053372$");

  plat::ControlUnitRequestDecoder d;
  std::string seen;
  for (unsigned char b : plat::controlUnitPoll() + plat::controlUnitPress(2) + "\"T23$" +
                             plat::controlUnitVersionRequest()) {
    plat::ControlUnitRequest r = plat::feedControlUnitRequest(d, b);
    if (r.command != 0) seen += std::string(1, r.command) + std::to_string(r.button) + " ";
  }
  EXPECT_EQ(seen, "?0 T2 00 ");  // the press with a wrong checksum is not taken
}

}  // namespace
