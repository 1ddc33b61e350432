// Loading one recorded run into the run data the diagrams draw.
#pragma once

#include "statstate.h"

// Reads run r of the protocol (the record after the marker of run r - 1), drivers in the
// order of the file. A file that is no longer a protocol ends the program with "Fataler
// Fehler -Programmabbruch-"; a damaged file, a missing run and a run with more than 50
// drivers are refused with a message (false, nothing loaded). Outside allRunsMode
// lapScaleMax is this run's own; within it, the largest of the series so far.
bool loadRunData(int r);
// Releases the loaded run's drivers.
void releaseRunData();
// The title of run r in the diagrams.
Text statisticsRunTitle(int r);
