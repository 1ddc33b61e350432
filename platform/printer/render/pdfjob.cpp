#include "pdfjob.h"

#include <cups/cups.h>

#include <cstring>

#include "cp437.h"

namespace plat {

std::string readyPdfQueue(const std::string& queue) {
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

bool sendPdfJob(const std::string& queue, std::string_view pdf, const std::string& jobTitle,
                std::string& message) {
  std::string name = readyPdfQueue(queue);
  if (name.empty()) {
    message = "Drucker nicht bereit: Warteschlange " + (queue.empty() ? "(Standard)" : queue) +
              " nimmt keine Auftr\x84ge an";
    return false;
  }
  int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.c_str(), jobTitle.c_str(), 0, nullptr);
  bool sent = job > 0 &&
              cupsStartDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, jobTitle.c_str(),
                                CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE &&
              cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data(), pdf.size()) ==
                  HTTP_STATUS_CONTINUE;
  if (job > 0) sent = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str()) == IPP_STATUS_OK && sent;
  if (!sent) {
    const char* why = cupsLastErrorString();
    message = "Druckauftrag abgelehnt: " + utf8ToCp437(why != nullptr ? why : "");
    if (job > 0) cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
  }
  return sent;
}

}  // namespace plat
