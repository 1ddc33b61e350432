// Tones of a real machine: a square wave queued on an SDL audio device; where no device
// opens (or SDL2 is not installed), the terminal bell. SDL2 is loaded at the first tone, by
// a background thread that opens the device, feeds it the tones and closes it again once
// the queue has played out, so neither start-up nor the timing loop waits for it and no
// playback thread runs between tones.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sdlload.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_session.h"

namespace plat {

namespace {

constexpr int kSampleRate = 44100;
constexpr int16_t kAmplitude = 4000;
constexpr size_t kMaxPendingSamples = kSampleRate * 2;
// The device stays open this long after the queue has played out, so a burst of beeps
// does not open and close it for every tone.
constexpr auto kLingerAfterLast = std::chrono::milliseconds(300);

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

// The SDL functions the sound device needs, looked up in the library loaded at run time.
struct SdlAudio {
  decltype(SDL_InitSubSystem)* initSubSystem = nullptr;
  decltype(SDL_QuitSubSystem)* quitSubSystem = nullptr;
  decltype(SDL_GetCurrentAudioDriver)* currentAudioDriver = nullptr;
  decltype(SDL_OpenAudioDevice)* openAudioDevice = nullptr;
  decltype(SDL_PauseAudioDevice)* pauseAudioDevice = nullptr;
  decltype(SDL_QueueAudio)* queueAudio = nullptr;
  decltype(SDL_GetQueuedAudioSize)* queuedAudioSize = nullptr;
  decltype(SDL_CloseAudioDevice)* closeAudioDevice = nullptr;

  // False when SDL2 or one of its functions is missing.
  bool load() {
    initSubSystem = sdlFunction<decltype(SDL_InitSubSystem)>("SDL_InitSubSystem");
    quitSubSystem = sdlFunction<decltype(SDL_QuitSubSystem)>("SDL_QuitSubSystem");
    currentAudioDriver =
        sdlFunction<decltype(SDL_GetCurrentAudioDriver)>("SDL_GetCurrentAudioDriver");
    openAudioDevice = sdlFunction<decltype(SDL_OpenAudioDevice)>("SDL_OpenAudioDevice");
    pauseAudioDevice = sdlFunction<decltype(SDL_PauseAudioDevice)>("SDL_PauseAudioDevice");
    queueAudio = sdlFunction<decltype(SDL_QueueAudio)>("SDL_QueueAudio");
    queuedAudioSize = sdlFunction<decltype(SDL_GetQueuedAudioSize)>("SDL_GetQueuedAudioSize");
    closeAudioDevice = sdlFunction<decltype(SDL_CloseAudioDevice)>("SDL_CloseAudioDevice");
    return initSubSystem && quitSubSystem && currentAudioDriver && openAudioDevice &&
           pauseAudioDevice && queueAudio && queuedAudioSize && closeAudioDevice;
  }
};

class MachineSoundSink;
MachineSoundSink* g_activeSink = nullptr;

class MachineSoundSink : public SoundSink {
 public:
  MachineSoundSink() { g_activeSink = this; }

  ~MachineSoundSink() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (g_activeSink == this) g_activeSink = nullptr;
  }

  void tone(int frequencyHz, int durationMs) override {
    if (durationMs <= 0) return;
    bool bells = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (state_ != Failed) {
        if (state_ == Idle) {
          if (worker_.joinable()) worker_.join();  // it has ended: it set Idle last
          state_ = Opening;
          worker_ = std::thread([this] { serve(); });
        }
        if (pending_.size() < kMaxPendingSamples) appendTone(pending_, frequencyHz, durationMs);
      } else {
        bells = true;
      }
    }
    if (!bells) {
      wake_.notify_all();
      return;
    }
    if (lostTones_.exchange(false)) terminalBell();  // the tones of the failed open
    terminalBell();
  }

