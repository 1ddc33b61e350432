// rennserver started on a race folder and asked with a real client (curl): every path it has,
// the attempts to reach anything else, the JSON against what the protocol reader gives, the
// event stream against laps written to the run's journal, and headless chromium on /tv.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "racefiles/journal.h"
#include "racefiles/results.h"
#include "racewriter.h"
#include "serverprocess.h"
#include "tests/support/zvtest.h"

using namespace zvtest;
using rennservertest::ServerProcess;

namespace {

std::string shell(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

struct Reply {
  int status = 0;
  std::string headers, body;
};

// One request with curl; extra are further curl arguments (already quoted).
Reply request(int port, const std::string& target, const std::string& extra = "") {
  std::string raw = shell("curl -s -i --max-time 5 --path-as-is " + extra +
                          " 'http://127.0.0.1:" + std::to_string(port) + target + "' 2>/dev/null");
  Reply r;
  std::size_t split = raw.find("\r\n\r\n");
  r.headers = raw.substr(0, split);
  if (split != std::string::npos) r.body = raw.substr(split + 4);
  if (raw.rfind("HTTP/1.1 ", 0) == 0) r.status = std::stoi(raw.substr(9, 3));
  return r;
}

// Drivers 1..4 (the first with umlauts), G = 2, H = 1: heats A and B, finals B and A.
racewriter::RacePlan smallRace(int runs) {
  racewriter::RacePlan plan;
  plan.eventTitle = "Pokal der Gr\x81nen";  // CP437 ü
  plan.groupSizes = {2, 2};
  plan.heats = 1;
  plan.drivers = {{1, "J\x81rgen", "Wei\xe1haupt"},
                  {2, "Hans", "Meier"},
                  {3, "Eva", "Ott"},
                  {4, "Lena", "Bauer"}};
  std::vector<racewriter::Run> all = {
      {{0, {905, 1850, -2790}, 0}, {1, {1000, 2100}, 0}},
      {{2, {950, 1900}, 1}, {3, {990, 1990, 3000}, 0}},
      {{3, {800, 1700}, 0}, {1, {820, 1650, 2500}, 0}},
      {{0, {700, 1500, 2300}, 0}, {2, {750, 1480, 2200}, 0}},
  };
  plan.runs.assign(all.begin(), all.begin() + runs);
  return plan;
}

struct Served {
  TempDir dir;
  ServerProcess server;
  std::string protocol;
  explicit Served(int runs, std::vector<std::string> env = {}) {
    protocol = dir.file("rennen.pro");
    EXPECT_TRUE(racewriter::writeRace(protocol, smallRace(runs)));
    EXPECT_TRUE(server.start(programPath("rennserver"), dir.work(), env)) << server.output();
  }
};

// The journal of run 'run' of the served race: header, start at 10:00:00.00.
struct Journal {
  JournalWriter writer;
  explicit Journal(const std::string& protocol, int run, std::vector<std::string> identities) {
    auto h = std::make_unique<JournalHeader>();
    h->protocolName = protocol;
    h->runNumber = static_cast<uint8_t>(run);
    h->mode = RaceMode::Group;
    h->kind = kJournalHeat;
    h->runTitle = " 2 Vorlauf, Gruppe B";
    h->runMinutes = 10;
    h->driverCount = static_cast<uint8_t>(identities.size());
    for (std::size_t i = 0; i < identities.size(); ++i) h->identityLines[i] = identities[i];
    EXPECT_EQ(openJournal(writer, *h), 0);
    EXPECT_TRUE(journalStart(writer, "01.05.1994", 3600000));
  }
  void lap(int position, int lap, LapEntry entry) {
    EXPECT_TRUE(journalLap(writer, position, lap, false, entry, 3600000 + entry, entry));
  }
  ~Journal() { closeJournal(writer); }
};

bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 300; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

}  // namespace

TEST(Rennserver, ServesItsOwnPathsAndNothingElse) {
  Served s(2);
  int port = s.server.port;
  struct Case {
    std::string target, extra;
    int status;
    std::string type, contains;
  } cases[] = {
      {"/", "", 200, "text/html; charset=utf-8", "Pokal der Grünen"},
      {"/?lauf=1", "", 200, "text/html", "Weißhaupt Jürgen"},
      {"/tv", "", 200, "text/html", "1 Vorlauf, Gruppe B"},
      {"/tv?zeilen=1", "", 200, "text/html", "<td class=\"name\">Bauer Lena</td>"},
      {"/api/run", "", 200, "application/json", "{\"lauf\":null}"},
      {"/api/results", "", 200, "application/json", "\"letzterLauf\":2"},
      {"/live.js", "", 200, "text/javascript", "EventSource"},
      {"/events", "-I", 200, "text/event-stream", ""},
      {"/tv", "-I", 200, "text/html", ""},
      // Nothing of the folder, however the path is spelt.
      {"/rennen.pro", "", 404, "text/html", ""},
      {"/../rennen.pro", "", 404, "", ""},
      {"/%2e%2e/rennen.pro", "", 404, "", ""},
      {"/%2E%2E%2Frennen.pro", "", 404, "", ""},
      {"/..%2f..%2fetc%2fpasswd", "", 404, "", ""},
      {"//etc/passwd", "", 404, "", ""},
      {"/tv/", "", 404, "", ""},
      {"/tv%00", "", 400, "", ""},
      {"/tv%zz", "", 400, "", ""},
      {"/", "--request-target 'http://127.0.0.1/rennen.pro'", 400, "", ""},
      {"/", "--request-target '/etc/passwd'", 404, "", ""},
      {"/", "--request-target '*' -X OPTIONS", 405, "", ""},
      {"/", "-X POST -d x=1", 405, "", ""},
      {"/api/results", "-X PUT -d x", 405, "", ""},
      {"/", "-X DELETE", 405, "", ""},
      {"/?" + std::string(20000, 'a'), "", 414, "", ""},
      {"/?a=1&b=2&c=3&d=4&e=5&f=6&g=7&h=8&i=9", "", 400, "", ""},
  };
  for (const Case& c : cases) {
    Reply r = request(port, c.target, c.extra);
    SCOPED_TRACE(c.target.substr(0, 60) + " " + c.extra);
    EXPECT_EQ(r.status, c.status) << r.headers;
    if (!c.type.empty()) {
      EXPECT_NE(r.headers.find("Content-Type: " + c.type), std::string::npos);
    }
    if (!c.contains.empty()) {
      EXPECT_NE(r.body.find(c.contains), std::string::npos) << r.body;
    }
    for (const char* secret : {"PROTOKOLL2_94", "ENDE DER EINSTELLUNGEN", "root:"})
      EXPECT_EQ(r.body.find(secret), std::string::npos) << secret;
  }
  // Many headers: refused as a whole, and the server goes on.
  std::string headers;
  for (int i = 0; i < 300; ++i)
    headers += " -H 'X-Fuellung-" + std::to_string(i) + ": " + std::string(80, 'x') + "'";
  Reply many = request(port, "/", headers);
  EXPECT_TRUE(many.status == 431 || many.status == 413 || many.status == 400) << many.status;
  EXPECT_EQ(request(port, "/tv").status, 200);
  EXPECT_NE(request(port, "/").headers.find("Content-Security-Policy: default-src 'none'"),
            std::string::npos);
  EXPECT_EQ(s.server.stop(), 0);
}

// The JSON of every run and of the final result, flattened by python, against the sheets the
// protocol reader gives.
TEST(Rennserver, ResultsJsonIsWhatTheProtocolHolds) {
  if (shell("command -v python3").empty()) GTEST_SKIP() << "no python3";
  Served s(4);
  writeFile(s.dir.root() + "/results.json", request(s.server.port, "/api/results").body);
  std::string flat = shell(
      "python3 -c 'import json,sys\n"
      "d=json.load(open(sys.argv[1]))\n"
      "for r in d[\"laeufe\"]:\n"
      "  for f in r[\"fahrer\"]:\n"
      "    print(r[\"nummer\"],f[\"platz\"],f[\"startnummer\"],f[\"name\"],f[\"runden\"],"
      "f[\"strafrunden\"],f[\"wertung\"],f[\"endzeit\"],*f[\"eintraege\"],"
      "*[1 if c else 0 for c in f[\"lichtschranke\"]])\n"
      "for f in d[\"endergebnis\"]:\n"
      "  print(\"E\",f[\"platz\"],f[\"startnummer\"],f[\"name\"],f[\"wertung\"],f[\"endzeit\"])\n"
      "print(d[\"rennen\"][\"titel\"],d[\"rennen\"][\"letzterLauf\"])' " +
      s.dir.root() + "/results.json");
  std::string expected;
  auto sheet = std::make_unique<ResultSheet>();
  auto name = [](const ResultRow& row) {
    std::string n = row.displayName.substr(1);
    return plat::cp437ToUtf8(n);
  };
  for (int run = 1; run <= 4; ++run) {
    ASSERT_EQ(loadRun(s.protocol, run, *sheet).status, ResultStatus::Ok);
    for (int i = 0; i < sheet->rowCount; ++i) {
      const ResultRow& row = sheet->rows[i];
      expected += std::to_string(run) + " " + std::to_string(i + 1) + " " +
                  std::to_string(row.startNumber) + " " + name(row) + " " +
                  std::to_string(row.laps) + " " + std::to_string(row.penaltyLaps) + " " +
                  std::to_string(netLaps(row)) + " " + std::to_string(row.endTime);
      for (int l = 0; l < row.laps; ++l) expected += " " + std::to_string(row.lapEntries[l]);
      for (int l = 0; l < row.laps; ++l) expected += row.confirmed[l] ? " 1" : " 0";
      expected += "\n";
    }
  }
  ASSERT_EQ(loadFinalResult(s.protocol, *sheet).status, ResultStatus::Ok);
  for (int i = 0; i < sheet->rowCount; ++i) {
    const ResultRow& row = sheet->rows[i];
    expected += "E " + std::to_string(i + 1) + " " + std::to_string(row.startNumber) + " " +
                name(row) + " " + std::to_string(netLaps(row)) + " " + std::to_string(row.endTime) +
                "\n";
  }
  expected += "Pokal der Grünen 4\n";
  EXPECT_EQ(flat, expected);
  // One run asked for: only that one.
  Reply one = request(s.server.port, "/api/results?lauf=3");
  EXPECT_NE(one.body.find("\"nummer\":3"), std::string::npos);
  EXPECT_EQ(one.body.find("\"nummer\":2"), std::string::npos);
  // The live page shows the final result once the finals are run.
  EXPECT_NE(request(s.server.port, "/").body.find("Endergebnis"), std::string::npos);
}

// Laps written to the journal of the run in progress reach a client of /events in order, and
// /api/run and /tv follow; recording the run ends it on the stream.
TEST(Rennserver, EventStreamCarriesTheRunFromItsJournal) {
  Served s(1);
  int port = s.server.port;
  std::string streamFile = s.dir.root() + "/stream.txt";
  std::string curl = "curl -s -N --max-time 20 http://127.0.0.1:" + std::to_string(port) +
                     "/events > " + streamFile + " 2>/dev/null & echo $!";
  std::string curlPid = shell(curl);
  ASSERT_TRUE(eventually([&] { return readFile(streamFile).find("retry:") != std::string::npos; }));

  auto journal = std::make_unique<Journal>(s.protocol, 2,
                                           std::vector<std::string>{"3,Ott,Eva", "4,Bauer,Lena"});
  struct Lap {
    int position, lap;
    LapEntry entry;
  } laps[] = {{1, 1, 950}, {2, 1, 990}, {2, 2, 1800}, {1, 2, -1900}, {2, 3, 2650}};
  for (const Lap& l : laps) {
    journal->lap(l.position, l.lap, l.entry);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(journalExpiry(journal->writer, 60000));
  ASSERT_TRUE(eventually([&] {
    return readFile(streamFile).find("event: ablauf") != std::string::npos;
  })) << readFile(streamFile);
  std::string stream = readFile(streamFile);
  std::regex lapPattern(
      "event: runde\ndata: \\{\"fahrzeit\":(\\d+),\"startnummer\":(\\d+),"
      "\"name\":\"([^\"]*)\",\"runde\":(\\d+),\"rundenzeit\":(\\d+)\\}");
  std::vector<std::string> seen;
  for (std::sregex_iterator m(stream.begin(), stream.end(), lapPattern), end; m != end; ++m)
    seen.push_back((*m)[2].str() + "/" + (*m)[4].str() + "@" + (*m)[1].str() + "+" + (*m)[5].str());
  EXPECT_EQ(seen, (std::vector<std::string>{"3/1@950+950", "4/1@990+990", "4/2@1800+810",
                                            "3/2@1900+950", "4/3@2650+850"}))
      << stream;
  EXPECT_LT(stream.find("event: start"), stream.find("event: runde"));

  std::string run = request(port, "/api/run").body;
  EXPECT_NE(run.find("\"nummer\":2"), std::string::npos) << run;
  EXPECT_NE(run.find("\"startnummer\":4,\"name\":\"Bauer Lena\",\"runden\":3,\"strafrunden\":0,"
                     "\"eintraege\":[990,1800,2650],\"rundenzeiten\":[990,810,850]"),
            std::string::npos)
      << run;
  EXPECT_NE(run.find("\"abgelaufen\":true"), std::string::npos);
  EXPECT_NE(run.find("\"schnellste\":{\"startnummer\":4,\"runde\":2,\"zeit\":810}"),
            std::string::npos);
  // The board: Bauer leads by a lap; Ott a lap down, and 1,00 behind at his own second lap.
  std::string tv = request(port, "/tv").body;
  EXPECT_NE(
      tv.find("<td>1</td><td class=\"opt\">4</td><td class=\"name\">Bauer Lena</td><td>3</td>"),
      std::string::npos)
      << tv;
  EXPECT_NE(tv.find("<td class=\"name\">Ott Eva</td><td>2</td><td>+1 Rd.</td><td>+1,00</td>"),
            std::string::npos)
      << tv;
  EXPECT_NE(tv.find("<td class=\"fastest\">8,10</td>"), std::string::npos);
  EXPECT_NE(tv.find("Zeit abgelaufen"), std::string::npos);

  // The run recorded, the journal removed: the stream says so, the board shows run 2 done.
  journal.reset();
  ASSERT_TRUE(racewriter::writeRace(s.protocol, smallRace(2)));
  ASSERT_EQ(removeJournal(journalPathOf(s.protocol)), 0);
  ASSERT_TRUE(
      eventually([&] { return readFile(streamFile).find("event: neu") != std::string::npos; }));
  EXPECT_EQ(request(port, "/api/run").body, "{\"lauf\":null}\n");
  EXPECT_NE(request(port, "/api/results").body.find("\"letzterLauf\":2"), std::string::npos);
  shell("kill " + curlPid);
}

// A real headless zeitnahm run in the served folder: its journal carries the start and
// each counted lap to a client of /events, in the order they were counted. The key script
// ends in the middle of the run, so the journal stays as a crash would leave it.
TEST(Rennserver, EventStreamCarriesTheLapsOfARealTimingRun) {
  Served s(1);
  writeFile(s.dir.file("tast.kbd"), readFile(zvtest::sourcePath("data/demo/tast.kbd")));
  std::string streamFile = s.dir.root() + "/stream.txt";
  std::string curlPid =
      shell("curl -s -N --max-time 30 http://127.0.0.1:" + std::to_string(s.server.port) +
            "/events > " + streamFile + " 2>/dev/null & echo $!");
  ASSERT_TRUE(eventually([&] { return readFile(streamFile).find("retry:") != std::string::npos; }));
  zvtest::RunResult r = zvtest::runProgram(
      "zeitnahm", s.dir,
      {{},
       {"\"J\"", "Enter", "Enter", "@10:01:00.00 \"3\"", "@10:01:01.50 \"4\"", "@10:01:10.00 \"4\"",
        "@10:01:12.25 \"3\"", "@10:01:20.00 \"4\""},
       {{"ZV_CLOCK", "01.05.1994 10:00:00.00"}, {"ZV_PORT", "sim"}, {"ZV_LIVEPAGE", "0"}}});
  EXPECT_EQ(r.exitCode, 124) << r.err;  // the keys ran out in the middle of the run
  ASSERT_TRUE(zvtest::fileExists(journalPathOf(s.protocol))) << "no journal left behind";
  std::regex lapPattern(
      "event: runde\ndata: \\{\"fahrzeit\":(\\d+),\"startnummer\":(\\d+),"
      "\"name\":\"[^\"]*\",\"runde\":(\\d+),");
  std::vector<std::string> seen;
  ASSERT_TRUE(eventually([&] {
    std::string stream = readFile(streamFile);
    seen.clear();
    for (std::sregex_iterator m(stream.begin(), stream.end(), lapPattern), end; m != end; ++m)
      seen.push_back((*m)[2].str() + "/" + (*m)[3].str());
    return seen.size() >= 5;
  })) << readFile(streamFile);
  EXPECT_EQ(seen, (std::vector<std::string>{"3/1", "4/1", "4/2", "3/2", "4/3"}));
  std::string stream = readFile(streamFile);
  EXPECT_LT(stream.find("event: start"), stream.find("event: runde"));
  shell("kill " + curlPid);
}

namespace {

std::string chromium() {
  for (const char* name : {"chromium", "chromium-browser", "google-chrome"})
    if (!shell(std::string("command -v ") + name).empty()) return name;
  return "";
}

std::string browser(const TempDir& dir) {
  std::string command = chromium() +
                        " --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir=" +
                        dir.root() + "/browser-profile";
  if (geteuid() == 0) command += " --no-sandbox";
  return command;
}

}  // namespace

// The board as chromium builds it during a run (its script loads the body again on each
// event), at the width of a TV and of a phone; the screenshots stay in the build tree.
TEST(Rennserver, BoardInHeadlessChromium) {
  if (chromium().empty()) GTEST_SKIP() << "no chromium installed";
  Served s(1, {"ZV_CLOCK=01.05.1994 10:01:00.00"});
  Journal journal(s.protocol, 2, {"3,Ott,Eva", "4,Bauer,Lena"});
  journal.lap(1, 1, 950);
  journal.lap(2, 1, 990);
  journal.lap(2, 2, 1800);
  std::string url = "http://127.0.0.1:" + std::to_string(s.server.port) + "/tv";
  ASSERT_TRUE(eventually([&] {
    return request(s.server.port, "/api/run").body.find("\"runden\":2") != std::string::npos;
  }));
  std::string dom = shell(browser(s.dir) + " --dump-dom '" + url + "' 2>/dev/null");
  EXPECT_NE(dom.find("2 Vorlauf, Gruppe B"), std::string::npos) << dom;
  std::regex row(
      "<tr><td>(\\d)</td><td class=\"opt\">(\\d)</td><td "
      "class=\"name\">([^<]*)</td><td>(\\d)</td>");
  std::vector<std::string> rows;
  for (std::sregex_iterator m(dom.begin(), dom.end(), row), end; m != end; ++m)
    rows.push_back((*m)[1].str() + " " + (*m)[3].str() + " " + (*m)[4].str());
  EXPECT_EQ(rows, (std::vector<std::string>{"1 Bauer Lena 2", "2 Ott Eva 1"})) << dom;
  EXPECT_NE(dom.find("Noch zu fahren: <span id=\"rest\" data-rest=\"54000\">09:00</span>"),
            std::string::npos);
  std::filesystem::create_directories(ZV_ARTEFACT_DIR);
  struct Shot {
    const char* name;
    const char* size;
    std::string url;
  } shots[] = {{"tv", "1280,720", url},
               {"tv-phone", "390,844", url},
               {"live-phone", "390,844", url.substr(0, url.size() - 2)}};
  for (const Shot& shot : shots) {
    std::string png = std::string(ZV_ARTEFACT_DIR) + "/" + shot.name + ".png";
    std::filesystem::remove(png);
    shell(browser(s.dir) + " --window-size=" + shot.size + " --screenshot='" + png + "' '" +
          shot.url + "' >/dev/null 2>&1");
    EXPECT_TRUE(fileExists(png)) << png;
  }
}

// Beside the menu the server runs only when zuschauer.ein says so; a settings line it cannot
// read, a malformed ZV_HTTP_PORT and a port that is taken end it with a message.
TEST(Rennserver, StartsOnlyAsTheSettingsSay) {
  Served s(1);
  RunOptions quick;
  quick.args = {"--neben-menue"};
  quick.timeoutSeconds = 10;
  EXPECT_EQ(runProgram("rennserver", s.dir, quick).exitCode, 0) << "NebenMenue unset";

  ServerProcess beside;
  writeFile(s.dir.file("zuschauer.ein"), crlfLines({"NebenMenue=J"}));
  EXPECT_TRUE(beside.start(programPath("rennserver"), s.dir.work(), {}, {"--neben-menue"}));
  EXPECT_EQ(request(beside.port, "/api/results").status, 200);
  EXPECT_EQ(beside.stop(), 0);

  RunOptions taken;
  taken.env = {{"ZV_HTTP_PORT", std::to_string(s.server.port)}};
  RunResult r = runProgram("rennserver", s.dir, taken);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE((r.out + r.err).find("Port " + std::to_string(s.server.port) + " nicht verfügbar"),
            std::string::npos)
      << r.out << r.err;
  taken.env = {{"ZV_HTTP_PORT", "80x"}};
  EXPECT_EQ(runProgram("rennserver", s.dir, taken).exitCode, 125);
  writeFile(s.dir.file("zuschauer.ein"), crlfLines({"Port=8000", "Netzwerk=vielleicht"}));
  r = runProgram("rennserver", s.dir, RunOptions{});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("zuschauer.ein Zeile 2"), std::string::npos) << r.err;
}

// At most the set number of connections; one more is turned away and the server goes on.
TEST(Rennserver, ConnectionsBeyondTheLimitAreTurnedAway) {
  TempDir dir;
  ASSERT_TRUE(racewriter::writeRace(dir.file("rennen.pro"), smallRace(1)));
  writeFile(dir.file("zuschauer.ein"), crlfLines({"Clients=2"}));
  ServerProcess server;
  ASSERT_TRUE(server.start(programPath("rennserver"), dir.work())) << server.output();
  std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/events";
  std::string pids;
  for (int i = 0; i < 2; ++i) {
    pids += " " + shell("curl -s -N --max-time 20 " + url + " > " + dir.root() + "/s" +
                        std::to_string(i) + " 2>/dev/null & echo $!");
    pids.pop_back();  // the line end
  }
  ASSERT_TRUE(eventually([&] {
    return readFile(dir.root() + "/s0").find("retry:") != std::string::npos &&
           readFile(dir.root() + "/s1").find("retry:") != std::string::npos;
  }));
  EXPECT_EQ(request(server.port, "/tv").status, 0) << "a third connection";
  shell("kill" + pids);
  EXPECT_TRUE(eventually([&] { return request(server.port, "/tv").status == 200; }));
}

// A journal beside the protocol that names another protocol is not this race's run.
TEST(Rennserver, JournalOfAnotherProtocolIsNotShown) {
  Served s(1);
  std::string other = s.dir.file("anders.pro");
  {
    auto h = std::make_unique<JournalHeader>();
    h->protocolName = other;
    h->runNumber = 2;
    h->mode = RaceMode::Group;
    h->driverCount = 1;
    h->identityLines[0] = "3,Ott,Eva";
    JournalWriter w;
    ASSERT_EQ(openJournal(w, *h), 0);
    closeJournal(w);
    std::filesystem::rename(journalPathOf(other), journalPathOf(s.protocol));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(request(s.server.port, "/api/run").body, "{\"lauf\":null}\n");
}

// The page script in a running chromium: a lap written to the journal shows on the open
// board without a reload of the page (the stream's event loads the body again).
TEST(Rennserver, OpenBoardFollowsTheStream) {
  if (chromium().empty() || shell("command -v python3").empty())
    GTEST_SKIP() << "no chromium or python3";
  Served s(1, {"ZV_CLOCK=01.05.1994 10:01:00.00"});
  Journal journal(s.protocol, 2, {"3,Ott,Eva", "4,Bauer,Lena"});
  journal.lap(2, 1, 990);
  ASSERT_TRUE(eventually([&] {
    return request(s.server.port, "/api/run").body.find("\"runden\":1") != std::string::npos;
  }));
  std::string profile = s.dir.root() + "/browser-profile";
  std::string url = "http://127.0.0.1:" + std::to_string(s.server.port) + "/tv";
  std::string pid = shell("setsid " + browser(s.dir) + " --remote-debugging-port=0 '" + url +
                          "' >/dev/null 2>&1 & echo $!");
  pid.pop_back();
  std::string script = sourcePath("tests/rennserver/cdp_eval.py");
  auto rows = [&] {
    return shell("python3 " + script + " " + profile +
                 " \"[...document.querySelectorAll('tr')].map(r => r.innerText.replace(/\\s+/g, "
                 "' ').trim()).join('|')\" 2>/dev/null");
  };
  bool shown = eventually([&] { return rows().find("Bauer Lena 1") != std::string::npos; });
  EXPECT_TRUE(shown) << rows();
  if (shown) {
    std::string marker =
        shell("python3 " + script + " " + profile + " \"window.zvMarker = 'noch da'\" 2>/dev/null");
    journal.lap(2, 2, 1800);
    journal.lap(1, 1, 950);
    EXPECT_TRUE(eventually([&] {
      std::string now = rows();
      return now.find("1 4 Bauer Lena 2") != std::string::npos &&
             now.find("2 3 Ott Eva 1 +1 Rd.") != std::string::npos;
    })) << rows();
    // The same page, not a new load: what the test left in it is still there.
    EXPECT_EQ(shell("python3 " + script + " " + profile + " window.zvMarker 2>/dev/null"),
              "noch da\n");
  }
  shell("kill -- -" + pid + " 2>/dev/null");
}
