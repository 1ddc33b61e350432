// The text, number, time and date helpers, for the text programs: they live in the base
// layer (platform/text/) so that the file libraries use them without a screen.
#pragma once

#include "platform/text/conversions.h"
#include "screen.h"
