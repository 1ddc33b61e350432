#include "lapsource.h"

#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/runtime.h"

namespace plat {

namespace {

constexpr int64_t kReopenMicros = 500000;        // a lost device is looked for twice a second
constexpr int64_t kReplyTimeoutMicros = 100000;  // a control unit request not answered
constexpr int64_t kSilentMicros = 1000000;       // a control unit this long without a reply is lost
constexpr int64_t kPollSpacingMicros = 2000;     // at most one control unit request per 2 ms
constexpr std::size_t kOutboxLimit = 4096;
constexpr std::size_t kInboxChunk = 256;
constexpr int kPendingLimit = 256;

// Lamp numbers of the starting light in master mode.
constexpr int kLampRed = 1, kLampYellow = 2, kLampGreen = 3;

bool splitHostPort(std::string_view text, std::string& host, std::string& port) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  host = std::string(text.substr(0, colon));
  port = std::string(text.substr(colon + 1));
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

std::string g_failure;
void printFailure() {
  if (!g_failure.empty()) std::fprintf(stderr, "%s\n", g_failure.c_str());
}

int openTcp(const std::string& hostPort, bool& connecting) {
  std::string host, port;
  if (!splitHostPort(hostPort, host, port)) {
    errno = EINVAL;
    return -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
    errno = EHOSTUNREACH;
    return -1;
  }
  int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS) {
    int saved = errno;
    close(fd);
    fd = -1;
    errno = saved;
  }
  connecting = fd >= 0;
  freeaddrinfo(found);
  return fd;
}

class Device final : public TrackDevice {
 public:
  Device(const LapSourceChoice& chosen, bool lights, int64_t handshakeMicros)
      : chosen_(chosen), lights_(lights), handshakeMicros_(handshakeMicros) {}
  ~Device() override { closeLink(); }

  void openNow(int64_t now) {
    lastNow_ = now;
    bool connecting = false;
    fd_ = chosen_.kind == LapSourceKind::ZRoundTcp ? openTcp(chosen_.device, connecting)
                                                   : openSerialLine(chosen_.device);
    if (fd_ < 0) {
      status_.problem = std::strerror(errno);
      if (status_.state != LinkState::Lost) {
        status_.state = LinkState::Lost;
        if (everReady_) ++status_.losses;
      }
      nextOpen_ = now + kReopenMicros;
      return;
    }
    connecting_ = connecting;
    zround_ = {};
    unit_ = {};
    inbox_.clear();
    outbox_.clear();
    awaiting_ = false;
    status_.state = LinkState::Handshaking;
    deadline_ = now + handshakeMicros_;
    if (!connecting_) greet(now);
  }

  int poll(int64_t now, DevicePassage* out, int capacity) override {
    lastNow_ = now;
    if (fd_ < 0 && status_.state == LinkState::Lost && now >= nextOpen_) openNow(now);
    if (fd_ >= 0 && connecting_) finishConnect(now);
    if (fd_ >= 0 && !connecting_) {
      flush();
      if (fd_ >= 0) readAndDecode(now);
      if (fd_ >= 0) keepAlive(now);
      if (fd_ >= 0) flush();
    }
    int n = 0;
    while (n < capacity && pendingHead_ < pendingCount_) out[n++] = pending_[pendingHead_++];
    if (pendingHead_ == pendingCount_) pendingHead_ = pendingCount_ = 0;
    return n;
  }

  const LapSourceStatus& status() const override { return status_; }

  void startRun() override {
    if (chosen_.kind == LapSourceKind::ControlUnit) return;
    // Only a counter that answers now can take the zeroing; one that comes back later keeps
    // its own clock and is anchored by its first stamp.
    zeroed_ = fd_ >= 0 && status_.state == LinkState::Ready;
    send(zroundRaceStart());
    if (lights_) send(zroundScoreboardReset());
  }
  void stopRun() override {
    if (chosen_.kind != LapSourceKind::ControlUnit) send(zroundRaceStop());
  }
  bool deviceZeroedAtStart() const override { return zeroed_; }
  int waitDescriptor() const override { return connecting_ ? -1 : fd_; }

