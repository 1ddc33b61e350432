#include "speech.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/cp437.h"

extern char** environ;

namespace plat {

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

// Starts the speech program for one line; no shell, the text is one argument.
void startLine(Speech& s, const std::string& line) {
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
  if (posix_spawn(&pid, s.program.c_str(), &actions, nullptr, argv.data(), environ) == 0)
    s.child = pid;
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

void openSpeech(Speech& s, const char* pathVariable) {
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
  }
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
    default:
      break;
  }
  if (s.queued == kSpeechQueue) return SpeakResult::Dropped;
  s.queue[s.queued++] = line;
  pollSpeech(s);
  return SpeakResult::Queued;
}

void pollSpeech(Speech& s) {
  if (s.child > 0) {
    int status;
    pid_t done = waitpid(s.child, &status, WNOHANG);
    if (done == 0) return;  // still speaking
    s.child = -1;
  }
  if (s.queued == 0) return;
  std::string line = std::move(s.queue[0]);
  for (int i = 1; i < s.queued; ++i) s.queue[i - 1] = std::move(s.queue[i]);
  --s.queued;
  startLine(s, line);
}

void closeSpeech(Speech& s) {
  if (s.file != nullptr) std::fclose(s.file);
  s.file = nullptr;
  s.queued = 0;
}

}  // namespace plat
