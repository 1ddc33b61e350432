// The selection list of the suite: highlights one entry, shows its description on row 25.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "screen.h"

struct MenuEntry {
  Text title;
  uint8_t x = 1;
  uint8_t y = 1;
  Text description;
};

constexpr int kMaxMenuEntries = 20;
using MenuEntries = std::array<MenuEntry, kMaxMenuEntries + 1>;  // entries 1..20; 0 unused

// Returns the chosen entry (1..count) after Enter, 0 after Esc.
uint8_t runMenu(const MenuEntries& entries, int count, int initial, bool horizontal);
// As runMenu; a key of extraKeys also ends it, with the entry highlighted then. endingKey
// is the key that ended the menu (Enter, Esc or one of extraKeys).
uint8_t runMenuWithKeys(const MenuEntries& entries, int count, int initial, bool horizontal,
                        std::string_view extraKeys, KeyCode& endingKey);

// Writes a description or hint centred on row 25 in hintColour, the row cleared first.
void showHintRow(std::string_view text);
void clearHintRow();
