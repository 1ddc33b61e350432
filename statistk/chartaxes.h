// What the charts share: the axes of the lap curves and the bar chart, and the colours and
// fill patterns of the drivers.
#pragma once

#include <string_view>

#include "platform/graphics/graphics.h"
#include "textui/screen.h"

// Driver i's colour 1..15 and fill pattern 1..11, starting over after the last; colour 0
// (black on black) never comes.
int driverColour(int driver);
int driverPattern(int driver);

// Pixels per lap on the y axis: (maxY - 130) div lapScaleMax; 0 for a run without laps.
int lapStepPx(int lapScaleMax);
// The x axis, the y axis and the y label "gefahrene Runden", in white.
void drawCommonAxes();
// The y ticks and their labels 1 .. lapScaleMax.
void drawLapTicks(int lapScaleMax);

// Text style and justification in one call.
void setText(gfx::Font font, int sizeFactor, gfx::HorizontalJustify horizontal,
             gfx::VerticalJustify vertical, gfx::Direction direction = gfx::Direction::Horizontal);
// The text cut at its end so that it takes at most widthPx in the current font and size.
Text fitToWidth(std::string_view text, int widthPx);

// Titles of the lap curves and the mean-time chart: the run title in triplex, the event
// title in script above it, both centred, in green.
void drawCentredTitles(std::string_view runTitle, std::string_view eventTitle);
