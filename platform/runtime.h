// Program start and end: picks the backends from the environment, ends with an exit
// code, reports run-time errors the way the PC did ("Runtime error N", exit code N).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// PC run-time error numbers.
enum RuntimeErrorNumber : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kReadError = 100,
  kWriteError = 101,
  kInvalidNumericFormat = 106,
  // The screen cannot be started (no terminal, an unknown or unusable type, under 80 x 25):
  // the PC's "hardware failure", a code no menu entry uses.
  kScreenUnavailable = 162,
};

// Exit code of a malformed ZV_ variable.
constexpr int kMalformedVariableExit = 125;

// Reads the ZV_ variables and sets up console, keyboard, clock and sound.
void startPlatform(int argc, char** argv);
bool runningHeadless();

// Ends the program: final screen dump, terminal restored, exit code.
[[noreturn]] void endProgram(int exitCode);
// Ends the program with "Runtime error N" on standard error and exit code N.
[[noreturn]] void runtimeError(int errorNumber);

int argumentCount();
std::string argument(int index);  // 1-based; empty when absent

// Free heap as the heap check sees it (ZV_HEAP in headless runs).
int64_t heapFreeBytes();

// True when path names a regular file (links followed).
bool isRegularFile(const std::string& path);

// Path of a suite data file: the current directory first, then the installed data folder.
// Empty when neither holds it.
std::string findDataFile(std::string_view fileName);
// The running program's own file (from /proc/self/exe); empty when it cannot be read.
std::string programPath();

// The value of an environment variable; nullptr when it is unset or empty.
const char* environmentValue(const char* name);
// True when text is a decimal whole number from min to max (no sign, blanks or other
// characters); value is then set.
bool wholeNumberIn(const char* text, int64_t min, int64_t max, int64_t& value);
// The pause after a lone Esc in a terminal, in ms: ZV_ESCDELAY (checked at start), else
// ncurses' own ESCDELAY when it is valid, else 25.
int escapeDelayMs();

// Registers a function run on every way out (normal end, errors, fatal signals).
void atProgramEnd(void (*cleanup)());

}  // namespace plat
