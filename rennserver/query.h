// The request target as the client sent it ("/tv?zeilen=10"): our own parse of the path and
// the query parameters, bounded in every dimension, so a client can neither grow memory nor
// reach a path that is not one of the server's own.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace rennserver {

inline constexpr std::size_t kMaxTargetLength = 2048;
inline constexpr std::size_t kMaxParams = 8;
inline constexpr std::size_t kMaxParamText = 64;

struct QueryParam {
  std::string name, value;  // percent-decoded
};

enum class TargetStatus : unsigned char {
  Ok,
  NotOrigin,  // not beginning with "/" (absolute URI, "*", empty)
  TooLong,
  BadCharacter,   // a control character or blank as it stands
  BadEscape,      // "%" not followed by two hex digits, or an escaped NUL
  TooManyParams,  // more than kMaxParams, or a name or value over kMaxParamText
};

struct RequestTarget {
  TargetStatus status = TargetStatus::Ok;
  std::string path;  // percent-decoded; compared only with the server's fixed paths
  std::array<QueryParam, kMaxParams> params;
  std::size_t paramCount = 0;
};

// Splits at the first "?", decodes "%XX" (and "+" as a blank in the query) and cuts the
// query at "&" and "="; a fragment ("#...") is dropped.
RequestTarget parseRequestTarget(std::string_view raw);

// The value of a parameter, or nullptr.
const std::string* paramValue(const RequestTarget& target, std::string_view name);
// A parameter read as a whole number lo..hi; fallback when absent or not such a number.
int paramNumber(const RequestTarget& target, std::string_view name, int lo, int hi, int fallback);

}  // namespace rennserver
