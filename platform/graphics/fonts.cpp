#include "fonts.h"

#include "composedglyphs.h"

#ifndef ZV_HERSHEY_DIR
#define ZV_HERSHEY_DIR "/usr/share/hershey-fonts"
#endif

namespace gfx {

namespace {

constexpr const char* kFontFiles[4] = {"rowmant.jhf", "rowmans.jhf", "scripts.jhf", "scriptc.jhf"};

struct FontTable {
  HersheyFont faces[4];
  bool tried = false;
  bool loaded = false;
  std::string error;
};

FontTable& table() {
  static FontTable t;
  return t;
}

}  // namespace

bool loadFonts(std::string& error) {
  FontTable& t = table();
  if (!t.tried) {
    t.tried = true;
    t.loaded = true;
    for (int f = 0; f < 4 && t.loaded; ++f) {
      std::string path = std::string(ZV_HERSHEY_DIR) + "/" + kFontFiles[f];
      if (!readHersheyFont(path, t.faces[f], t.error)) {
        t.loaded = false;
      } else if (!addComposedGlyphs(t.faces[f])) {
        t.error = path + ": kein Platz für die zusammengesetzten Buchstaben";
        t.loaded = false;
      }
    }
  }
  error = t.error;
  return t.loaded;
}

const HersheyFont& fontData(Font font) { return table().faces[static_cast<int>(font)]; }

}  // namespace gfx
