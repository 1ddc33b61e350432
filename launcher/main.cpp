// ZORVANTIK: runs the main menu in a loop and starts the program of the chosen entry, in
// the current directory, where the race files live. The programs lie beside the launcher.
//
// Exit codes it acts on: menue 1..8 the entry's program, 0 the menu again, 9 the end;
// zeitnahm 99 runs finale, whose 77 starts zeitnahm again with an argument. Any other code
// (menue outside 0..9, another program's run-time error) ends the launcher with that code,
// the program's own message left on the screen.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <curses.h>
#include <term.h>

#include "childrun.h"
#include "platform/handover.h"
#include "platform/runtime.h"
#include "racefiles/audiencesettings.h"

namespace {

constexpr int kMenuEnd = 9;

std::string g_programDir;

std::string launcherDirectory(const char* argv0) {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string self = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string(argv0);
  std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? "." : self.substr(0, slash);
}

// The terminal's own description, looked up once; false without a terminal or without one.
bool terminalDescribed() {
  static int described = -1;
  if (described < 0) {
    int error = 0;
    described = isatty(STDOUT_FILENO) && setupterm(nullptr, STDOUT_FILENO, &error) == OK;
  }
  return described == 1;
}

void putCapability(const char* name) {
  char* s = tigetstr(name);
  if (s != nullptr && s != reinterpret_cast<char*>(-1)) putp(s);
}

constexpr const char* kScreenResetCapabilities[] = {"sgr0", "cnorm", "rmkx", "rmcup"};

std::string g_collected;
int collectByte(int c) {
  g_collected += static_cast<char>(c);
  return c;
}

// The bytes of leaveProgramScreen, for a signal handler that cannot look them up.
std::string screenResetBytes() {
  g_collected.clear();
  if (!terminalDescribed()) return g_collected;
  for (const char* name : kScreenResetCapabilities) {
    char* s = tigetstr(name);
    if (s != nullptr && s != reinterpret_cast<char*>(-1)) tputs(s, 1, collectByte);
  }
  return g_collected;
}

// Clears the terminal through its own description; nothing when there is none.
void clearTerminal() {
  if (!terminalDescribed()) return;
  putCapability("clear");
  std::fflush(stdout);
}

// A program killed outright could not give the screen back: plain attributes, the cursor
// shown, keypad mode off and the shell's normal screen, as the program would have left them.
void leaveProgramScreen() {
  if (!terminalDescribed()) return;
  for (const char* name : kScreenResetCapabilities) putCapability(name);
  std::fflush(stdout);
}

void waitForReturn() {
  if (!isatty(STDIN_FILENO)) return;
  std::fputs("Weiter mit <Return> ", stdout);
  std::fflush(stdout);
  char c = 0;
  for (;;) {
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1 && c != '\n') continue;
    if (n < 0 && errno == EINTR) {
      if (int s = endSignal()) endBySignal(s);
      stopIfRequested();
      continue;
    }
    return;
  }
}

bool present(const std::string& program) {
  return access((g_programDir + "/" + program).c_str(), X_OK) == 0;
}

void reportMissing(const std::string& program) {
  clearTerminal();
  std::printf("Das Programm '%s' ist in dieser Installation nicht vorhanden.\n", program.c_str());
  std::fflush(stdout);
}

// The exit code of one program of the suite; a program not in this installation gets a
// German line on a cleared screen, then counts as ended normally.
int run(const std::string& program, const std::vector<std::string>& args = {}) {
  if (int s = endSignal()) endBySignal(s);
  std::string path = g_programDir + "/" + program;
  if (!present(program)) {
    reportMissing(program);
    waitForReturn();
    return 0;
  }
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildEnd end = runChild(path, argv);
  if (int s = endSignal()) endBySignal(s);
  if (end.signal != 0) {
    leaveProgramScreen();
    std::fprintf(stderr, "zorvantik: '%s' wurde durch Signal %d beendet.\n", program.c_str(),
                 end.signal);
    return 128 + end.signal;
  }
  return end.exitCode;
}

// The results server beside the menu: started in a session of its own, away from the
// terminal, when the folder has zuschauer.ein; the server itself reads whether the file asks
// for it (it ends at once otherwise), and it ends with the launcher.
pid_t g_sideServer = -1;

void stopSideServer() {
  if (g_sideServer <= 0) return;
  kill(g_sideServer, SIGTERM);
  waitpid(g_sideServer, nullptr, 0);
  g_sideServer = -1;
}

// Whether the race folder has the audience settings (in any letter case). Without them the
// server would only start to end at once, so the launcher does not start it at all.
bool audienceSettingsPresent() {
  DIR* folder = opendir(".");
  if (folder == nullptr) return false;
  bool found = false;
  while (dirent* e = readdir(folder))
    if (strcasecmp(e->d_name, kAudienceSettingsName) == 0) found = true;
  closedir(folder);
  return found;
}

void startSideServer() {
  if (!present("rennserver") || !audienceSettingsPresent()) return;
  std::string path = g_programDir + "/rennserver";
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(0);
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    char flag[] = "--neben-menue";
    char* args[] = {path.data(), flag, nullptr};
    execv(path.c_str(), args);
    _exit(127);
  }
  g_sideServer = pid;
  std::atexit(stopSideServer);
}

// A program that ended with a run-time error ends the suite; its message stays visible.
void stopOnFailure(int code) {
  if (code != 0) std::exit(code);
}

}  // namespace

int main(int, char** argv) {
  g_programDir = launcherDirectory(argv[0]);
  startSignalHandling(screenResetBytes());

  startSideServer();
  // The title screen once, if it is built; its exit code has no meaning.
  if (present("titel")) run("titel");
  // Without the menu there is nothing to choose: said once, not for ever.
  if (!present("menue")) {
    reportMissing("menue");
    return plat::kFileNotFound;
  }

  for (;;) {
    int choice = run("menue");
    switch (choice) {
      case 0:  // Esc in the main menu: the menu comes back
        break;
      case 1: stopOnFailure(run("starter")); break;
      case 2: {
        int code = run("zeitnahm");
        if (code == kExitToFinals) {
          // The next run is the first final: form the final groups, then time it.
          code = run("finale");
          if (code == kExitFinalsWritten) code = run("zeitnahm", {"FINALE"});
        }
        stopOnFailure(code);
        break;
      }
      case 3: stopOnFailure(run("ergebnis", {"SCREEN"})); break;
      case 4: stopOnFailure(run("ergebnis", {"PRINTER"})); break;
      case 5: stopOnFailure(run("einstell")); break;
      case 6: stopOnFailure(run("statistk")); break;
      case 7: stopOnFailure(run("uhrzeit")); break;
      case 8: stopOnFailure(run("ampelaus")); break;
      case kMenuEnd: return 0;
      default:  // menue itself failed (no usable terminal, a run-time error)
        return choice;
    }
  }
}
