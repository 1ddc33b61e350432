// zuschauer.ein in the race folder: how the results server is reached and whether the run
// is announced aloud. One "Name=Wert" a line (CP437, CR LF), ";" begins a comment line;
// missing names keep their defaults, unknown names are refused so a typing error shows.
//
//   Port=8000          port of the results server (1..65535)
//   Netzwerk=N         J: reachable from the whole network; N: from this computer only
//   Clients=500        connections at the same time (1..1000); a browser holds two
//   JeAdresse=64       of them from one address (1..1000)
//   Protokoll=         the race (a *.pro of the folder); empty: the newest
//   NebenMenue=N       J: the launcher starts the server beside the menu
//   Ansagen=N          J: the timing run is announced aloud
#pragma once

#include <string>

#include "platform/text/text.h"

inline constexpr const char* kAudienceSettingsName = "zuschauer.ein";

struct AudienceSettings {
  int port = 8000;
  bool wholeNetwork = false;
  int maxClients = 500;
  int maxPerAddress = 64;
  Text protocol;
  bool besideMenu = false;
  bool announce = false;
};

// Reads the file into settings. True when it is absent (defaults kept) or reads cleanly;
// false with a German message naming the line otherwise (settings hold what was read).
bool readAudienceSettings(const std::string& path, AudienceSettings& settings, Text& message);