  void showLamps(bool red, bool yellow, bool green) override {
    int lamps = (red ? 1 : 0) | (yellow ? 2 : 0) | (green ? 4 : 0);
    int before = lamps_;
    lamps_ = lamps;
    if (!lights_ || before == lamps) return;
    if (chosen_.kind == LapSourceKind::ControlUnit) {
      // The unit's own start light: a press of its start button enters the start mode when
      // red and yellow come on, a second one releases the cars with green.
      bool readyNow = (lamps & 3) == 3, readyBefore = before >= 0 && (before & 3) == 3;
      bool greenNow = (lamps & 4) != 0, greenBefore = before >= 0 && (before & 4) != 0;
      if ((readyNow && !readyBefore) || (greenNow && !greenBefore))
        presses_ += controlUnitPress(kControlUnitStartButton);
      return;
    }
    sendLamps(before, lamps);
  }
  void showRemaining(int minutes, int seconds) override {
    int value = minutes * 60 + seconds;
    if (!lights_ || chosen_.kind == LapSourceKind::ControlUnit || value == shownRemaining_) return;
    shownRemaining_ = value;
    send(zroundScoreboardTime(minutes / 60, minutes % 60, seconds));
  }
  void showLaps(int place, int startNumber, int laps) override {
    if (!lights_ || chosen_.kind == LapSourceKind::ControlUnit) return;
    send(zroundScoreboardLap(place, startNumber, laps));
  }

 private:
  void sendLamps(int before, int lamps) {
    const int numbers[3] = {kLampRed, kLampYellow, kLampGreen};
    for (int i = 0; i < 3; ++i) {
      int bit = 1 << i;
      if (before < 0 || (before & bit) != (lamps & bit))
        send(zroundLight(numbers[i], (lamps & bit) != 0));
    }
  }

  void greet(int64_t now) {
    if (chosen_.kind == LapSourceKind::ControlUnit) {
      send(controlUnitVersionRequest());
      awaiting_ = true;
      requestAt_ = lastPoll_ = now;
    } else {
      send(zroundGreeting());
    }
  }

