// The HTTP side: the server's own paths over libmicrohttpd, GET and HEAD only, bounded in
// connections, time and memory per connection.
#pragma once

#include <string>

#include "hub.h"

struct MHD_Daemon;

namespace rennserver {

struct HttpOptions {
  int port = 8000;
  bool wholeNetwork = false;  // all interfaces; else 127.0.0.1 only
  int maxClients = 500;
  int maxPerAddress = 64;
  int idleTimeoutSeconds = 20;
  int keepAliveMs = 10000;  // a comment line on an idle stream this often
};

struct HttpServer {
  MHD_Daemon* daemon = nullptr;
  Hub* hub = nullptr;
  HttpOptions options;
  int port = 0;  // as bound (the one asked, or the one given for port 0)
};

// Starts the server; false (and why, German) when the port cannot be bound.
bool startHttp(HttpServer& server, Hub& hub, const HttpOptions& options, std::string& why);
// Ends every stream, then the server.
void stopHttp(HttpServer& server);

}  // namespace rennserver
