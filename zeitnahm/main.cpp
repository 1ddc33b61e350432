// The timing program: sets a race up, or times the next run of a race and records it.
#include <memory>

#include "flow.h"
#include "platform/runtime.h"
#include "program.h"
#include "textui/textui.h"

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  auto program = std::make_unique<TimingProgram>();  // some 100 kB: not on the stack
  int exitCode = runZeitnahm(*program);
  showCursor();
  plat::endProgram(exitCode);
}
