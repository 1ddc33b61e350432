// Terminal bytes in a readable form for failure messages: ESC as \e, other control and
// non-ASCII bytes as \xNN.
#pragma once

#include <cstdio>
#include <string>

inline std::string shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char buf[8];
    if (c == 27)
      out += "\\e";
    else if (c < 32 || c >= 127)
      std::snprintf(buf, sizeof buf, "\\x%02x", c), out += buf;
    else
      out += static_cast<char>(c);
  }
  return out;
}
