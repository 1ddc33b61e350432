/*
 * Opens SDL2 once, on first use, and looks up its functions by name; a failed open is remembered
 * and not tried again.
 */
#include "sdlload.h"

#include <dlfcn.h>

#include <mutex>

namespace plat {

void* sdlLibrary() {
  static std::once_flag once;
  static void* library = nullptr;
  std::call_once(once, [] {
    library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) library = dlopen("libSDL2.so", RTLD_NOW | RTLD_LOCAL);
  });
  return library;
}

void* sdlSymbol(const char* name) {
  void* library = sdlLibrary();
  return library ? dlsym(library, name) : nullptr;
}

}  // namespace plat
