// Live view of the simulated track equipment: the traffic light, the four digits, display
// enable and signal as the chain last latched them; Space interrupts the light barrier.
#include <string>

#include "bahnio/bahnio.h"
#include "platform/port/portview.h"
#include "platform/runtime.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"
#include "textui/textui.h"

namespace {

constexpr int kDigitPositions[4] = {kChainDigit1, kChainDigit2, kChainDigit3, kChainDigit4};

// Numerals 3 wide and 5 high; codes 10..14 show a bar, 15 nothing.
const char* const kFont[16][5] = {
    {"###", "# #", "# #", "# #", "###"}, {"  #", "  #", "  #", "  #", "  #"},
    {"###", "  #", "###", "#  ", "###"}, {"###", "  #", "###", "  #", "###"},
    {"# #", "# #", "###", "  #", "  #"}, {"###", "#  ", "###", "  #", "###"},
    {"###", "#  ", "###", "# #", "###"}, {"###", "  #", "  #", "  #", "  #"},
    {"###", "# #", "###", "# #", "###"}, {"###", "# #", "###", "  #", "###"},
    {"   ", "   ", "###", "   ", "   "}, {"   ", "   ", "###", "   ", "   "},
    {"   ", "   ", "###", "   ", "   "}, {"   ", "   ", "###", "   ", "   "},
    {"   ", "   ", "###", "   ", "   "}, {"   ", "   ", "   ", "   ", "   "},
};

bool bitAt(uint32_t latched, int position) { return ((latched >> (position - 1)) & 1u) != 0; }

void drawLamp(int x, int y, int colour, bool lit) {
  if (lit) {
    writeColouredAt(x, y, static_cast<uint8_t>(colour), "████"_cp);
    writeColouredAt(x, y + 1, static_cast<uint8_t>(colour), "████"_cp);
  } else {
    writeColouredAt(x, y, 8, "┌──┐"_cp);
    writeColouredAt(x, y + 1, 8, "└──┘"_cp);
  }
}

void drawDigit(int x, int y, int code, bool enabled) {
  for (int row = 0; row < 5; ++row) {
    std::string cells;
    for (int col = 0; col < 3; ++col) cells += kFont[code][row][col] == '#' ? "██"_cp : "  ";
    writeColouredAt(x, y + row, enabled ? 12 : 8, cells);
  }
}

void drawStatic() {
  setColours(15, 1, false);
  drawFrame(1, 1, 80, 24, kFrameDouble, true, " Streckenanzeige "_cp,
            " Simulierter Parallelport "_cp);
  writeAt(9, 5, "Ampel");
  writeAt(36, 5, "Digitalanzeige");
  showHintRow("Leertaste: Lichtschranke unterbrechen    Esc: Ende"_cp);
}

void drawState(const plat::PortViewSnapshot& s, int interruptionsSent) {
  uint32_t l = s.latched;
  drawLamp(9, 7, 12, bitAt(l, kChainRed));
  drawLamp(9, 10, 14, bitAt(l, kChainYellow));
  drawLamp(9, 13, 10, bitAt(l, kChainGreen));
  bool enabled = bitAt(l, kChainDisplayEnable);
  std::string codes;
  for (int d = 0; d < 4; ++d) {
    int code = static_cast<int>((l >> (kDigitPositions[d] - 1)) & 0xFu);
    drawDigit(24 + d * 8, 7, code, enabled);
    codes += std::to_string(code) + (d < 3 ? " " : "");
  }
  writeAt(24, 13, "Codes: " + codes + "          ");
  writeAt(24, 16, std::string("Anzeige       : ") + (enabled ? "ein" : "aus"));
  if (bitAt(l, kChainSignal))
    writeColouredAt(24, 17, 14, "Signal        : ein");
  else
    writeAt(24, 17, "Signal        : aus");
  if (s.barrier != 0)
    writeColouredAt(24, 19, 14, "Lichtschranke : unterbrochen");
  else
    writeAt(24, 19, "Lichtschranke : frei        ");
  writeAt(24, 20, "Unterbrechungen gesendet: " + std::to_string(interruptionsSent));
  std::string source = s.latchCount == 0 ? std::string("noch nichts übernommen"_cp)
                                         : "Port " + std::to_string(s.portBase) + ", Programm " +
                                               s.writerName + ", " + std::to_string(s.latchCount) +
                                               std::string(" Übernahmen"_cp);
  writeAt(3, 22, source + std::string(76 - source.size(), ' '));
}

}  // namespace

int main(int argc, char** argv) {
  startTextProgram(argc, argv);
  std::string error;
  std::string path = plat::portViewPath(error);
  plat::PortViewPage* page = path.empty() ? nullptr : plat::mapPortView(path, error);
  if (page == nullptr) {
    errorBox((std::string("Keine Streckenanzeige möglich: "_cp) + error).substr(0, 70));
    plat::endProgram(0);
  }
  hideCursor();
  drawStatic();
  int interruptionsSent = 0;
  plat::PortViewSnapshot shown;
  bool redrawWanted = true;
  for (;;) {
    plat::PortViewSnapshot now = plat::readPortView(*page);
    if (redrawWanted || now.latchCount != shown.latchCount || now.barrier != shown.barrier ||
        now.writerPid != shown.writerPid || now.writerName != shown.writerName) {
      drawState(now, interruptionsSent);
      shown = now;
      redrawWanted = false;
    }
    // Until the next frame is due, then the page again: a latch is shown with the next frame.
    if (!plat::waitForKey(plat::frameWaitMicros())) continue;
    KeyCode key = readKeyCode();
    if (key == kKeyEsc) break;
    if (key == kKeySpace) {
      plat::requestInterruption(*page);
      ++interruptionsSent;
      redrawWanted = true;
    }
  }
  plat::unmapPortView(page);
  showCursor();
  plat::endProgram(0);
}
