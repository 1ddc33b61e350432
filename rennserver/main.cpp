// rennserver: the results of the race in this folder for browsers on the network. Serves
// only pages it makes itself: the live page, the board for a big screen, the race as JSON and
// the stream of the run's events. Runs until Ctrl+C (SIGINT) or SIGTERM.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "http.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "racefiles/audiencesettings.h"
#include "watcher.h"

using namespace rennserver;

namespace {

constexpr int kExitMalformedVariable = 125;
constexpr int kNiceness = 10;

// The IPv4 addresses of this computer's network interfaces, for the phone.
void printAddresses(int port) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
    if (std::strncmp(text, "127.", 4) == 0) continue;
    std::printf("  im Netz:  http://%s:%d/   Großanzeige: http://%s:%d/tv\n", text, port, text,
                port);
  }
  freeifaddrs(list);
}

}  // namespace

int main(int argc, char** argv) {
  // Started by the launcher beside the menu: only when the settings say so.
  bool besideMenu = argc > 1 && std::strcmp(argv[1], "--neben-menue") == 0;
  AudienceSettings settings;
  Text problem;
  bool settingsRead = readAudienceSettings(kAudienceSettingsName, settings, problem);
  if (besideMenu && !settings.besideMenu) return 0;
  if (!settingsRead) {
    std::fprintf(stderr, "rennserver: %s\n", plat::cp437ToUtf8(problem).c_str());
    return 1;
  }
  if (const char* port = std::getenv("ZV_HTTP_PORT")) {
    char* end = nullptr;
    long value = std::strtol(port, &end, 10);
    if (*port == '\0' || *end != '\0' || value < 0 || value > 65535) {
      std::fprintf(stderr, "ZV_HTTP_PORT: eine Portnummer 0 bis 65535 erwartet, nicht \"%s\"\n",
                   port);
      return kExitMalformedVariable;
    }
    settings.port = static_cast<int>(value);
  }
  if (const char* clock = std::getenv("ZV_CLOCK")) {
    if (!plat::startVirtualClock(clock)) {
      std::fprintf(stderr, "ZV_CLOCK: \"DD.MM.YYYY HH:MM:SS.hh\" erwartet\n");
      return kExitMalformedVariable;
    }
  }

  // The timing run on the same computer comes first: the server and all its threads yield the
  // processor to it.
  if (setpriority(PRIO_PROCESS, 0, kNiceness) != 0) {}

  // Signals are taken by sigwait below; every thread started from here on blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Hub hub;
  Watcher watcher;
  watcher.folder = ".";
  watcher.fixedProtocol = argc > 1 && !besideMenu ? argv[1] : settings.protocol;
  if (!startWatcher(watcher, hub)) {
    std::fprintf(stderr, "rennserver: Ordner nicht zu beobachten\n");
    return 1;
  }
  HttpOptions options;
  options.port = settings.port;
  options.wholeNetwork = settings.wholeNetwork;
  options.maxClients = settings.maxClients;
  options.maxPerAddress = settings.maxPerAddress;
  HttpServer server;
  std::string why;
  if (!startHttp(server, hub, options, why)) {
    std::fprintf(stderr, "rennserver: %s\n", why.c_str());
    stopWatcher(watcher);
    return 1;
  }
  std::shared_ptr<const RaceState> state = currentState(hub);
  const std::string& protocol = state->recorded->protocolPath;
  std::printf("Rennserver auf Port %d, Rennen: %s\n", server.port,
              protocol.empty() ? "(noch keins im Ordner)" : protocol.c_str());
  std::printf("  hier:     http://127.0.0.1:%d/   Großanzeige: http://127.0.0.1:%d/tv\n",
              server.port, server.port);
  if (settings.wholeNetwork)
    printAddresses(server.port);
  else
    std::printf("  nur von diesem Rechner erreichbar (Netzwerk=J in %s öffnet ihn dem Netz)\n",
                kAudienceSettingsName);
  std::printf("Ende mit Strg+C\n");
  std::fflush(stdout);

  int signalNumber = 0;
  sigwait(&stopSignals, &signalNumber);
  stopHttp(server);
  stopWatcher(watcher);
  return 0;
}
