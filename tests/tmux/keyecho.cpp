// Test program for the real-terminal test: reads keys and appends each key code as a
// line to the file named by its argument; the key q ends it.
#include <cstdio>

#include "platform/runtime.h"
#include "textui/textui.h"

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  setColours(15, 1, true);
  writeAt(1, 1, "Tasten:");
  std::FILE* log = std::fopen(plat::argument(1).c_str(), "a");
  if (log == nullptr) plat::runtimeError(2);
  for (int row = 2;; row = row < 25 ? row + 1 : 2) {
    KeyCode code = readKeyCode();
    std::fprintf(log, "%d\n", code);
    std::fflush(log);
    writeAt(1, row, std::to_string(code) + "   ");
    if (code == 'q') break;
  }
  std::fclose(log);
  plat::endProgram(0);
}
