#include "query.h"

namespace rennserver {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes text into out, at most limit bytes; false for a bad escape or an overlong result.
bool decode(std::string_view text, bool plusIsBlank, std::size_t limit, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return false;
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      if (c == '\0') return false;
      i += 2;
    } else if (c == '+' && plusIsBlank) {
      c = ' ';
    }
    if (out.size() >= limit) return false;
    out += c;
  }
  return true;
}

}  // namespace

RequestTarget parseRequestTarget(std::string_view raw) {
  RequestTarget t;
  if (raw.size() > kMaxTargetLength) {
    t.status = TargetStatus::TooLong;
    return t;
  }
  if (raw.empty() || raw[0] != '/') {
    t.status = TargetStatus::NotOrigin;
    return t;
  }
  for (char c : raw)
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') {
      t.status = TargetStatus::BadCharacter;
      return t;
    }
  raw = raw.substr(0, raw.find('#'));
  std::size_t q = raw.find('?');
  std::string_view path = raw.substr(0, q);
  if (!decode(path, false, kMaxTargetLength, t.path)) {
    t.status = TargetStatus::BadEscape;
    return t;
  }
  if (q == std::string_view::npos) return t;
  std::string_view query = raw.substr(q + 1);
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (part.empty()) continue;
    if (t.paramCount == kMaxParams) {
      t.status = TargetStatus::TooManyParams;
      return t;
    }
    std::size_t eq = part.find('=');
    QueryParam& p = t.params[t.paramCount];
    std::string_view name = part.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1);
    if (name.size() > 3 * kMaxParamText || value.size() > 3 * kMaxParamText) {
      t.status = TargetStatus::TooManyParams;
      return t;
    }
    if (!decode(name, true, kMaxParamText + 1, p.name) ||
        !decode(value, true, kMaxParamText + 1, p.value)) {
      t.status = TargetStatus::BadEscape;
      return t;
    }
    if (p.name.size() > kMaxParamText || p.value.size() > kMaxParamText) {
      t.status = TargetStatus::TooManyParams;
      return t;
    }
    ++t.paramCount;
  }
  return t;
}

const std::string* paramValue(const RequestTarget& target, std::string_view name) {
  for (std::size_t i = 0; i < target.paramCount; ++i)
    if (target.params[i].name == name) return &target.params[i].value;
  return nullptr;
}

int paramNumber(const RequestTarget& target, std::string_view name, int lo, int hi, int fallback) {
  const std::string* value = paramValue(target, name);
  if (value == nullptr || value->empty() || value->size() > 9) return fallback;
  int n = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return fallback;
    n = n * 10 + (c - '0');
  }
  return n < lo || n > hi ? fallback : n;
}

}  // namespace rennserver
