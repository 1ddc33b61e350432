// A lap counter or control unit on a pseudo-terminal (or a TCP port), for tests and the demo:
// it answers the suite's greeting and requests, sends passages of the cars at set lap times,
// by script or on a key, and logs every frame it receives (lamps, scoreboard, requests).
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "platform/serial/frames.h"

namespace {

const char* const kUsage =
    "usage: bahnsim zround|cu [--link PATH] [--tcp PORT] [--laps ID=SECONDS,...]\n"
    "               [--script FILE] [--clock MS] [--silent]\n"
    "  Opens a pseudo-terminal (or listens on 127.0.0.1:PORT, zround only) and prints its\n"
    "  name as ZV_LAPSOURCE wants it; --link keeps a symbolic link to it that survives an\n"
    "  unplug. --laps sends passages of each car at its lap time from the race start.\n"
    "  Keys: Space or 1..8 a passage of car 1 or car n, u unplug for a second, q quit.\n"
    "  Script lines: wait MS | waitfor TEXT | at MS | lap ID [MS] | clock MS | raw TEXT |\n"
    "                unplug MS | restart MS | silent on|off | end\n";

struct AutoCar {
  uint32_t id = 0;
  int64_t lapMs = 0;
  int64_t nextMs = 0;
};

struct Sim {
  bool controlUnit = false;
  std::string link;
  bool tcp = false;
  int tcpPort = 0;
  int listenFd = -1;
  int fd = -1;       // pty master or the connected client
  int slaveFd = -1;  // held open so the master never sees a hang-up between clients
  std::string ptyName;
  bool silent = false;
  int64_t clockBase = 0;  // monotonic ms at device time 0
  std::vector<AutoCar> cars;
  bool raceRunning = false;
  std::string rxFrame;
  plat::ControlUnitRequestDecoder requests;
  std::deque<std::string> queuedReplies;  // control unit: timer replies waiting for a poll
  int startLight = 0;
  std::vector<std::string> received;  // every frame received, for waitfor
  std::size_t waitedUpTo = 0;
};

volatile std::sig_atomic_t g_stop = 0;

int64_t monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

uint32_t deviceMs(const Sim& s) { return static_cast<uint32_t>(monotonicMs() - s.clockBase); }

std::string escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    }
  }
  return out;
}

std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char n = text[i + 1];
      if (n == 'n') {
        out += '\n';
        ++i;
        continue;
      }
      if (n == 'r') {
        out += '\r';
        ++i;
        continue;
      }
      if (n == 'x' && i + 3 < text.size()) {
        out += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void send(Sim& s, const std::string& bytes) {
  if (s.fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(s.fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{s.fd, POLLOUT, 0};
      ::poll(&p, 1, 10);
    } else {
      return;
    }
  }
}

bool openPty(Sim& s) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  const char* name = ptsname(master);
  if (name == nullptr) return false;
  s.ptyName = name;
  s.slaveFd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (s.slaveFd >= 0 && tcgetattr(s.slaveFd, &tio) == 0) {
    cfmakeraw(&tio);
    cfsetispeed(&tio, B19200);
    cfsetospeed(&tio, B19200);
    tcsetattr(s.slaveFd, TCSANOW, &tio);
  }
  s.fd = master;
  if (!s.link.empty()) {
    std::string temp = s.link + ".new";
    unlink(temp.c_str());
    if (symlink(name, temp.c_str()) != 0 || rename(temp.c_str(), s.link.c_str()) != 0) return false;
  }
  return true;
}

bool openListener(Sim& s) {
  s.listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(s.tcpPort));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s.listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(s.listenFd, 1) != 0)
    return false;
  socklen_t length = sizeof a;
  getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&a), &length);
  s.tcpPort = ntohs(a.sin_port);
  return true;
}

void announce(const Sim& s) {
  if (s.tcp) {
    say("ZV_LAPSOURCE=zround-tcp:127.0.0.1:" + std::to_string(s.tcpPort));
  } else {
    say(std::string("ZV_LAPSOURCE=") + (s.controlUnit ? "cu:" : "zround:") +
        (s.link.empty() ? s.ptyName : s.link));
  }
}

void closeDevice(Sim& s) {
  if (s.fd >= 0) close(s.fd);
  if (s.slaveFd >= 0) close(s.slaveFd);
  s.fd = s.slaveFd = -1;
}

void received(Sim& s, const std::string& frame) {
  say("RX " + escaped(frame));
  s.received.push_back(frame);
}

void passage(Sim& s, uint32_t id, uint32_t ms) {
  if (s.controlUnit) {
    s.queuedReplies.push_back(plat::controlUnitTimerReply(static_cast<int>(id), ms, 1));
  } else {
    send(s, plat::zroundLap(id, ms, false));
  }
  say("TX lap " + std::to_string(id) + " " + std::to_string(ms));
}

