// The statistics program: diagrams of the runs of a protocol file.
#include "statmenu.h"
#include "textui/textui.h"

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  runStatisticsProgram();
}
