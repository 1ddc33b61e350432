// Running one program of the suite in the foreground, as the launcher's child in the
// launcher's own process group, so that the terminal's signals reach both.
#pragma once

#include <string>
#include <vector>

// How a program ended.
struct ChildEnd {
  int exitCode = -1;  // when it exited
  int signal = 0;     // when a signal ended it
};

// Takes over the signals: SIGTERM, SIGHUP, SIGINT and SIGQUIT sent to the launcher are
// passed on to the running program, and the launcher ends once it has ended (endSignal()).
// Ctrl+Z stops the launcher only after the program has stopped (and so restored the
// terminal); fg continues both. Every other signal that would end the launcher (a fault of
// its own, SIGABRT, SIGUSR1 ...) first ends the running program and gives the terminal back
// (its modes, and screenReset, the bytes that leave the program's screen), then ends the
// launcher by that signal; SIGXFSZ is ignored. A program outliving a launcher killed
// outright gets SIGHUP. Call once, before the first program.
void startSignalHandling(const std::string& screenReset);
// The terminating signal that arrived, 0 when none.
int endSignal();
// Between programs: stops the launcher when a stop was asked for.
void stopIfRequested();
// Ends the launcher by that signal, with its default effect.
[[noreturn]] void endBySignal(int signal);

// Runs path with the arguments (argv[0] is the program's name) and waits for it to end.
ChildEnd runChild(const std::string& path, const std::vector<std::string>& args);
