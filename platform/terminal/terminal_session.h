// The terminal session behind the terminal presenter and key source, openable on any
// pair of streams so that benchmarks and tests can drive it without a real terminal.
#pragma once

#include <cstdio>
#include <string>

namespace plat {

// Takes over the terminal of type termType (nullptr: $TERM) on the given streams: raw
// mode, keypad, colour pairs, signal handlers. checkSize refuses a terminal under 80 x 25.
bool openTerminalOn(const char* termType, FILE* out, FILE* in, bool checkSize, std::string& error);
// Ends the session and restores the terminal; safe to call when none is open.
void closeTerminal();
// Rings the terminal's bell while a session is open (the sound of a machine without a
// tone device).
void terminalBell();

// A session on two fresh pipes, 80 x 25, for tests and benchmarks: what the session writes
// is read back from outputFd (non-blocking); nothing is typed into inputFd.
struct PipeTerminal {
  FILE* out = nullptr;
  FILE* in = nullptr;
  int outputFd = -1;
  int inputFd = -1;
};
// Opens the session of type termType on the pipes; false with error set.
bool openTerminalOnPipes(const char* termType, PipeTerminal& pipes, std::string& error);
// Ends the session and closes both pipes.
void closeTerminalOnPipes(PipeTerminal& pipes);

}  // namespace plat
