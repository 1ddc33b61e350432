// Tones: a real tone through the sound device where one opens, else the terminal bell;
// headless runs record each tone instead (ZV_SOUND). Tones are queued, never waited for.
#pragma once

#include <memory>
#include <string>

namespace plat {

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void tone(int frequencyHz, int durationMs) = 0;
  // Waits until a device being opened in the background is open or has failed, so that
  // standard error is given back; called before the program leaves the terminal.
  virtual void settle() {}
};

void setSoundSink(SoundSink* sink);
void playTone(int frequencyHz, int durationMs);
int toneCount();
// settle() of the current sink.
void settleSound();

// Records every tone as a line "frequency duration" (empty path: only counts).
std::unique_ptr<SoundSink> makeRecordingSoundSink(const std::string& path);

}  // namespace plat
