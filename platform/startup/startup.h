// Program start: reads the ZV_ variables and wires the backends they choose (console,
// keyboard, clock, sound), restores the terminal on fatal signals.
#pragma once

namespace plat {

// Ends the program (exit code 125, kMalformedVariableExit) when a ZV_ variable is malformed,
// and with run-time error 162 when the terminal cannot be used.
void startPlatform(int argc, char** argv);

}  // namespace plat
