// The page model as an A4 PDF: cairo draws it, pango finds the monospaced face (DejaVu Sans
// Mono from fonts-dejavu-core) and its glyphs; every character sits on the printer's grid.
#pragma once

#include <string>
#include <string_view>

#include "pagemodel.h"

namespace plat {

// Renders every page of the model into pdf. False with a German message (CP437) when the
// face is missing or cairo fails; pdf is then empty.
bool renderPdf(const PageModel& model, std::string& pdf, std::string& message);

// Replaces path with the bytes (platform/files/filereplace.h), so a failed write leaves any
// old file whole. False with a German message (CP437) that names the reason.
bool writePdfFile(std::string_view pdf, const std::string& path, std::string& message);

}  // namespace plat
