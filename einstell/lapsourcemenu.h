// The lap counter's settings (zaehler.cfg): which device, the start light at the device, and
// which lane, transponder or car counts for which driver position.
#pragma once

// Runs the dialogue; every accepted change rewrites the file.
void editLapSource();
