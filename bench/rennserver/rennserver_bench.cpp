// rennserver under load: clients that each hold /events and load /tv again on every lap, as
// the page script does, while laps are written to the run's journal. Shows that every client
// gets every lap in order, the delay from the journal write to each client, and the server's
// CPU and memory; then the timing run's own figures (timing_bench) alone and with the server
// and its clients attached, side by side.
//
//   rennserver_bench [clients, default 200] [laps, default 100] [timing seconds, default 5]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "racefiles/journal.h"
#include "racewriter.h"
#include "serverprocess.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

int connectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, const std::string& s) {
  return send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
}

// One whole GET of a page, read until the server closes; bytes read, -1 on failure.
long fetch(int port, const std::string& path) {
  int fd = connectTo(port);
  if (fd < 0) return -1;
  long total = 0;
  if (sendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n")) {
    char buf[16384];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) total += n;
  }
  close(fd);
  return total;
}

struct ClientResult {
  std::vector<int> laps;         // lap sequence numbers seen, in order
  std::vector<double> delaysMs;  // write -> arrival
  int pagesLoaded = 0, pageFailures = 0;
  bool connected = false;
};

struct Shared {
  std::vector<Clock::time_point> written;  // per lap sequence number
  std::mutex mutex;
  std::atomic<bool> done{false};
};

// Lap sequence number of a stream message: laps are written as position 1 only, lap k.
void client(int port, int totalLaps, Shared& shared, ClientResult& result) {
  int fd = connectTo(port);
  if (fd < 0 || !sendAll(fd, "GET /events HTTP/1.1\r\nHost: bench\r\n\r\n")) return;
  result.connected = true;
  timeval tv{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string buffer;
  char chunk[8192];
  while (static_cast<int>(result.laps.size()) < totalLaps && !shared.done) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) continue;
    buffer.append(chunk, static_cast<std::size_t>(n));
    bool sawLap = false;
    for (std::size_t at; (at = buffer.find("\"runde\":")) != std::string::npos;) {
      int lap = std::atoi(buffer.c_str() + at + 8);
      auto now = Clock::now();
      result.laps.push_back(lap);
      {
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (lap >= 1 && lap <= totalLaps)
          result.delaysMs.push_back(
              std::chrono::duration<double, std::milli>(now - shared.written[lap - 1]).count());
      }
      buffer.erase(0, at + 8);
      sawLap = true;
    }
    if (buffer.size() > 8) buffer.erase(0, buffer.size() - 8);
    if (sawLap) {
      if (fetch(port, "/tv") > 0)
        ++result.pagesLoaded;
      else
        ++result.pageFailures;
    }
  }
  close(fd);
}

struct ProcessFigures {
  double cpuSeconds = 0;
  long rssKb = 0, peakKb = 0;
  int threads = 0;
};

ProcessFigures figuresOf(pid_t pid) {
  ProcessFigures f;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") status >> f.rssKb;
    if (key == "VmHWM:") status >> f.peakKb;
    if (key == "Threads:") status >> f.threads;
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  f.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return f;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

std::string binDir() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
  return path.substr(0, path.find_last_of('/'));
}

