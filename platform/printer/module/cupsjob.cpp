#include "cupsjob.h"

#include <cups/cups.h>

#include <cstring>

#include "platform/cp437.h"

namespace plat {
namespace {

constexpr const char* kJobTitle = "ZORVANTIK";

}  // namespace

std::string readyCupsQueue(const std::string& queue) {
  cups_dest_t* dest =
      cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.empty() ? nullptr : queue.c_str(), nullptr);
  if (dest == nullptr) return {};
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  const char* accepting =
      cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  bool ready = !(state != nullptr && std::strcmp(state, "5") == 0) &&
               !(accepting != nullptr && std::strcmp(accepting, "false") == 0);
  std::string name = ready ? dest->name : "";
  cupsFreeDests(1, dest);
  return name;
}

bool sendCupsJob(const std::string& queue, std::string_view document, const char* format,
                 std::string& message) {
  std::string name = readyCupsQueue(queue);
  if (name.empty()) {
    message = "Druckerwarteschlange nicht bereit";
    return false;
  }
  int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.c_str(), kJobTitle, 0, nullptr);
  bool sent = job > 0 &&
              cupsStartDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, kJobTitle, format, 1) ==
                  HTTP_STATUS_CONTINUE &&
              cupsWriteRequestData(CUPS_HTTP_DEFAULT, document.data(), document.size()) ==
                  HTTP_STATUS_CONTINUE;
  if (job > 0) sent = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str()) == IPP_STATUS_OK && sent;
  if (!sent) {
    const char* why = cupsLastErrorString();
    message = "Auftrag von " + name + " abgelehnt" +
              (why != nullptr && *why != '\0' ? " (" + utf8ToCp437(why) + ")" : std::string());
    if (job > 0) cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
  } else {
    message = "Ausdruck an Warteschlange " + name + " (Auftrag " + std::to_string(job) + ")";
  }
  return sent;
}

}  // namespace plat
