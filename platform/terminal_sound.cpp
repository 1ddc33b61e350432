// Tones of a real machine: a square wave queued on an SDL audio device, opened at the
// first tone; where no device opens, the terminal bell.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "terminal.h"
#include "terminal_session.h"

namespace plat {

namespace {

constexpr int kSampleRate = 44100;
constexpr int16_t kAmplitude = 4000;

class MachineSoundSink : public SoundSink {
 public:
  ~MachineSoundSink() override {
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }

  void tone(int frequencyHz, int durationMs) override {
    if (durationMs <= 0) return;
    if (!tried_) openDevice();
    if (device_ == 0) {
      terminalBell();
      return;
    }
    // Queued behind the tones before; the caller never waits for it.
    size_t count = static_cast<size_t>(kSampleRate) * static_cast<size_t>(durationMs) / 1000;
    samples_.resize(count);
    double period = frequencyHz > 0 ? static_cast<double>(kSampleRate) / frequencyHz : 0.0;
    for (size_t i = 0; i < count; ++i) {
      if (period < 2.0) {
        samples_[i] = 0;
        continue;
      }
      double phase = static_cast<double>(i) / period;
      phase -= static_cast<double>(static_cast<long>(phase));
      samples_[i] = phase < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
    }
    SDL_QueueAudio(device_, samples_.data(), static_cast<Uint32>(count * sizeof(int16_t)));
  }

 private:
  void openDevice() {
    tried_ = true;
    // Sound libraries may complain on standard error, which is the screen: keep them quiet.
    int savedStderr = -1;
    if (isatty(STDERR_FILENO)) {
      savedStderr = dup(STDERR_FILENO);
      int devNull = open("/dev/null", O_WRONLY);
      if (devNull >= 0) {
        dup2(devNull, STDERR_FILENO);
        close(devNull);
      }
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      const char* driver = SDL_GetCurrentAudioDriver();
      bool real = driver != nullptr && std::strcmp(driver, "dummy") != 0 &&
                  std::strcmp(driver, "disk") != 0;
      SDL_AudioSpec want{};
      want.freq = kSampleRate;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 512;
      SDL_AudioSpec have{};
      if (real) device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (device_ != 0)
        SDL_PauseAudioDevice(device_, 0);
      else
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (savedStderr >= 0) {
      dup2(savedStderr, STDERR_FILENO);
      close(savedStderr);
    }
  }

  bool tried_ = false;
  SDL_AudioDeviceID device_ = 0;
  std::vector<int16_t> samples_;
};

}  // namespace

std::unique_ptr<SoundSink> makeMachineSoundSink() { return std::make_unique<MachineSoundSink>(); }

}  // namespace plat
