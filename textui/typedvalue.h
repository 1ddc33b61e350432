// How a refused typed value is answered everywhere in the suite: one beep and a short German
// hint on row 25 that says what is wanted; the hint stays until the caller clears the row.
#pragma once

#include <string_view>

#include "screen.h"

// "Bitte eine ganze Zahl von lo bis hi eingeben".
Text wholeNumberHint(int lo, int hi);
// The hint of an input field whose content its type refuses ("Bitte J oder N eingeben" ...);
// empty for a text field, which refuses nothing.
Text fieldTypeHint(uint8_t fieldType);
// Beeps once and shows the hint on row 25 (the current colours are kept).
void refuseTypedValue(std::string_view hint);
