// The timing program: sets a race up, or times the next run of a race and records it.
#include "flow.h"
#include "platform/runtime.h"
#include "textui/textui.h"

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  int exitCode = runZeitnahm();
  showCursor();
  plat::endProgram(exitCode);
}
