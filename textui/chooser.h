// The full-screen file chooser: a directory in six columns of 120 slots, walking into
// subdirectories, returning the full path of the chosen file.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen.h"

constexpr int kChooserSlots = 120;

// One slot of the listing.
struct DirEntry {
  uint8_t x = 0;
  uint8_t y = 0;
  Text name;      // up to 12 characters shown, "/" appended for a directory, blank-filled
  Text fullName;  // the whole name as the directory holds it ("/" for a directory)
  Text attributes = ".....";
  Text time = "00:00";
  Text date = "00.00.0000";
  int32_t size = 0;
};

// Returns the directory part of the mask followed by the chosen name, or the empty text
// after Esc or when the directory cannot be read. An empty mask lists "*.*" of the cwd.
Text chooseFile(std::string_view mask);

// The mask with its empty parts filled: cwd + "/", "*", ".*".
Text normaliseMask(std::string_view mask);
