// The page model as an A4 PDF in the monospaced face fontconfig finds (DejaVu Sans Mono from
// fonts-dejavu-core), embedded with the glyphs used; every character sits on the printer's
// grid, and a line's text is one string in the order printed.
#pragma once

#include <string>
#include <string_view>

#include "pagemodel.h"

namespace plat {

// Renders every page of the model into pdf. False with a German message (CP437) when the
// face is missing or cannot be read; pdf is then empty.
bool renderPdf(const PageModel& model, std::string& pdf, std::string& message);
// The dot-matrix stream laid out and drawn a page at a time, so that only the page being
// laid out is held as a model; the same PDF as renderPdf(layOutStream(stream)).
bool renderStreamPdf(std::string_view stream, std::string& pdf, std::string& message);

// Replaces path with the bytes (platform/files/filereplace.h), so a failed write leaves any
// old file whole. False with a German message (CP437) that names the reason.
bool writePdfFile(std::string_view pdf, const std::string& path, std::string& message);

}  // namespace plat
