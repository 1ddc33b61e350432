// Switches every output of the track equipment off: lamps, signal, display enable, digits.
#include "bahnio/bahnio.h"
#include "platform/runtime.h"
#include "textui/textui.h"

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  initTrackHardware();
  clearChain();
  plat::endProgram(0);
}
