// The printout module zvprintout.so: the printer targets that need libcups, fontconfig and
// FreeType, kept out of the programs so that no program maps these libraries before it prints.
// Both sides are built from this header; the entry's name carries the version of the seam, so a
// module of another build is refused instead of called.
#pragma once

#include "printerbackend.h"

// The module's file name and its one entry.
inline constexpr const char* kPrintoutModuleFile = "zvprintout.so";
inline constexpr const char* kPrintoutEntryName = "zvPrintoutBackendV2";

// The backend of a module target ("cups-raw:QUEUE", "cups:QUEUE", "pdf:PATH"), owned by the
// caller; nullptr for any other target.
extern "C" plat::PrinterBackend* zvPrintoutBackendV2(const char* target);
using PrintoutEntry = plat::PrinterBackend* (*)(const char* target);
