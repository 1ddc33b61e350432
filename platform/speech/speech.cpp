#include "speech.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cp437.h"

extern char** environ;

namespace plat {

// What the caller and the speaking thread share; the thread holds it as long as it runs.
struct SpeakingThread {
  SpeechBackend backend = SpeechBackend::None;
  std::string program;
  std::mutex lock;
  std::condition_variable wake;
  std::array<std::string, kSpeechQueue> queue;  // UTF-8, oldest first
  int queued = 0;
  pid_t child = -1;       // the line being spoken, not yet reaped
  bool starting = false;  // a line is being started
  bool cut = false;       // the line being started is to be cut short at once
  bool stop = false;
};

namespace {

// The path of an executable program in the PATH list, or "".
std::string findProgram(const char* pathVariable, const std::string& name) {
  std::string_view rest = pathVariable != nullptr ? pathVariable : "";
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (folder.empty()) continue;
    std::string path = folder + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0)
      return path;
  }
  return "";
}

// Starts the speech program for one line; no shell, the text is one argument. -1 on failure.
pid_t startLine(const SpeakingThread& s, const std::string& line) {
  std::vector<std::string> args{s.program};
  if (s.backend == SpeechBackend::SpdSay)
    args.insert(args.end(), {"-l", "de"});
  else
    args.insert(args.end(), {"-v", "de"});
  args.push_back(line);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The terminal belongs to the program: the speaker's own messages go nowhere.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, s.program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The speaking thread: one line after the other, each to its program's end. The child is
// reaped only after child is cleared, so a kill never reaches a pid used anew.
void speakQueue(std::shared_ptr<SpeakingThread> s) {
  std::unique_lock<std::mutex> held(s->lock);
  for (;;) {
    s->wake.wait(held, [&] { return s->queued > 0 || s->stop; });
    if (s->stop) return;
    std::string line = std::move(s->queue[0]);
    for (int i = 1; i < s->queued; ++i) s->queue[i - 1] = std::move(s->queue[i]);
    --s->queued;
    s->starting = true;
    held.unlock();
    pid_t pid = startLine(*s, line);
    held.lock();
    s->starting = false;
    bool cut = s->cut;
    s->cut = false;
    if (pid <= 0) continue;
    s->child = pid;
    if (cut) kill(pid, SIGKILL);
    held.unlock();
    siginfo_t info;
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    held.lock();
    s->child = -1;
    int status;
    waitpid(pid, &status, 0);
  }
}

}  // namespace

void openSpeech(Speech& s, const char* pathVariable) {
  closeSpeech(s);
  s = Speech{};
  if (const char* file = std::getenv("ZV_SPEECH")) {
    s.backend = SpeechBackend::File;
    s.file = std::fopen(file, "w");
    return;
  }
  if (pathVariable == nullptr) pathVariable = std::getenv("PATH");
  if (std::string p = findProgram(pathVariable, "spd-say"); !p.empty()) {
    s.backend = SpeechBackend::SpdSay;
    s.program = p;
  } else if (std::string e = findProgram(pathVariable, "espeak-ng"); !e.empty()) {
    s.backend = SpeechBackend::Espeak;
    s.program = e;
  } else {
    return;
  }
  s.speaker = std::make_shared<SpeakingThread>();
  s.speaker->backend = s.backend;
  s.speaker->program = s.program;
  // Detached: at the program's end the line being spoken goes on by itself.
  std::thread(speakQueue, s.speaker).detach();
}

SpeakResult speak(Speech& s, std::string_view cp437Line) {
  std::string line = cp437ToUtf8(cp437Line);
  switch (s.backend) {
    case SpeechBackend::File:
      if (s.file != nullptr) {
        std::fprintf(s.file, "%s\n", line.c_str());
        std::fflush(s.file);
      }
      return SpeakResult::Queued;
    case SpeechBackend::None:
      if (s.missingSaid) return SpeakResult::Dropped;
      s.missingSaid = true;
      return SpeakResult::Missing;
    default: break;
  }
  if (s.speaker == nullptr) return SpeakResult::Dropped;
  SpeakingThread& t = *s.speaker;
  {
    std::lock_guard<std::mutex> held(t.lock);
    if (t.queued == kSpeechQueue) return SpeakResult::Dropped;
    t.queue[t.queued++] = std::move(line);
  }
  t.wake.notify_one();
  return SpeakResult::Queued;
}

SpeakResult speakNow(Speech& s, std::span<const std::string> cp437Lines) {
  if (s.speaker == nullptr) {
    SpeakResult result = SpeakResult::Queued;
    for (const std::string& line : cp437Lines)
      if (speak(s, line) == SpeakResult::Missing) result = SpeakResult::Missing;
    return result;
  }
  std::string utterance;
  for (const std::string& line : cp437Lines) {
    if (!utterance.empty()) utterance += ". ";
    utterance += cp437ToUtf8(line);
  }
  SpeakingThread& t = *s.speaker;
  {
    std::lock_guard<std::mutex> held(t.lock);
    t.queued = 0;
    if (t.child > 0) kill(t.child, SIGKILL);
    if (t.starting) t.cut = true;
    if (!utterance.empty()) t.queue[t.queued++] = std::move(utterance);
  }
  t.wake.notify_one();
  return SpeakResult::Queued;
}

bool speechIdle(const Speech& s) {
  if (s.speaker == nullptr) return true;
  std::lock_guard<std::mutex> held(s.speaker->lock);
  return s.speaker->queued == 0 && s.speaker->child < 0 && !s.speaker->starting;
}

void closeSpeech(Speech& s) {
  if (s.file != nullptr) std::fclose(s.file);
  s.file = nullptr;
  if (s.speaker != nullptr) {
    {
      std::lock_guard<std::mutex> held(s.speaker->lock);
      s.speaker->queued = 0;
      s.speaker->stop = true;
    }
    s.speaker->wake.notify_one();
    s.speaker = nullptr;
  }
}

}  // namespace plat
