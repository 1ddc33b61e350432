// Tones of a real machine: a square wave written to the default PCM of ALSA (which a sound
// server such as PulseAudio or PipeWire serves through its ALSA plugin); where no device
// opens (or libasound is not installed), the bell. libasound is loaded at the first tone,
// by a background thread that opens the device, feeds it the tones and closes it again
// once they have played out, so neither start-up nor the timing loop waits for it and no
// playback thread runs between tones.
#include "machinesound.h"

#include <alsa/asoundlib.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat {

namespace {

constexpr unsigned kSampleRate = 44100;
constexpr int16_t kAmplitude = 4000;
constexpr size_t kMaxPendingSamples = kSampleRate * 2;
// What the device buffers: short, so a tone starts soon after it is asked for.
constexpr unsigned kLatencyMicros = 60000;
// Samples written at a time, so that an ending program is not held up by a long tone.
constexpr size_t kWriteSamples = kSampleRate / 50;
// The device stays open this long after the tones have played out, so a burst of beeps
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

// True when folder holds an entry whose name begins with prefix (and, with last, ends in
// it); "." and ".." do not count.
bool folderHolds(const char* folder, const char* prefix, char last = 0) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return false;
  bool found = false;
  std::size_t prefixLength = std::strlen(prefix);
  while (!found) {
    dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    std::size_t length = std::strlen(entry->d_name);
    found = entry->d_name[0] != '.' && std::strncmp(entry->d_name, prefix, prefixLength) == 0 &&
            (last == 0 || (length > 0 && entry->d_name[length - 1] == last));
  }
  closedir(dir);
  return found;
}

// libasound's own complaints would land on the screen.
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The libasound functions the sound device needs, looked up in the library loaded at run
// time. Types come from ALSA's own header; the library itself is not linked.
struct Alsa {
  void* library = nullptr;
  decltype(snd_pcm_open)* open = nullptr;
  decltype(snd_pcm_set_params)* setParams = nullptr;
  decltype(snd_pcm_writei)* writei = nullptr;
  decltype(snd_pcm_recover)* recover = nullptr;
  decltype(snd_pcm_drain)* drain = nullptr;
  decltype(snd_pcm_prepare)* prepare = nullptr;
  decltype(snd_pcm_close)* close = nullptr;
  decltype(snd_lib_error_set_handler)* setErrorHandler = nullptr;
  decltype(snd_config_update_free_global)* freeConfig = nullptr;

  template <class F>
  void find(F*& function, const char* name) {
    function = reinterpret_cast<F*>(dlsym(library, name));
  }

  // False when libasound or one of its functions is missing.
  bool load() {
    // Lazy binding: only the few functions called are resolved, fewer pages touched.
    if (library == nullptr) library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return false;
    find(open, "snd_pcm_open");
    find(setParams, "snd_pcm_set_params");
    find(writei, "snd_pcm_writei");
    find(recover, "snd_pcm_recover");
    find(drain, "snd_pcm_drain");
    find(prepare, "snd_pcm_prepare");
    find(close, "snd_pcm_close");
    find(setErrorHandler, "snd_lib_error_set_handler");
    find(freeConfig, "snd_config_update_free_global");
    return open && setParams && writei && recover && drain && prepare && close && setErrorHandler &&
           freeConfig;
  }
};

// Whether ALSA can know a playback device at all: a sound card's playback PCM, or a
// configuration beyond ALSA's stock one (a user's or the system's own file, or the files
// by which a sound server such as PulseAudio or PipeWire takes over the default device).
// Where none exists no device can open, and the bell rings without loading libasound.
bool alsaMayHaveDevice() {
  if (const char* config = std::getenv("ALSA_CONFIG_PATH"); config != nullptr && *config != 0)
    return true;
  const char* home = std::getenv("HOME");
  std::string userConfig = std::string(home != nullptr ? home : "") + "/.asoundrc";
  if (access(userConfig.c_str(), F_OK) == 0 || access("/etc/asound.conf", F_OK) == 0) return true;
  for (const char* folder : {"/usr/share/alsa/alsa.conf.d", "/etc/alsa/conf.d"})
    if (folderHolds(folder, "")) return true;
  return folderHolds("/dev/snd", "pcm", 'p');
}

class MachineSoundSink;
std::atomic<MachineSoundSink*> g_activeSink{nullptr};

class MachineSoundSink : public SoundSink {
 public:
  explicit MachineSoundSink(void (*bell)()) : bell_(bell) { g_activeSink = this; }

