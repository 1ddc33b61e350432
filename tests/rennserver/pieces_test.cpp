// The server's pieces in the test process: the request-target parse, the settings file, the
// stream ring, and which protocol of the folder is the current race.
#include <gtest/gtest.h>
#include <utime.h>

#include <string>

#include "racefiles/audiencesettings.h"
#include "rennserver/hub.h"
#include "rennserver/pages.h"
#include "rennserver/query.h"
#include "rennserver/watcher.h"
#include "tests/support/zvtest.h"

using namespace rennserver;
using namespace zvtest;

TEST(RequestTarget, ParsesPathAndParametersWithinBounds) {
  struct Case {
    std::string raw;
    TargetStatus status;
    std::string path, params;  // params as "name=value;..."
  } cases[] = {
      {"/", TargetStatus::Ok, "/", ""},
      {"/tv?zeilen=10", TargetStatus::Ok, "/tv", "zeilen=10;"},
      {"/?lauf=3&&x&y=a+b%21", TargetStatus::Ok, "/", "lauf=3;x=;y=a b!;"},
      {"/a%2Fb?q=%3d#frag?z=1", TargetStatus::Ok, "/a/b", "q==;"},
      {"/a+b", TargetStatus::Ok, "/a+b", ""},
      {"/%2e%2e/x", TargetStatus::Ok, "/../x", ""},
      {"", TargetStatus::NotOrigin, "", ""},
      {"*", TargetStatus::NotOrigin, "", ""},
      {"http://host/x", TargetStatus::NotOrigin, "", ""},
      {"/%", TargetStatus::BadEscape, "", ""},
      {"/%4", TargetStatus::BadEscape, "", ""},
      {"/%g0", TargetStatus::BadEscape, "", ""},
      {"/x%00", TargetStatus::BadEscape, "", ""},
      {std::string("/x\0y", 4), TargetStatus::BadCharacter, "", ""},
      {"/a b", TargetStatus::BadCharacter, "", ""},
      {"/?a=\x7f", TargetStatus::BadCharacter, "", ""},
      {"/?a=%", TargetStatus::BadEscape, "", ""},
      {"/?a=1&b&c&d&e&f&g&h", TargetStatus::Ok, "/", "a=1;b=;c=;d=;e=;f=;g=;h=;"},
      {"/?a=1&b&c&d&e&f&g&h&i", TargetStatus::TooManyParams, "", ""},
      {"/?v=" + std::string(65, 'x'), TargetStatus::TooManyParams, "", ""},
      {"/?v=" + std::string(64, 'x'), TargetStatus::Ok, "/", "v=" + std::string(64, 'x') + ";"},
      {"/" + std::string(kMaxTargetLength, 'x'), TargetStatus::TooLong, "", ""},
  };
  for (const Case& c : cases) {
    RequestTarget t = parseRequestTarget(c.raw);
    SCOPED_TRACE(c.raw.substr(0, 40));
    EXPECT_EQ(static_cast<int>(t.status), static_cast<int>(c.status));
    if (t.status != TargetStatus::Ok) continue;
    EXPECT_EQ(t.path, c.path);
    std::string params;
    for (std::size_t i = 0; i < t.paramCount; ++i)
      params += t.params[i].name + "=" + t.params[i].value + ";";
    EXPECT_EQ(params, c.params);
  }
  RequestTarget t = parseRequestTarget("/?lauf=12&zeilen=0&n=abc&big=9999999999");
  EXPECT_EQ(paramNumber(t, "lauf", 1, 99, 0), 12);
  EXPECT_EQ(paramNumber(t, "zeilen", 1, 99, 7), 7);
  EXPECT_EQ(paramNumber(t, "n", 1, 99, 7), 7);
  EXPECT_EQ(paramNumber(t, "big", 1, 99, 7), 7);
  EXPECT_EQ(paramNumber(t, "fehlt", 1, 99, 7), 7);
}

