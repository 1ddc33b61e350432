// The printer profile: the printer's name and its 43 control functions, preset for the
// suite's dot-matrix printer and replaceable line by line from STANDARD.DT.
#pragma once

#include <array>

#include "textui/screen.h"

inline constexpr int kProfileEntries = 44;  // 0 the name, 1..43 the functions
inline constexpr const char* kPrinterProfileName = "STANDARD.DT";

using PrinterProfile = std::array<Text, kProfileEntries>;

extern PrinterProfile printerProfile;

// Entry k of the defaults: the name, or the function name filled to 29 characters, ": "
// and its codes.
Text defaultProfileEntry(int entry);
// Sets the defaults, then takes the lines of the file (STANDARD.DT in the current
// directory, else in the installed data folder when path is empty) that have the layout.
// A file shorter than 44 lines is ignored.
void loadPrinterProfile(PrinterProfile& profile, const std::string& path = "");
