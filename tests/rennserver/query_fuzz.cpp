// libFuzzer target of the request-target parse: any bytes are parsed without harm and within
// the bounds, and what parses renders the pages that read the parameters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rennserver/pages.h"
#include "rennserver/query.h"

using namespace rennserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  RequestTarget t = parseRequestTarget(raw);
  if (t.status != TargetStatus::Ok) return 0;
  if (raw.empty() || raw[0] != '/' || t.path.empty() || t.path[0] != '/') std::abort();
  if (t.path.size() > raw.size() || t.paramCount > kMaxParams) std::abort();
  if (t.path.find('\0') != std::string::npos) std::abort();
  for (std::size_t i = 0; i < t.paramCount; ++i)
    if (t.params[i].name.size() > kMaxParamText || t.params[i].value.size() > kMaxParamText)
      std::abort();
  int run = paramNumber(t, "lauf", 1, 99, 0);
  if (run != 0 && (run < 1 || run > 99)) std::abort();
  static RaceState state;
  std::string page = livePage(state, t, 0) + tvPage(state, t, 0) + resultsJson(state, t);
  if (page.empty()) std::abort();
  return 0;
}
