// Tones of a real machine: a square wave queued on an SDL audio device; where no device
// opens, the terminal bell. The device is opened at the first tone, in the background, so
// neither start-up nor the timing loop ever waits for it; tones of that moment are kept
// and played once it is open.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "terminal.h"
#include "terminal_session.h"

namespace plat {

namespace {

constexpr int kSampleRate = 44100;
constexpr int16_t kAmplitude = 4000;
constexpr size_t kMaxPendingSamples = kSampleRate * 2;

void appendTone(std::vector<int16_t>& samples, int frequencyHz, int durationMs) {
  size_t count = static_cast<size_t>(kSampleRate) * static_cast<size_t>(durationMs) / 1000;
  double period = frequencyHz > 0 ? static_cast<double>(kSampleRate) / frequencyHz : 0.0;
  if (period < 2.0) {  // no frequency, or one above what the sample rate can carry: silence
    samples.insert(samples.end(), count, 0);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    double phase = static_cast<double>(i) / period;
    phase -= static_cast<double>(static_cast<long>(phase));
    samples.push_back(phase < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude));
  }
}

class MachineSoundSink;
MachineSoundSink* g_activeSink = nullptr;

class MachineSoundSink : public SoundSink {
 public:
  MachineSoundSink() { g_activeSink = this; }

  ~MachineSoundSink() override {
    settle();
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (g_activeSink == this) g_activeSink = nullptr;
  }

  void tone(int frequencyHz, int durationMs) override {
    if (durationMs <= 0) return;
    State state = Idle;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state = state_;
      if (state_ == Idle) {
        state_ = Opening;
        quietStandardError();
        opener_ = std::thread([this] { openDevice(); });
      }
      if (state_ == Opening) {
        if (pending_.size() < kMaxPendingSamples) appendTone(pending_, frequencyHz, durationMs);
        return;
      }
    }
    settle();
    if (state == Ready) {
      samples_.clear();
      appendTone(samples_, frequencyHz, durationMs);
      SDL_QueueAudio(device_, samples_.data(),
                     static_cast<Uint32>(samples_.size() * sizeof(int16_t)));
      return;
    }
    if (lostTones_) {  // the tones that came while the device failed to open
      lostTones_ = false;
      terminalBell();
    }
    terminalBell();
  }

  // Waits for a background open to end and gives standard error back.
  void settle() {
    if (opener_.joinable()) opener_.join();
    if (savedStderr_ >= 0) {
      dup2(savedStderr_, STDERR_FILENO);
      close(savedStderr_);
      savedStderr_ = -1;
    }
  }

  bool opening() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == Opening;
  }

 private:
  enum State { Idle, Opening, Ready, Failed };

  // Sound libraries may complain on standard error; on a terminal that is the screen.
  void quietStandardError() {
    if (!isatty(STDERR_FILENO)) return;
    savedStderr_ = dup(STDERR_FILENO);
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
      dup2(devNull, STDERR_FILENO);
      close(devNull);
    }
  }

  void openDevice() {
    SDL_AudioDeviceID device = 0;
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
      if (real) device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (device != 0)
        SDL_PauseAudioDevice(device, 0);
      else
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    device_ = device;
    if (device != 0 && !pending_.empty())
      SDL_QueueAudio(device, pending_.data(),
                     static_cast<Uint32>(pending_.size() * sizeof(int16_t)));
    lostTones_ = device == 0 && !pending_.empty();
    pending_.clear();
    state_ = device != 0 ? Ready : Failed;
  }

  std::mutex mutex_;
  State state_ = Idle;
  std::thread opener_;
  SDL_AudioDeviceID device_ = 0;
  std::vector<int16_t> pending_;
  std::vector<int16_t> samples_;
  bool lostTones_ = false;
  int savedStderr_ = -1;
};

}  // namespace

std::unique_ptr<SoundSink> makeMachineSoundSink() { return std::make_unique<MachineSoundSink>(); }

void settleMachineSound() {
  if (g_activeSink != nullptr) g_activeSink->settle();
}

bool machineSoundOpening() { return g_activeSink != nullptr && g_activeSink->opening(); }

}  // namespace plat