  ~MachineSoundSink() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    MachineSoundSink* self = this;
    g_activeSink.compare_exchange_strong(self, nullptr);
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
    if (lostTones_.exchange(false)) ringBell();  // the tones of the failed open
    ringBell();
  }

  void settle() override {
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

  void ringBell() {
    if (bell_ != nullptr) bell_();
  }

  // Sound libraries and the plugins they load may also write to standard error directly;
  // on a terminal that is the screen.
  static int quietStandardError() {
    if (!isatty(STDERR_FILENO)) return -1;
    int saved = dup(STDERR_FILENO);
    int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
      dup2(devNull, STDERR_FILENO);
      ::close(devNull);
    }
    return saved;
  }

  static void restoreStandardError(int saved) {
    if (saved < 0) return;
    dup2(saved, STDERR_FILENO);
    ::close(saved);
  }

  snd_pcm_t* openDevice() {
    if (!alsa_.open && (!alsaMayHaveDevice() || !alsa_.load())) return nullptr;
    int savedStderr = quietStandardError();
    alsa_.setErrorHandler(quietAlsaError);
    snd_pcm_t* pcm = nullptr;
    if (alsa_.open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) == 0 &&
        alsa_.setParams(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kSampleRate, 1,
                        kLatencyMicros) != 0) {
      alsa_.close(pcm);
      pcm = nullptr;
    }
    if (pcm == nullptr) alsa_.freeConfig();
    restoreStandardError(savedStderr);
    return pcm;
  }

  void closeDevice(snd_pcm_t* pcm) {
    alsa_.close(pcm);
    alsa_.freeConfig();  // the configuration tree is read again at the next open
  }

  // Writes the samples, waiting while the device's buffer is full; false when the device
  // has failed for good.
  bool write(snd_pcm_t* pcm, const int16_t* samples, size_t count) {
    while (count > 0) {
      snd_pcm_sframes_t n = alsa_.writei(pcm, samples, count);
      if (n < 0) n = alsa_.recover(pcm, static_cast<int>(n), 1);  // an underrun between tones
      if (n < 0) return false;
      samples += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  }

  // The worker: opens the device, writes the tones as they come, and closes the device and
  // ends once they have played out and no tone came for a while.
  void serve() {
    for (;;) {
      snd_pcm_t* pcm = openDevice();
      std::unique_lock<std::mutex> lock(mutex_);
      if (pcm == nullptr) {
        lostTones_ = !pending_.empty();
        pending_.clear();
        state_ = Failed;
        changed_.notify_all();
        return;
      }
      state_ = Playing;
      changed_.notify_all();
      auto lastTone = std::chrono::steady_clock::now();
      bool playedOut = true;
      bool healthy = true;
      size_t written = 0;
      samples_.clear();
      while (!stopping_ && healthy) {
        if (written == samples_.size() && !pending_.empty()) {
          samples_.swap(pending_);
          pending_.clear();
          written = 0;
        }
        if (written < samples_.size()) {
          size_t count = std::min(kWriteSamples, samples_.size() - written);
          lock.unlock();
          healthy = write(pcm, samples_.data() + written, count);
          lock.lock();
          written += count;
          playedOut = false;
          lastTone = std::chrono::steady_clock::now();
          continue;
        }
        if (!playedOut) {  // the device plays out what it holds, then takes tones again
          lock.unlock();
          healthy = alsa_.drain(pcm) == 0 && alsa_.prepare(pcm) == 0;
          lock.lock();
          playedOut = true;
          lastTone = std::chrono::steady_clock::now();
          continue;
        }
        auto idle = std::chrono::steady_clock::now() - lastTone;
        if (idle >= kLingerAfterLast) break;
        wake_.wait_for(lock, kLingerAfterLast - idle);
      }
      state_ = Opening;  // closing: a tone now waits for the next open
      lock.unlock();
      closeDevice(pcm);
      lock.lock();
      if (stopping_ || pending_.empty()) {
        state_ = Idle;
        changed_.notify_all();
        return;
      }
    }
  }

  void (*bell_)();
  std::mutex mutex_;
  std::condition_variable wake_;     // a tone came, or the sink ends
  std::condition_variable changed_;  // the state changed
  State state_ = Idle;
  bool stopping_ = false;
  std::thread worker_;
  Alsa alsa_;
  std::vector<int16_t> pending_;
  std::vector<int16_t> samples_;
  std::atomic<bool> lostTones_{false};
};

}  // namespace

std::unique_ptr<SoundSink> makeMachineSoundSink(void (*bell)()) {
  return std::make_unique<MachineSoundSink>(bell);
}

bool machineSoundOpening() {
  MachineSoundSink* sink = g_activeSink;
  return sink != nullptr && sink->opening();
}

}  // namespace plat