TEST(AudienceSettings, ReadsTheFileAndNamesTheLineItCannotRead) {
  TempDir dir;
  std::string path = dir.file(kAudienceSettingsName);
  AudienceSettings s;
  Text message;
  EXPECT_TRUE(readAudienceSettings(path, s, message)) << "absent: defaults";
  EXPECT_EQ(s.port, 8000);
  EXPECT_FALSE(s.wholeNetwork);
  writeFile(path, crlfLines({"; Rennserver", "Port = 8080", "Netzwerk=J", "Clients=10",
                             "JeAdresse=5", "Protokoll=sommer.pro", "NebenMenue=J", "Ansagen=J"}));
  EXPECT_TRUE(readAudienceSettings(path, s, message)) << message;
  EXPECT_EQ(s.port, 8080);
  EXPECT_TRUE(s.wholeNetwork && s.besideMenu && s.announce);
  EXPECT_EQ(s.maxClients, 10);
  EXPECT_EQ(s.maxPerAddress, 5);
  EXPECT_EQ(s.protocol, "sommer.pro");
  for (const char* bad : {"Port=0", "Port=70000", "Port=80x", "Netzwerk=ja", "Prot=1", "Port"}) {
    AudienceSettings t;
    writeFile(path, crlfLines({"Clients=3", bad}));
    EXPECT_FALSE(readAudienceSettings(path, t, message)) << bad;
    EXPECT_NE(message.find("Zeile 2"), std::string::npos) << message;
  }
}

// A stream that falls more than the ring behind is told to load anew, and reads on from the
// newest message; one that keeps up gets every message once.
TEST(EventHub, SlowStreamIsToldToLoadAnew) {
  Hub hub;
  StreamCursor keeping = openCursor(hub, 0), slow = openCursor(hub, 0);
  char buf[kMaxStreamChunk];
  std::string got;
  auto drain = [&](StreamCursor& c) {
    std::string out;
    for (;;) {
      long n = readStream(hub, c, buf, 100, 0);
      if (n <= 0 || std::string(buf, n) == ":\n\n") break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  };
  drain(keeping);
  drain(slow);
  for (unsigned long i = 0; i < kRingMessages + 5; ++i) {
    publish(hub, nullptr, {"m" + std::to_string(i) + "\n"});
    if (i % 100 == 0) got += drain(keeping);
  }
  got += drain(keeping);
  std::string all;
  for (unsigned long i = 0; i < kRingMessages + 5; ++i) all += "m" + std::to_string(i) + "\n";
  EXPECT_EQ(got, all);
  std::string late = drain(slow);
  EXPECT_EQ(late, changeMessage(kRingMessages + 5));
  publish(hub, nullptr, {"next\n"});
  EXPECT_EQ(drain(slow), "next\n");
  // A client that comes back with the id it saw last gets what it missed.
  StreamCursor back = openCursor(hub, kRingMessages + 4);
  EXPECT_EQ(drain(back), "retry: 2000\n\nm" + std::to_string(kRingMessages + 4) + "\nnext\n");
  stopHub(hub);
  EXPECT_EQ(readStream(hub, back, buf, 100, 1000), -1);
}

TEST(CurrentRace, BuffDatNamingAProtocolElseTheNewestProtocol) {
  TempDir dir;
  EXPECT_EQ(currentProtocolOf(dir.work()), "");
  writeFile(dir.file("alt.pro"), "x");
  writeFile(dir.file("neu.PRO"), "x");
  utimbuf old{1000, 1000};
  utime(dir.file("alt.pro").c_str(), &old);
  EXPECT_EQ(currentProtocolOf(dir.work()), dir.file("neu.PRO"));
  writeFile(dir.file("buff.dat"), crlfLines({"alt.pro"}));
  EXPECT_EQ(currentProtocolOf(dir.work()), dir.file("alt.pro"));
  // After a recorded run buff.dat holds a copy of the protocol, not a name.
  writeFile(dir.file("buff.dat"), crlfLines({"PROTOKOLL2_94", "2"}));
  EXPECT_EQ(currentProtocolOf(dir.work()), dir.file("neu.PRO"));
}
