#include "drawstate.h"
namespace gfx {
void outTextXY(int, int, std::string_view) {}
int textWidth(std::string_view) { return 0; }
int textHeight(std::string_view) { return 0; }
}  // namespace gfx