void startRace(Sim& s) {
  s.raceRunning = true;
  int64_t now = deviceMs(s);
  for (AutoCar& car : s.cars) car.nextMs = now + car.lapMs;
}

void handleZRound(Sim& s, unsigned char c) {
  if (c == '%' || c == '$') {
    s.rxFrame.assign(1, static_cast<char>(c));
    return;
  }
  if (s.rxFrame.empty()) return;
  bool dollar = s.rxFrame[0] == '$';
  if ((!dollar && c == '&') || (dollar && (c == '\n' || c == '#'))) {
    if (c != '\n') s.rxFrame += static_cast<char>(c);
    std::string frame = s.rxFrame;
    s.rxFrame.clear();
    received(s, frame);
    if (frame == plat::zroundGreeting() && !s.silent) send(s, plat::zroundAck());
    if (frame == plat::zroundRaceStart()) {
      s.clockBase = monotonicMs();  // the clock is set to zero at the start
      startRace(s);
    }
    if (frame == plat::zroundRaceStop()) s.raceRunning = false;
    return;
  }
  if (s.rxFrame.size() < 64) s.rxFrame += static_cast<char>(c);
}

void handleControlUnit(Sim& s, unsigned char c) {
  plat::ControlUnitRequest r = plat::feedControlUnitRequest(s.requests, c);
  if (r.command == 0) return;
  if (r.command != '?') received(s, r.command == 'T' ? "T" + std::to_string(r.button) : "0");
  if (s.silent) return;
  if (r.command == '0') {
    send(s, plat::controlUnitVersionReply("5337"));
    // Cars on the track drive from the moment the suite connects (their passages before the
    // run's start are the suite's to ignore).
    if (!s.raceRunning) startRace(s);
  } else if (r.command == 'T') {
    send(s, "T$");
    if (r.button == plat::kControlUnitStartButton) {
      // First press: start mode, its lamps come on; second: the cars are released.
      s.startLight = s.startLight == 0 ? 1 : 0;
      if (s.startLight == 0) startRace(s);
    }
  } else if (!s.queuedReplies.empty()) {
    send(s, s.queuedReplies.front());
    s.queuedReplies.pop_front();
  } else {
    send(s, plat::controlUnitStatusReply(s.startLight));
  }
}

// Reads what the suite sent; false when the other side hung up (TCP).
bool readDevice(Sim& s) {
  if (s.fd < 0) return true;
  unsigned char buffer[256];
  for (;;) {
    ssize_t n = read(s.fd, buffer, sizeof buffer);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i)
        s.controlUnit ? handleControlUnit(s, buffer[i]) : handleZRound(s, buffer[i]);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n < 0 && errno == EIO) return true;  // pty without a client for the moment
    return false;
  }
}