  void finishConnect(int64_t now) {
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) {
      if (now >= deadline_) lose(now, "Verbindungsaufbau dauert zu lange");
      return;
    }
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
      lose(now, std::strerror(error));
      return;
    }
    connecting_ = false;
    greet(now);
    // Over TCP the counter need not answer the greeting: the connection is the answer.
    becomeReady(now);
  }

  void becomeReady(int64_t now) {
    if (status_.state == LinkState::Ready) return;
    if (hadLoss_) ++status_.returns;
    hadLoss_ = false;
    status_.state = LinkState::Ready;
    status_.problem.clear();
    everReady_ = true;
    lastReply_ = now;
    // A device that came back gets the lamps as they are now.
    if (lights_ && lamps_ >= 0 && chosen_.kind != LapSourceKind::ControlUnit) sendLamps(-1, lamps_);
  }

  // refuse: the greeting went unanswered. A device that never answered it is refused for
  // good; one that vanished or cannot be reached yet is looked for again.
  void lose(int64_t now, const std::string& why, bool refuse = false) {
    closeLink();
    status_.problem = why;
    if (refuse && !everReady_) {
      status_.state = LinkState::Refused;
      return;
    }
    if (status_.state != LinkState::Lost) {
      ++status_.losses;
      hadLoss_ = true;
    }
    status_.state = LinkState::Lost;
    nextOpen_ = now + kReopenMicros;
  }

  void closeLink() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    connecting_ = false;
  }

  void send(std::string_view bytes) {
    if (fd_ < 0) {
      status_.droppedWrites += static_cast<uint32_t>(bytes.size());
      return;
    }
    if (outbox_.size() + bytes.size() > kOutboxLimit) {
      status_.droppedWrites += static_cast<uint32_t>(bytes.size());
      return;
    }
    outbox_.append(bytes);
    // Out at once: a start or a lamp is due the moment the run switches it.
    flush();
  }

  void flush() {
    while (!outbox_.empty() && fd_ >= 0 && !connecting_) {
      ssize_t n = chosen_.kind == LapSourceKind::ZRoundTcp
                      ? ::send(fd_, outbox_.data(), outbox_.size(), MSG_NOSIGNAL)
                      : ::write(fd_, outbox_.data(), outbox_.size());
      if (n > 0) {
        outbox_.erase(0, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      lose(lastNow_, n < 0 ? std::strerror(errno) : "Gerät nimmt nichts an");
    }
  }

  void readAndDecode(int64_t now) {
    for (;;) {
      // Decode what is held before reading more, so no byte is read that could not be kept.
      while (inboxPos_ < inbox_.size() && pendingCount_ < kPendingLimit)
        handle(decode(static_cast<uint8_t>(inbox_[inboxPos_++])), now);
      if (inboxPos_ < inbox_.size()) return;
      inbox_.clear();
      inboxPos_ = 0;
      char buffer[kInboxChunk];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        inbox_.assign(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
      lose(now, n == 0 ? "Verbindung beendet" : std::strerror(errno));
      return;
    }
    if (status_.state == LinkState::Handshaking && now >= deadline_)
      lose(now, "keine Antwort auf die Anmeldung", true);
  }

  DeviceEvent decode(uint8_t byte) {
    return chosen_.kind == LapSourceKind::ControlUnit ? feedControlUnit(unit_, byte)
                                                      : feedZRound(zround_, byte);
  }

  void handle(const DeviceEvent& e, int64_t now) {
    switch (e.kind) {
      case DeviceEventKind::None: return;
      case DeviceEventKind::Garbage:
        ++status_.garbage[static_cast<int>(e.garbage)];
        if (chosen_.kind == LapSourceKind::ControlUnit) awaiting_ = false;  // that was the reply
        return;
      case DeviceEventKind::Passage: pending_[pendingCount_++] = {e.id, e.ms}; break;
      case DeviceEventKind::Status:
        status_.startLightKnown = true;
        status_.startLight = e.startLight;
        break;
      case DeviceEventKind::Greeting:
      case DeviceEventKind::RaceStart:
      case DeviceEventKind::RaceStop:
        // The suite's own frames coming back (an echoing line): nothing to take.
        return;
      default: break;
    }
    awaiting_ = false;
    lastReply_ = now;
    becomeReady(now);
  }

  void keepAlive(int64_t now) {
    if (chosen_.kind != LapSourceKind::ControlUnit) return;
    if (status_.state == LinkState::Ready && now - lastReply_ > kSilentMicros) {
      // Cable pulled at the unit while the adapter stays: keep asking, it counts as away.
      ++status_.losses;
      hadLoss_ = true;
      status_.state = LinkState::Lost;
      status_.problem = "keine Antwort";
    }
    if (status_.state == LinkState::Handshaking) {
      if (awaiting_ && now - requestAt_ <= kReplyTimeoutMicros) return;
      if (now - lastPoll_ < kPollSpacingMicros * 10) return;
      send(controlUnitVersionRequest());
    } else {
      if (awaiting_ && now - requestAt_ <= kReplyTimeoutMicros) return;
      if (now - lastPoll_ < kPollSpacingMicros) return;
      if (!presses_.empty() && status_.state == LinkState::Ready) {
        // One press per request slot; its echo ends it like a poll reply.
        std::size_t end = presses_.find('$');
        send(std::string_view(presses_).substr(0, end + 1));
        presses_.erase(0, end + 1);
      } else {
        send(controlUnitPoll());
      }
    }
    awaiting_ = true;
    requestAt_ = lastPoll_ = now;
  }

  LapSourceChoice chosen_;
  bool lights_;
  int64_t handshakeMicros_;
  int fd_ = -1;
  bool connecting_ = false;
  bool everReady_ = false;
  bool hadLoss_ = false;
  bool zeroed_ = false;
  LapSourceStatus status_;
  int64_t deadline_ = 0, nextOpen_ = 0, lastNow_ = 0;
  ZRoundDecoder zround_;
  ControlUnitDecoder unit_;
  bool awaiting_ = false;
  int64_t requestAt_ = 0, lastPoll_ = 0, lastReply_ = 0;
  std::string presses_;
  std::string outbox_;
  std::string inbox_;
  std::size_t inboxPos_ = 0;
  std::array<DevicePassage, kPendingLimit> pending_{};
  int pendingCount_ = 0, pendingHead_ = 0;
  int lamps_ = -1;  // bits red 1, yellow 2, green 4; -1 before the first call
  int shownRemaining_ = -1;
};

}  // namespace

int openSerialLine(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  termios tio{};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || tcgetattr(fd, &tio) != 0) {
    close(fd);
    errno = ENOTTY;
    return -1;
  }
  cfmakeraw(&tio);
  cfsetispeed(&tio, B19200);
  cfsetospeed(&tio, B19200);
  tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  // VMIN 1: with O_NONBLOCK a read without data fails with EAGAIN, so a read of 0 bytes
  // means the line hung up (adapter unplugged), as it means a closed connection over TCP.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

std::vector<std::string> listSerialPorts(std::size_t limit, const std::string& root) {
  std::vector<std::string> found;
  auto scan = [&](const std::string& folder, const char* const* prefixes) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        for (const char* const* p = prefixes; *p != nullptr; ++p)
          if (name.rfind(*p, 0) == 0 && name != "." && name != "..")
            names.push_back(folder + "/" + name);
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
      if (found.size() < limit) found.push_back(n);
  };
  const char* const any[] = {"", nullptr};
  const char* const ttys[] = {"ttyACM", "ttyUSB", nullptr};
  scan(root + "/serial/by-id", any);
  scan(root, ttys);
  return found;
}

