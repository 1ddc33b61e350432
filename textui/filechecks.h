// The file checks of the text programs: the names and checks of the base layer, and the
// question before a file is written.
#pragma once

#include <string_view>

#include "platform/text/filenames.h"

// Whether the caller may write the file: an existing one (asked first when ask is set), or
// a new one that can be created; otherwise an error box and false.
bool confirmTargetFile(std::string_view name, bool ask);
