// The program's run: its arguments, the end with an exit code, run-time errors the way the PC
// reported them ("Runtime error N", exit code N), the data folder and the ZV_ variables. A
// leaf: it knows no backend; platform/startup/startup.h wires them and sets what is set here.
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

// Longest pause after a lone Esc that ZV_ESCDELAY may ask for, in ms.
constexpr int64_t kMaxEscapeDelayMs = 2000;

// True when the keys come from a script (ZV_KEYS) and the screen goes to dumps.
bool runningHeadless();

// Ends the program: the functions of atProgramEnd, then the start-up's end (final screen
// dump, terminal restored), then the exit code.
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

// For the start-up only: what it found, and its own end (run after the cleanups).
void setProgramArguments(int argc, char** argv);
void setRunningHeadless(bool headless);
void setHeapFreeBytes(int64_t bytes);
void setProgramEndHook(void (*hook)());
// Runs the functions of atProgramEnd, last registered first, each once.
void runProgramEndCleanups();

}  // namespace plat
