// The suite's text: CP437 bytes, exactly as its files hold them. Global names: the whole
// suite speaks of Text (literals through the _cp of platform/cp437.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/cp437.h"

// A text of the suite: CP437 bytes, at most 79 characters where the library takes it.
using Text = std::string;
constexpr std::size_t kMaxText = 79;

// Cuts a text to the library's 79 characters.
inline std::string_view cutText(std::string_view text) {
  return text.size() > kMaxText ? text.substr(0, kMaxText) : text;
}
