// The screen save stack (25 levels, the start screen on level 1) and the heap check.
#pragma once

#include <cstdint>

#include "screen.h"

constexpr int kMaxScreenLevels = 25;

void pushScreen();
void popScreen();
int screenStackDepth();
void ensureHeap(int32_t bytes);

// Something drawn over the whole screen: notes window and cursor, pushes the screen and
// takes the full window. endOverlay pops the screen and puts the normal colours, the
// window and the cursor back.
WindowState beginOverlay();
void endOverlay(const WindowState& window);
