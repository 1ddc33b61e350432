#include "http.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>

#include <cstring>

#include "pages.h"
#include "platform/clock.h"

namespace rennserver {

namespace {

// Request line, headers and buffers of one connection; more is refused (414, 431).
constexpr std::size_t kConnectionMemory = 16 * 1024;
constexpr std::size_t kThreadStack = 256 * 1024;
constexpr std::size_t kStreamBlock = 4096;

constexpr const char* kSecurityPolicy =
    "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'unsafe-inline'; "
    "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// What one request carries from the URI callback to the handler: the target as sent.
struct Request {
  std::string rawTarget;
  bool tooLong = false;
};

struct Stream {
  Hub* hub;
  StreamCursor cursor;
  int keepAliveMs;
  int socket;  // to notice a client that has gone while nothing is sent
};

// A stream looks this often whether its client is still there.
constexpr int kHangupCheckMs = 250;

bool clientGone(int socket) {
  pollfd p{socket, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

TimeHundredths timeOfDayNow() {
  plat::TimeOfDay t = plat::timeOfDay();
  return composeHundredths(t.hour, t.minute, t.second, t.hundredth);
}

void* onUri(void*, const char* uri, MHD_Connection*) {
  auto* r = new Request;
  std::size_t n = strnlen(uri, kMaxTargetLength + 1);
  r->tooLong = n > kMaxTargetLength;
  r->rawTarget.assign(uri, n);
  return r;
}

void onCompleted(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
  delete static_cast<Request*>(*context);
  *context = nullptr;
}

void commonHeaders(MHD_Response* response, const char* type) {
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, "Content-Security-Policy", kSecurityPolicy);
  MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
}

MHD_Result reply(MHD_Connection* connection, unsigned status, const std::string& body,
                 const char* type) {
  MHD_Response* response = MHD_create_response_from_buffer(
      body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  commonHeaders(response, type);
  if (status == MHD_HTTP_METHOD_NOT_ALLOWED)
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
  MHD_Result result = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return result;
}

ssize_t readEvents(void* context, uint64_t, char* buf, size_t max) {
  auto* s = static_cast<Stream*>(context);
  for (int waited = 0;; waited += kHangupCheckMs) {
    long n = readStream(*s->hub, s->cursor, buf, max, kHangupCheckMs);
    if (n < 0) return MHD_CONTENT_READER_END_OF_STREAM;
    if (n > 0) return static_cast<ssize_t>(n);
    if (clientGone(s->socket)) return MHD_CONTENT_READER_END_WITH_ERROR;
    if (waited >= s->keepAliveMs && max >= 3) {
      std::memcpy(buf, ":\n\n", 3);  // a comment line keeps an idle stream open
      return 3;
    }
  }
}

void freeStream(void* context) {
  auto* s = static_cast<Stream*>(context);
  closeCursor(*s->hub);
  delete s;
}

unsigned long lastEventId(MHD_Connection* connection) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Last-Event-ID");
  if (value == nullptr) return 0;
  unsigned long id = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || id > 100000000) return 0;
    id = id * 10 + static_cast<unsigned long>(*p - '0');
  }
  return id;
}

MHD_Result startStream(HttpServer& server, MHD_Connection* connection, bool head) {
  if (head) return reply(connection, MHD_HTTP_OK, "", "text/event-stream; charset=utf-8");
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (info == nullptr) return MHD_NO;
  auto* s = new Stream{server.hub, openCursor(*server.hub, lastEventId(connection)),
                       server.options.keepAliveMs, info->connect_fd};
  MHD_Response* response =
      MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, readEvents, s, freeStream);
  if (response == nullptr) {
    freeStream(s);
    return MHD_NO;
  }
  commonHeaders(response, "text/event-stream; charset=utf-8");
  MHD_Result result = MHD_queue_response(connection, MHD_HTTP_OK, response);
  MHD_destroy_response(response);
  return result;
}

MHD_Result onRequest(void* context, MHD_Connection* connection, const char*, const char* method,
                     const char*, const char*, size_t* uploadSize, void** requestContext) {
  auto& server = *static_cast<HttpServer*>(context);
  auto* request = static_cast<Request*>(*requestContext);
  bool get = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0;
  bool head = std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
  if (!get && !head)
    return reply(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Nur GET und HEAD\n",
                 "text/plain; charset=utf-8");
  (void)uploadSize;  // answered at the first call: a body is never read
  if (request == nullptr || request->tooLong)
    return reply(connection, MHD_HTTP_URI_TOO_LONG, "Adresse zu lang\n",
                 "text/plain; charset=utf-8");
  RequestTarget target = parseRequestTarget(request->rawTarget);
  if (target.status != TargetStatus::Ok)
    return reply(connection, MHD_HTTP_BAD_REQUEST, "Unverständliche Adresse\n",
                 "text/plain; charset=utf-8");
  const std::string& path = target.path;
  if (path == "/events") return startStream(server, connection, head);
  std::shared_ptr<const RaceState> state = currentState(*server.hub);
  TimeHundredths now = timeOfDayNow();
  if (path == "/")
    return reply(connection, MHD_HTTP_OK, livePage(*state, target, now),
                 "text/html; charset=utf-8");
  if (path == "/tv")
    return reply(connection, MHD_HTTP_OK, tvPage(*state, target, now), "text/html; charset=utf-8");
  if (path == "/api/run")
    return reply(connection, MHD_HTTP_OK, runJson(*state, now), "application/json; charset=utf-8");
  if (path == "/api/results")
    return reply(connection, MHD_HTTP_OK, resultsJson(*state, target),
                 "application/json; charset=utf-8");
  if (path == "/live.js")
    return reply(connection, MHD_HTTP_OK, std::string(kPageScript),
                 "text/javascript; charset=utf-8");
  return reply(connection, MHD_HTTP_NOT_FOUND, notFoundPage(), "text/html; charset=utf-8");
}

}  // namespace

bool startHttp(HttpServer& server, Hub& hub, const HttpOptions& options, std::string& why) {
  server.hub = &hub;
  server.options = options;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(options.port));
  address.sin_addr.s_addr = htonl(options.wholeNetwork ? INADDR_ANY : INADDR_LOOPBACK);
  server.daemon = MHD_start_daemon(
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL,
      static_cast<uint16_t>(options.port), nullptr, nullptr, onRequest, &server,
      MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_CONNECTION_LIMIT,
      static_cast<unsigned>(options.maxClients), MHD_OPTION_PER_IP_CONNECTION_LIMIT,
      static_cast<unsigned>(options.maxPerAddress), MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(options.idleTimeoutSeconds), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      kConnectionMemory, MHD_OPTION_THREAD_STACK_SIZE, kThreadStack, MHD_OPTION_URI_LOG_CALLBACK,
      onUri, nullptr, MHD_OPTION_NOTIFY_COMPLETED, onCompleted, nullptr, MHD_OPTION_END);
  if (server.daemon == nullptr) {
    why = "Port " + std::to_string(options.port) + " nicht verfügbar (belegt oder nicht erlaubt)";
    return false;
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(server.daemon, MHD_DAEMON_INFO_BIND_PORT);
  server.port = info != nullptr ? info->port : options.port;
  return true;
}

void stopHttp(HttpServer& server) {
  if (server.daemon == nullptr) return;
  stopHub(*server.hub);
  MHD_stop_daemon(server.daemon);
  server.daemon = nullptr;
}

}  // namespace rennserver
