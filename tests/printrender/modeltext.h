// A page model as readable lines, one a run: page, line, column, attributes, text.
#pragma once

#include <string>

#include "platform/printer/render/pagemodel.h"

std::string attributeLetters(uint16_t attributes);
std::string runLine(const plat::TextRun& run);
std::string modelText(const plat::PageModel& model);
