// The exit codes by which one program hands the race over to the next through the launcher.
#pragma once

// zeitnahm: the next run is the first final; the launcher runs finale.
inline constexpr int kExitToFinals = 99;
// finale: the finals file is written; the launcher starts "zeitnahm FINALE".
inline constexpr int kExitFinalsWritten = 77;
