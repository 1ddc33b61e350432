// The terminal session on pipes instead of a terminal, for tests and benchmarks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "terminal_session.h"

namespace plat {

bool openTerminalOnPipes(const char* termType, PipeTerminal& pipes, std::string& error) {
  int outPipe[2], inPipe[2];
  if (pipe(outPipe) != 0) {
    error = "no pipe";
    return false;
  }
  if (pipe(inPipe) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    error = "no pipe";
    return false;
  }
  fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
  fcntl(outPipe[1], F_SETPIPE_SZ, 1 << 20);  // a whole screen fits without a reader
  pipes.out = fdopen(outPipe[1], "w");
  pipes.in = fdopen(inPipe[0], "r");
  pipes.outputFd = outPipe[0];
  pipes.inputFd = inPipe[1];
  // A pipe has no size of its own: ncurses takes it from these.
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  if (pipes.out != nullptr && pipes.in != nullptr &&
      openTerminalOn(termType, pipes.out, pipes.in, true, error))
    return true;
  if (error.empty()) error = "no stream on the pipes";
  closeTerminalOnPipes(pipes);
  return false;
}

void closeTerminalOnPipes(PipeTerminal& pipes) {
  closeTerminal();
  if (pipes.out != nullptr) std::fclose(pipes.out);
  if (pipes.in != nullptr) std::fclose(pipes.in);
  if (pipes.outputFd >= 0) close(pipes.outputFd);
  if (pipes.inputFd >= 0) close(pipes.inputFd);
  pipes = PipeTerminal{};
}

}  // namespace plat
