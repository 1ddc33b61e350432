#include "sound.h"

#include <cstdio>

namespace plat {

namespace {

SoundSink* g_sink = nullptr;
int g_count = 0;

class RecordingSoundSink : public SoundSink {
 public:
  explicit RecordingSoundSink(const std::string& path) {
    if (!path.empty()) file_ = std::fopen(path.c_str(), "w");
  }
  ~RecordingSoundSink() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  void tone(int frequencyHz, int durationMs) override {
    if (file_ == nullptr) return;
    std::fprintf(file_, "%d %d\n", frequencyHz, durationMs);
    std::fflush(file_);
  }

 private:
  FILE* file_ = nullptr;
};

}  // namespace

void setSoundSink(SoundSink* sink) { g_sink = sink; }

void playTone(int frequencyHz, int durationMs) {
  ++g_count;
  if (g_sink != nullptr) g_sink->tone(frequencyHz, durationMs);
}

int toneCount() { return g_count; }

void settleSound() {
  if (g_sink != nullptr) g_sink->settle();
}

std::unique_ptr<SoundSink> makeRecordingSoundSink(const std::string& path) {
  return std::make_unique<RecordingSoundSink>(path);
}

}  // namespace plat
