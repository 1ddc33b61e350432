// Modal boxes: the red error box, the blue note box and the green J/N query. Each leaves
// screen, colours, window and cursor exactly as they were.
#pragma once

#include <string_view>

#include "screen.h"

void errorBox(std::string_view message);
void noteBox(int x, int y, std::string_view title, std::string_view message);
bool askYesNo(int x, int y, std::string_view title, std::string_view question);
bool askYesNoColoured(int x, int y, int fg, int bg, std::string_view title,
                      std::string_view question);

// The error box drawn over the screen without saving it, for aborts that end the program.
void errorBoxWithoutSaving(std::string_view message);
