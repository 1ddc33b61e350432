#include "loadermessage.h"

#include "platform/cp437.h"
#include "printoutmodule.h"

namespace plat {
namespace {

struct LibraryPackage {
  std::string_view soname;
  std::string_view package;
};

// The libraries the module links, and the Debian packages that hold them.
constexpr LibraryPackage kPackages[] = {
    {"libcups.so.2", "libcups2"},         {"libfontconfig.so.1", "libfontconfig1"},
    {"libfreetype.so.6", "libfreetype6"}, {"libz.so.1", "zlib1g"},
    {"libstdc++.so.6", "libstdc++6"},     {"libgcc_s.so.1", "libgcc-s1"},
};

// How the message names an object: by its package where it is one the module links.
std::string objectName(std::string_view soname) {
  if (soname == kPrintoutModuleFile) return "Druckmodul " + std::string(soname);
  for (const LibraryPackage& known : kPackages)
    if (soname == known.soname) return "Paket " + std::string(known.package);
  return "Bibliothek " + utf8ToCp437(soname);
}

}  // namespace

std::string moduleLoadMessage(bool moduleFound, std::string_view loaderError) {
  if (!moduleFound) return objectName(kPrintoutModuleFile) + " fehlt";
  // The loader's text begins with the object it failed on and a colon. A bare name (no
  // folder) is a library it searched for and did not find; a path is an object it found
  // but could not use, and the rest of the text (perhaps translated) says why.
  std::size_t colon = loaderError.find(": ");
  if (colon == 0 || colon == std::string_view::npos)
    return objectName(kPrintoutModuleFile) + " unbrauchbar";
  std::string_view object = loaderError.substr(0, colon);
  std::size_t slash = object.rfind('/');
  if (slash == std::string_view::npos) return objectName(object) + " fehlt";
  return objectName(object.substr(slash + 1)) +
         " unbrauchbar: " + utf8ToCp437(loaderError.substr(colon + 2));
}

}  // namespace plat
