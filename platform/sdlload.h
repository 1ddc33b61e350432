// SDL2 opened at run time, so that a program that never sounds a tone or opens the graphics
// screen maps no display or audio library. Types come from SDL's own headers.
#pragma once

namespace plat {

// The SDL2 shared library, opened on the first call (thread-safe); nullptr when it is not
// installed.
void* sdlLibrary();
// The address of an SDL2 function by name; nullptr when SDL2 or the function is missing.
void* sdlSymbol(const char* name);

// Usage: auto openAudio = sdlFunction<decltype(SDL_OpenAudioDevice)>("SDL_OpenAudioDevice");
template <class F>
F* sdlFunction(const char* name) {
  return reinterpret_cast<F*>(sdlSymbol(name));
}

}  // namespace plat
