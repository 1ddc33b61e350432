// Spoken announcements: each line handed to speech-dispatcher (spd-say) or espeak-ng, run as a
// process of its own without a shell. A thread of its own starts the programs and waits for
// them, so the caller never waits, not even for the start of a process. Lines queue while one
// is still spoken. Headless runs write each line to ZV_SPEECH=file instead.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace plat {

enum class SpeechBackend : unsigned char { None, File, SpdSay, Espeak };

// Row 25 once, when no speech program is installed.
inline constexpr std::string_view kSpeechMissingText =
    " Keine Sprachausgabe: speech-dispatcher oder espeak-ng fehlt ";

inline constexpr int kSpeechQueue = 8;

struct SpeakingThread;  // the queue, shared with the thread that speaks it

struct Speech {
  SpeechBackend backend = SpeechBackend::None;
  std::string program;  // the speech program's path
  std::FILE* file = nullptr;
  bool missingSaid = false;
  std::shared_ptr<SpeakingThread> speaker;  // with a speech program
};

// Picks the backend: ZV_SPEECH=file (the file made anew), else spd-say, else espeak-ng from
// PATH, else none. pathVariable is PATH as the caller sees it (nullptr: the environment's).
void openSpeech(Speech& speech, const char* pathVariable = nullptr);

enum class SpeakResult : unsigned char { Queued, Missing, Dropped };
// Queues a line (CP437). Missing only the first time a line finds no speech program, so the
// caller says so once; Dropped when the queue is full or after that.
SpeakResult speak(Speech& speech, std::string_view cp437Line);
// Says the lines (CP437) next, one after the other in one utterance: what is still being
// spoken is cut short and lines still queued are dropped. For the last words of a run, which
// must not wait behind older news. Results as speak's.
SpeakResult speakNow(Speech& speech, std::span<const std::string> cp437Lines);
// True when nothing is queued or being spoken.
bool speechIdle(const Speech& speech);
// Closes the file and drops what is queued; a line being spoken is left to finish by itself.
void closeSpeech(Speech& speech);

}  // namespace plat
