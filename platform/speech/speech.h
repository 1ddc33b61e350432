// Spoken announcements: each line handed to speech-dispatcher (spd-say) or espeak-ng, run as a
// process of its own without a shell, in the background; the caller never waits. Lines queue
// while one is still spoken. Headless runs write each line to ZV_SPEECH=file instead.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace plat {

enum class SpeechBackend : unsigned char { None, File, SpdSay, Espeak };

// Row 25 once, when no speech program is installed.
inline constexpr std::string_view kSpeechMissingText =
    " Keine Sprachausgabe: speech-dispatcher oder espeak-ng fehlt ";

inline constexpr int kSpeechQueue = 8;

struct Speech {
  SpeechBackend backend = SpeechBackend::None;
  std::string program;  // the speech program's path
  std::FILE* file = nullptr;
  bool missingSaid = false;
  pid_t child = -1;                             // the line being spoken
  std::array<std::string, kSpeechQueue> queue;  // UTF-8, oldest first
  int queued = 0;
};

// Picks the backend: ZV_SPEECH=file (the file made anew), else spd-say, else espeak-ng from
// PATH, else none. pathVariable is PATH as the caller sees it (nullptr: the environment's).
void openSpeech(Speech& speech, const char* pathVariable = nullptr);

enum class SpeakResult : unsigned char { Queued, Missing, Dropped };
// Queues a line (CP437). Missing only the first time a line finds no speech program, so the
// caller says so once; Dropped when the queue is full or after that.
SpeakResult speak(Speech& speech, std::string_view cp437Line);
// Starts the next line once the last has been spoken; call it now and then (each loop turn
// is fine: it only looks).
void pollSpeech(Speech& speech);
// Closes the file; a line being spoken is left to finish by itself.
void closeSpeech(Speech& speech);

}  // namespace plat
