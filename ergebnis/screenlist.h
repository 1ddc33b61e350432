// A ranked sheet on the screen: the framed table of places, 18 drivers a page.
#pragma once

#include "racefiles/results.h"

inline constexpr int kScreenRowsPerPage = 18;

// Shows the sheet under the two title rows (row 1 may be empty) and waits for Enter. More
// drivers than a page holds: Enter and PgDn show the next page, PgUp the one before; Enter
// on the last page ends.
void showSheet(const ResultSheet& sheet, std::string_view titleRow1, std::string_view titleRow2);