void acceptClient(Sim& s) {
  if (s.listenFd < 0 || s.fd >= 0) return;
  pollfd p{s.listenFd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return;
  s.fd = accept4(s.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (s.fd >= 0) say("CONNECTED");
}

// One pass: accept, read, automatic laps. Sleeps at most a millisecond.
void pass(Sim& s, int keyFd) {
  acceptClient(s);
  pollfd p[2] = {{s.fd, POLLIN, 0}, {keyFd, POLLIN, 0}};
  ::poll(p, 2, 1);
  if (!readDevice(s)) {
    close(s.fd);
    s.fd = -1;
    say("DISCONNECTED");
  }
  if (s.raceRunning) {
    int64_t now = deviceMs(s);
    for (AutoCar& car : s.cars) {
      if (now < car.nextMs) continue;
      passage(s, car.id, static_cast<uint32_t>(car.nextMs));
      car.nextMs += car.lapMs;
    }
  }
}

void sleepPassing(Sim& s, int64_t ms) {
  int64_t until = monotonicMs() + ms;
  while (monotonicMs() < until && !g_stop) pass(s, -1);
}

void unplug(Sim& s, int64_t ms) {
  say("UNPLUG");
  // The link goes with the device, as a name under /dev/serial/by-id does: the number of
  // the pseudo-terminal may be another's meanwhile.
  if (!s.link.empty()) unlink(s.link.c_str());
  closeDevice(s);
  sleepPassing(s, ms);
  if (!s.tcp && !openPty(s)) {
    say("ERROR cannot open a new pseudo-terminal");
    std::exit(1);
  }
  say("PLUGGED " + (s.tcp ? std::string("tcp") : s.ptyName));
}

bool runScriptLine(Sim& s, const std::string& line) {
  std::string word = line.substr(0, line.find(' '));
  std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
  long value = std::strtol(rest.c_str(), nullptr, 10);
  if (word.empty() || word[0] == '#') return true;
  if (word == "wait") {
    sleepPassing(s, value);
  } else if (word == "waitfor") {
    int64_t until = monotonicMs() + 20000;
    for (;;) {
      bool seen = false;
      for (; s.waitedUpTo < s.received.size() && !seen; ++s.waitedUpTo)
        seen = s.received[s.waitedUpTo].find(unescaped(rest)) != std::string::npos;
      if (seen) break;
      if (monotonicMs() > until || g_stop) {
        say("TIMEOUT waiting for " + rest);
        return false;
      }
      pass(s, -1);
    }
  } else if (word == "at") {
    // Until the device's clock shows MS (a stamp is sent when it is due).
    while (static_cast<int64_t>(deviceMs(s)) < value && !g_stop) pass(s, -1);
  } else if (word == "lap") {
    char* end = nullptr;
    uint32_t id = static_cast<uint32_t>(std::strtoul(rest.c_str(), &end, 10));
    bool stamped = end != nullptr && *end == ' ';
    passage(s, id,
            stamped ? static_cast<uint32_t>(std::strtoul(end + 1, nullptr, 10)) : deviceMs(s));
  } else if (word == "clock") {
    send(s, plat::zroundClock(static_cast<uint32_t>(value)));
  } else if (word == "raw") {
    send(s, unescaped(rest));
  } else if (word == "unplug") {
    unplug(s, value);
  } else if (word == "restart") {
    s.clockBase = monotonicMs() - value;
  } else if (word == "silent") {
    s.silent = rest == "on";
  } else if (word == "end") {
    return false;
  } else {
    say("ERROR unknown script line: " + line);
    return false;
  }
  return true;
}

bool parseLaps(Sim& s, const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t comma = text.find(',', at);
    std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    std::size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    AutoCar car;
    car.id = static_cast<uint32_t>(std::strtoul(item.substr(0, eq).c_str(), nullptr, 10));
    car.lapMs =
        static_cast<int64_t>(std::strtod(item.substr(eq + 1).c_str(), nullptr) * 1000 + 0.5);
    if (car.lapMs <= 0) return false;
    s.cars.push_back(car);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Sim s;
  std::string script;
  long clockStart = 0;
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string kind = argv[1];
  if (kind != "zround" && kind != "cu") {
    std::fputs(kUsage, stderr);
    return 2;
  }
  s.controlUnit = kind == "cu";
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    std::string v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--link" && i + 1 < argc)
      s.link = v, ++i;
    else if (a == "--tcp" && i + 1 < argc)
      s.tcp = true, s.tcpPort = std::atoi(v.c_str()), ++i;
    else if (a == "--laps" && i + 1 < argc && parseLaps(s, v))
      ++i;
    else if (a == "--script" && i + 1 < argc)
      script = v, ++i;
    else if (a == "--clock" && i + 1 < argc)
      clockStart = std::atol(v.c_str()), ++i;
    else if (a == "--silent")
      s.silent = true;
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (s.tcp && s.controlUnit) {
    std::fputs("bahnsim: --tcp speaks the open lap-counter protocol only\n", stderr);
    return 2;
  }
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  std::signal(SIGPIPE, SIG_IGN);
  s.clockBase = monotonicMs() - clockStart;
  if (s.tcp ? !openListener(s) : !openPty(s)) {
    std::fprintf(stderr, "bahnsim: cannot open the device: %s\n", std::strerror(errno));
    return 1;
  }
  announce(s);

  if (!script.empty()) {
    std::ifstream in(script);
    if (!in) {
      std::fprintf(stderr, "bahnsim: cannot read %s\n", script.c_str());
      return 1;
    }
    std::string line;
    while (!g_stop && std::getline(in, line))
      if (!runScriptLine(s, line)) break;
    closeDevice(s);
    if (!s.link.empty()) unlink(s.link.c_str());
    return 0;
  }

  // Interactive: keys from the terminal without Return.
  termios saved{};
  bool keys = isatty(0) && tcgetattr(0, &saved) == 0;
  if (keys) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
  }
  while (!g_stop) {
    pass(s, keys ? 0 : -1);
    char key = 0;
    if (keys && read(0, &key, 1) == 1) {
      if (key == ' ')
        passage(s, 1, deviceMs(s));
      else if (key >= '1' && key <= '8')
        passage(s, static_cast<uint32_t>(key - '0'), deviceMs(s));
      else if (key == 'u')
        unplug(s, 1000);
      else if (key == 'q' || key == 27)
        break;
    }
  }
  if (keys) tcsetattr(0, TCSANOW, &saved);
  closeDevice(s);
  if (!s.link.empty()) unlink(s.link.c_str());
  return 0;
}
