// Test driver: a text program that runs one library scenario chosen by its first argument,
// for the paths that end the program and for whole-screen dumps.
//   stack            push screens until the library ends the program
//   ensureheap N     ensureHeap(N)
//   errorbox TEXT    one error box
//   chooser MASK     chooseFile(MASK); prints the chosen path
//   field TYPE LEN   one inverse input field with a label and a hint; prints text and key
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/runtime.h"
#include "textui/textui.h"

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  std::string scenario = plat::argument(1);
  if (scenario == "stack") {
    setColours(14, 1, true);
    writeAt(1, 1, "Bild");
    for (;;) {
      std::printf("depth %d\n", screenStackDepth());
      std::fflush(stdout);
      pushScreen();
    }
  } else if (scenario == "ensureheap") {
    ensureHeap(std::atoi(plat::argument(2).c_str()));
    std::printf("heap ok\n");
  } else if (scenario == "errorbox") {
    setColours(15, 1, true);
    errorBox(plat::argument(2));
    std::printf("box closed\n");
  } else if (scenario == "chooser") {
    setColours(15, 1, true);
    std::printf("chosen %s\n", chooseFile(plat::argument(2)).c_str());
  } else if (scenario == "field") {
    setColours(15, 1, true);
    Text result;
    KeyCode key = 0;
    inputField(result, 10, 8, std::atoi(plat::argument(3).c_str()),
               static_cast<FieldType>(std::atoi(plat::argument(2).c_str())), false, true, false,
               "Eingabe:", "", "Hilfe mit Alt+H", key);
    std::printf("text %s key %d\n", plat::cp437ToUtf8(result).c_str(), key);
  } else {
    std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    plat::endProgram(2);
  }
  plat::endProgram(0);
}
