// Tones: a real tone through the sound device where one opens, else the terminal bell;
// headless runs record each tone instead (ZV_SOUND). Tones are queued, never waited for.
#pragma once

namespace plat {

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void tone(int frequencyHz, int durationMs) = 0;
};

void setSoundSink(SoundSink* sink);
void playTone(int frequencyHz, int durationMs);
int toneCount();

}  // namespace plat