std::string_view lapSourceKindWord(LapSourceKind kind) {
  switch (kind) {
    case LapSourceKind::ZRound: return "zround";
    case LapSourceKind::ZRoundTcp: return "zround-tcp";
    case LapSourceKind::ControlUnit: return "cu";
    case LapSourceKind::None: break;
  }
  return "none";
}

bool parseLapSourceChoice(std::string_view text, LapSourceChoice& chosen, std::string& error) {
  if (text == "none") {
    chosen = {};
    return true;
  }
  std::size_t colon = text.find(':');
  std::string_view word = text.substr(0, colon);
  std::string_view device =
      colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  LapSourceChoice parsed;
  if (word == "zround")
    parsed.kind = LapSourceKind::ZRound;
  else if (word == "zround-tcp")
    parsed.kind = LapSourceKind::ZRoundTcp;
  else if (word == "cu")
    parsed.kind = LapSourceKind::ControlUnit;
  else {
    error = "expected zround:DEVICE, zround-tcp:HOST:PORT, cu:DEVICE or none, got \"" +
            std::string(text) + "\"";
    return false;
  }
  if (device.empty()) {
    error = "no device after \"" + std::string(word) + ":\"";
    return false;
  }
  std::string host, port;
  if (parsed.kind == LapSourceKind::ZRoundTcp && !splitHostPort(device, host, port)) {
    error = "expected HOST:PORT with a port 1..65535, got \"" + std::string(device) + "\"";
    return false;
  }
  parsed.device = std::string(device);
  chosen = parsed;
  return true;
}

std::string formatLapSourceChoice(const LapSourceChoice& chosen) {
  if (chosen.kind == LapSourceKind::None) return "none";
  return std::string(lapSourceKindWord(chosen.kind)) + ":" + chosen.device;
}

bool lapSourceFromEnvironment(LapSourceChoice& chosen) {
  const char* value = environmentValue("ZV_LAPSOURCE");
  if (value == nullptr) return false;
  std::string error;
  if (!parseLapSourceChoice(value, chosen, error)) {
    g_failure = "ZV_LAPSOURCE: " + error;
    std::atexit(printFailure);
    endProgram(125);
  }
  return true;
}

std::unique_ptr<TrackDevice> openTrackDevice(const LapSourceChoice& chosen, bool withLights,
                                             int64_t nowMicros, int64_t handshakeMicros) {
  if (chosen.kind == LapSourceKind::None) return nullptr;
  auto device = std::make_unique<Device>(chosen, withLights, handshakeMicros);
  device->openNow(nowMicros);
  return device;
}

int64_t deviceClockMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

LinkState awaitHandshake(TrackDevice& device) {
  DevicePassage dropped[kMaxPassagesPerPoll];
  int64_t until = deviceClockMicros() + 2000000;
  for (;;) {
    device.poll(deviceClockMicros(), dropped, kMaxPassagesPerPoll);
    LinkState s = device.status().state;
    if (s != LinkState::Handshaking || deviceClockMicros() > until) return s;
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace plat
