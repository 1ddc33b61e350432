#include "sound.h"

namespace plat {

namespace {
SoundSink* g_sink = nullptr;
int g_count = 0;
}  // namespace

void setSoundSink(SoundSink* sink) { g_sink = sink; }

void playTone(int frequencyHz, int durationMs) {
  ++g_count;
  if (g_sink != nullptr) g_sink->tone(frequencyHz, durationMs);
}

int toneCount() { return g_count; }

}  // namespace plat
