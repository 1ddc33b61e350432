#include "drawstate.h"
#include "mouse.h"
namespace gfx {
namespace { bool g_open = false; }
bool openGraphics() { resetCanvas(); g_open = true; return true; }
const char* graphicsFailure() { return ""; }
void closeGraphics() { g_open = false; }
bool graphicsOpen() { return g_open; }
bool graphicsInWindow() { return false; }
void noteDrawn() {}
void present() {}
MouseResetResult mouseReset() { return {}; }
void mouseShow() {}
void mouseHide() {}
MousePosition mouseGetPosition() { return {}; }
void mouseSetPosition(int, int) {}
MousePressInfo mouseGetPressInfo(int) { return {}; }
void mouseSetRanges(int, int, int, int) {}
void mouseSetSensitivity(int, int, int) {}
}  // namespace gfx
namespace gfx { plat::PcKey readGraphicsKey() { return plat::readPcKey(); } }