  // Waits until a device being opened is open or has failed, so that standard error is
  // given back.
  void settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return state_ != Opening; });
  }

  bool opening() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == Opening;
  }

 private:
  // Idle: no device and no thread; Opening, Playing: the worker serves the tones; Failed:
  // no device opens, the bell rings.
  enum State { Idle, Opening, Playing, Failed };

  // Sound libraries may complain on standard error; on a terminal that is the screen.
  static int quietStandardError() {
    if (!isatty(STDERR_FILENO)) return -1;
    int saved = dup(STDERR_FILENO);
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
      dup2(devNull, STDERR_FILENO);
      close(devNull);
    }
    return saved;
  }

  static void restoreStandardError(int saved) {
    if (saved < 0) return;
    dup2(saved, STDERR_FILENO);
    close(saved);
  }

  SDL_AudioDeviceID openDevice() {
    if (!sdl_.initSubSystem && !sdl_.load()) return 0;
    int savedStderr = quietStandardError();
    SDL_AudioDeviceID device = 0;
    if (sdl_.initSubSystem(SDL_INIT_AUDIO) == 0) {
      // SDL falls back to its silent drivers where no device opens; they count only when
      // the user asked for one by name.
      const char* driver = sdl_.currentAudioDriver();
      const char* asked = std::getenv("SDL_AUDIODRIVER");
      bool real = driver != nullptr &&
                  ((std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0) ||
                   (asked != nullptr && std::strcmp(asked, driver) == 0));
      SDL_AudioSpec want{};
      want.freq = kSampleRate;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 512;
      SDL_AudioSpec have{};
      if (real) device = sdl_.openAudioDevice(nullptr, 0, &want, &have, 0);
      if (device != 0)
        sdl_.pauseAudioDevice(device, 0);
      else
        sdl_.quitSubSystem(SDL_INIT_AUDIO);
    }
    restoreStandardError(savedStderr);
    return device;
  }

  void closeDevice(SDL_AudioDeviceID device) {
    sdl_.closeAudioDevice(device);
    sdl_.quitSubSystem(SDL_INIT_AUDIO);
  }

  // The worker: opens the device, queues the tones as they come, and closes the device and
  // ends once the queue has played out and no tone came for a while.
  void serve() {
    for (;;) {
      SDL_AudioDeviceID device = openDevice();
      std::unique_lock<std::mutex> lock(mutex_);
      if (device == 0) {
        lostTones_ = !pending_.empty();
        pending_.clear();
        state_ = Failed;
        changed_.notify_all();
        return;
      }
      state_ = Playing;
      changed_.notify_all();
      auto lastTone = std::chrono::steady_clock::now();
      while (!stopping_) {
        if (!pending_.empty()) {
          samples_.swap(pending_);
          pending_.clear();
          lock.unlock();
          sdl_.queueAudio(device, samples_.data(),
                          static_cast<Uint32>(samples_.size() * sizeof(int16_t)));
          lock.lock();
          lastTone = std::chrono::steady_clock::now();
          continue;
        }
        Uint32 queuedBytes = sdl_.queuedAudioSize(device);
        auto now = std::chrono::steady_clock::now();
        if (queuedBytes == 0 && now - lastTone >= kLingerAfterLast) break;
        auto playOutMs =
            std::chrono::milliseconds(queuedBytes / sizeof(int16_t) * 1000 / kSampleRate);
        wake_.wait_for(lock, queuedBytes > 0 ? playOutMs + std::chrono::milliseconds(5)
                                             : kLingerAfterLast - (now - lastTone));
      }
      state_ = Opening;  // closing: a tone now waits for the next open
      lock.unlock();
      closeDevice(device);
      lock.lock();
      if (stopping_ || pending_.empty()) {
        state_ = Idle;
        changed_.notify_all();
        return;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;     // a tone came, or the sink ends
  std::condition_variable changed_;  // the state changed
  State state_ = Idle;
  bool stopping_ = false;
  std::thread worker_;
  SdlAudio sdl_;
  std::vector<int16_t> pending_;
  std::vector<int16_t> samples_;
  std::atomic<bool> lostTones_{false};
};

}  // namespace

std::unique_ptr<SoundSink> makeMachineSoundSink() { return std::make_unique<MachineSoundSink>(); }

void settleMachineSound() {
  if (g_activeSink != nullptr) g_activeSink->settle();
}

bool machineSoundOpening() { return g_activeSink != nullptr && g_activeSink->opening(); }

}  // namespace plat
