// The sound of a real machine: tones through the sound system's own library (ALSA's
// libasound, opened at the first tone), else the bell the caller gives.
#pragma once

#include <memory>

#include "sound.h"

namespace plat {

// bell rings once for each tone that finds no device.
std::unique_ptr<SoundSink> makeMachineSoundSink(void (*bell)());
// True while the sound device of the last sink made is still being opened.
bool machineSoundOpening();

}  // namespace plat
