// The screen save stack (25 levels, the start screen on level 1) and the heap check.
#pragma once

#include <cstdint>

constexpr int kMaxScreenLevels = 25;

void pushScreen();
void popScreen();
int screenStackDepth();
void ensureHeap(int32_t bytes);
