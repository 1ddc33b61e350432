// The timing program: sets a race up, or times the next run of a race and records it.
#include "flow.h"
#include "runtime.h"
#include "textui.h"

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  int exitCode = runZeitnahm();
  showCursor();
  plat::endProgram(exitCode);
}