// The timing loop's figures, as timing_bench prints them.
std::string timingFigures(int seconds) {
  std::string out;
  std::string command = binDir() + "/timing_bench " + std::to_string(seconds) + " 2>&1";
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) out += std::string("    ") + line;
    pclose(p);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int clients = argc > 1 ? std::atoi(argv[1]) : 200;
  int laps = argc > 2 ? std::atoi(argv[2]) : 100;
  int timingSeconds = argc > 3 ? std::atoi(argv[3]) : 5;
  char folderTemplate[] = "/tmp/rennserver-bench-XXXXXX";
  std::string root = mkdtemp(folderTemplate);
  std::string folder = root + "/work";
  mkdir(folder.c_str(), 0755);
  std::string protocol = folder + "/rennen.pro";
  racewriter::RacePlan plan;
  plan.mode = RaceMode::Free;
  for (int i = 1; i <= 12; ++i)
    plan.drivers.push_back({i, "Vorname", "Fahrer" + std::to_string(i)});
  if (!racewriter::writeRace(protocol, plan)) return 1;
  std::ofstream(folder + "/zuschauer.ein") << "Clients=1000\r\nJeAdresse=1000\r\n";

  rennservertest::ServerProcess server;
  if (!server.start(binDir() + "/rennserver", folder)) {
    std::fprintf(stderr, "server did not start: %s\n", server.output().c_str());
    return 1;
  }
  auto h = std::make_unique<JournalHeader>();
  h->protocolName = protocol;
  h->runNumber = 1;
  h->mode = RaceMode::Free;
  h->kind = kJournalFreeRun;
  h->runTitle = "Lastprobe";
  h->runMinutes = 10;
  h->driverCount = 12;
  for (int i = 0; i < 12; ++i) h->identityLines[i] = std::to_string(i + 1) + ",Fahrer,Vorname";
  JournalWriter writer;
  if (openJournal(writer, *h) != 0 || !journalStart(writer, "01.05.1994", 3600000)) return 1;

  Shared shared;
  shared.written.resize(laps);
  std::vector<ClientResult> results(clients);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back(client, server.port, laps, std::ref(shared), std::ref(results[c]));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // all streams open
  ProcessFigures before = figuresOf(server.pid);
  auto t0 = Clock::now();
  // Laps of driver 1 every 50 ms: a field of 12 cars lapping every 7 s gives one every 0.6 s.
  for (int lap = 1; lap <= laps; ++lap) {
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.written[lap - 1] = Clock::now();
    }
    journalLap(writer, 1, lap <= kMaxLapsPerRun ? lap : kMaxLapsPerRun, false, lap * 50,
               3600000 + lap * 50, lap * 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (lap == kMaxLapsPerRun) break;
  }
  int lapsWritten = std::min(laps, kMaxLapsPerRun);
  for (int i = 0; i < 100; ++i) {
    bool all = true;
    for (const ClientResult& r : results)
      all = all && static_cast<int>(r.laps.size()) >= lapsWritten;
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  double wall = secondsSince(t0);
  ProcessFigures after = figuresOf(server.pid);
  shared.done = true;
  for (std::thread& t : threads) t.join();

  int complete = 0, connected = 0;
  long pages = 0, pageFailures = 0;
  std::vector<double> delays;
  for (const ClientResult& r : results) {
    connected += r.connected;
    bool inOrder = static_cast<int>(r.laps.size()) == lapsWritten;
    for (std::size_t i = 0; inOrder && i < r.laps.size(); ++i)
      inOrder = r.laps[i] == static_cast<int>(i) + 1;
    complete += inOrder;
    pages += r.pagesLoaded;
    pageFailures += r.pageFailures;
    delays.insert(delays.end(), r.delaysMs.begin(), r.delaysMs.end());
  }
  std::printf(
      "rennserver: %d clients on /events, each loading /tv on every lap; %d laps in %.1f s\n",
      clients, lapsWritten, wall);
  std::printf("  streams open %d, every lap in order at %d of %d clients %s\n", connected, complete,
              clients, complete == clients ? "(goal met)" : "(GOAL MISSED)");
  std::printf("  journal write -> client: median %.1f ms, 99%% %.1f ms, max %.1f ms %s\n",
              percentile(delays, 0.5), percentile(delays, 0.99), percentile(delays, 1.0),
              percentile(delays, 1.0) < 100 ? "(goal < 100 ms met)" : "(goal < 100 ms MISSED)");
  std::printf("  /tv loaded %ld times (%.0f a second), %ld failed\n", pages,
              static_cast<double>(pages) / wall, pageFailures);
  std::printf("  server CPU %.1f %% of a core; memory %ld kB now, %ld kB peak, %d threads\n",
              100.0 * (after.cpuSeconds - before.cpuSeconds) / wall, after.rssKb, after.peakKb,
              after.threads);

  if (timingSeconds > 0) {
    std::printf("\ntiming run alone (timing_bench %d):\n%s", timingSeconds,
                timingFigures(timingSeconds).c_str());
    // 50 clients attached and laps of drivers 2..12 going out to them meanwhile, five a second.
    std::atomic<bool> stopLaps{false};
    std::thread lapper([&] {
      if (setpriority(PRIO_PROCESS, 0, 10) != 0) {}
      for (int lap = 1; lap <= kMaxLapsPerRun && !stopLaps; ++lap)
        for (int d = 2; d <= 12 && !stopLaps; ++d) {
          journalLap(writer, d, lap, false, lap * 700 + d, 3600000 + lap * 700 + d, lap * 700 + d);
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    std::vector<ClientResult> quiet(50);
    Shared idle;
    idle.written.assign(1000, Clock::now());
    std::vector<std::thread> attached;
    for (ClientResult& r : quiet)
      attached.emplace_back([&server, &idle, &r] {
        // These clients stand for phones elsewhere: they yield to the timing run as the
        // server does (on Linux the niceness is the calling thread's own).
        if (setpriority(PRIO_PROCESS, 0, 10) != 0) {}
        client(server.port, 1000, idle, r);
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::printf("timing run with the server and 50 clients attached:\n%s",
                timingFigures(timingSeconds).c_str());
    stopLaps = true;
    lapper.join();
    idle.done = true;
    for (std::thread& t : attached) t.join();
  }
  closeJournal(writer);
  server.stop();
  std::filesystem::remove_all(root);
  return complete == clients ? 0 : 1;
}
