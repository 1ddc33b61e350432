// Start-up of the text programs on an 80 x 25 pty.
//   startup_bench [runs, default 15]
// (a) Every text program against `dialog --menu` with menue's nine entries, in interleaved
//     pairs in the demo race's folder: time to the first screen and peak memory (maximum
//     resident set; the program is ended 250 ms after its first screen), each as the ratio
//     of the pair, min and median (goals: both <= 1). finale finds the demo race before its
//     finals and shows its error box; ampelaus resets the lights and ends, so its first
//     screen is its end.
// (b) The shared objects every text program has mapped once its first screen is up; none
//     may be a display or audio library, nor the print spooler's or the PDF renderer's.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Start {
  double firstScreenMs = -1;
  double wholeMs = -1;
  long peakKb = 0;
};

// Runs argv on a pty in folder; the first screen is up when marker has been drawn (or, with
// an empty marker, when output has come and then stopped for 300 ms). Then Enter is sent
// (or, with sendEnter false, SIGTERM) and the end awaited. With a loaderLog the dynamic
// loader writes every shared object it loads there (LD_DEBUG=files).
Start runOnPty(const std::vector<std::string>& argv, const std::string& folder,
               const std::string& marker, bool sendEnter, const std::string& loaderLog = "") {
  Start result;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  double start = nowMs();
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return result;
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("ZV_PORT", "sim", 1);
    unsetenv("ZV_KEYS");
    unsetenv("ZV_SCREENS");
    if (!loaderLog.empty()) {
      setenv("LD_DEBUG", "files", 1);
      setenv("LD_DEBUG_OUTPUT", loaderLog.c_str(), 1);
    }
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  std::string seen;
  double lastOutput = -1;
  while (result.firstScreenMs < 0 && nowMs() - start < 5000) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, marker.empty() ? 20 : 100) <= 0) {
      if (marker.empty() && lastOutput >= 0 && nowMs() - lastOutput > 300)
        result.firstScreenMs = lastOutput - start;
      continue;
    }
    char buf[8192];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) {  // the program ended: that was its first screen
      result.firstScreenMs = nowMs() - start;
      break;
    }
    lastOutput = nowMs();
    seen.append(buf, static_cast<size_t>(n));
    if (!marker.empty() && seen.find(marker) != std::string::npos)
      result.firstScreenMs = nowMs() - start;
  }
  // What the first screen set going in the background (a tone loading the sound library)
  // is given time to count before the end.
  for (double settled = nowMs(); result.firstScreenMs >= 0 && nowMs() - settled < 250;) {
    char buf[8192];
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0 && read(master, buf, sizeof buf) <= 0) break;
  }
  if (sendEnter) {
    if (write(master, "\r", 1) != 1) kill(pid, SIGTERM);
  } else {
    kill(pid, SIGTERM);
  }
  rusage usage{};
  int status = 0;
  for (;;) {
    pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    char buf[8192];
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 1) > 0 && read(master, buf, sizeof buf) <= 0) {
      wait4(pid, &status, 0, &usage);
      break;
    }
    if (nowMs() - start > 10000) kill(pid, SIGKILL);
  }
  result.wholeMs = nowMs() - start;
  result.peakKb = usage.ru_maxrss;
  close(master);
  return result;
}

// The shared objects in a loader log: those loaded before main (needed at start) and those
// opened at run time (dlopen, and what they need) once the first one is.
struct Loaded {
  std::vector<std::string> atStart, later;
};

Loaded readLoaderLog(const std::string& logPrefix) {
  Loaded loaded;
  std::string dir = logPrefix.substr(0, logPrefix.find_last_of('/'));
  std::string base = logPrefix.substr(logPrefix.find_last_of('/') + 1);
  std::string list = "ls '" + dir + "' 2>/dev/null";
  std::FILE* ls = popen(list.c_str(), "r");
  if (ls == nullptr) return loaded;
  char name[512];
  std::regex fileLine(R"(file=(\S+) \[0\];\s+(needed|dynamically loaded) by)");
  while (std::fgets(name, sizeof name, ls) != nullptr) {
    std::string entry(name);
    entry.erase(entry.find_last_not_of('\n') + 1);
    if (entry.rfind(base + ".", 0) != 0) continue;
    std::ifstream in(dir + "/" + entry);
    std::string line;
    bool runTime = false;
    std::smatch m;
    while (std::getline(in, line)) {
      if (!std::regex_search(line, m, fileLine)) continue;
      if (m[2] == "dynamically loaded") runTime = true;
      (runTime ? loaded.later : loaded.atStart).push_back(m[1]);
    }
    unlink((dir + "/" + entry).c_str());
  }
  pclose(ls);
  return loaded;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string findOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= dirs.size()) {
    std::size_t colon = dirs.find(':', from);
    std::string candidate =
        dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from) + "/" +
        name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return "";
}

bool isDisplayOrAudio(const std::string& object) {
  static const std::regex pattern(
      "SDL|asound|pulse|X11|xcb|Xrender|wayland|libGL|libEGL|drm|sndfile");
  return std::regex_search(object, pattern);
}

// What the printout module brings in: ergebnis loads it only for a printout that needs it.
bool isPrintingLibrary(const std::string& object) {
  static const std::regex pattern("zvprintout|cups|cairo|pango|harfbuzz|fontconfig|freetype");
  return std::regex_search(object, pattern);
}

struct Program {
  const char* name;
  const char* argument;  // or nullptr
  const char* marker;    // text of its first screen drawn last; empty: output stops
};

// The first screens: their last text, or (uhrzeit's clock) the pause after the first frame.
constexpr Program kPrograms[] = {
    {"menue", nullptr, "Zeitnehmung starten"},
    {"zeitnahm", nullptr, "Protokoll laden (J/N)?"},
    {"ergebnis", "SCREEN", "Abbruch:"},
    {"finale", nullptr, "ueberschritten"},
    {"starter", nullptr, "Datei laden (J/N)?"},
    {"einstell", nullptr, "ansehen und aendern"},
    {"uhrzeit", nullptr, ""},
    {"ampelaus", nullptr, ""},
};

double minimum(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  if (runs < 3) runs = 3;
  std::string bin = ZV_BIN_DIR;
  std::string dialog = findOnPath("dialog");
  char folderTemplate[] = "/tmp/zvbench_startXXXXXX";
  std::string folder = mkdtemp(folderTemplate);
  std::string copy = "cp -r '" ZV_DEMO_DIR "/.' '" + folder + "'";
  if (std::system(copy.c_str()) != 0) std::fprintf(stderr, "demo folder not copied\n");
  // finale reads the name of the race from buff.dat.
  if (std::FILE* note = std::fopen((folder + "/buff.dat").c_str(), "w")) {
    std::fputs("demo.pro\r\n", note);
    std::fclose(note);
  }
  bool met = true;

  // (a) Each program against dialog, interleaved pairs.
  if (dialog.empty()) {
    std::printf("(a) dialog is not installed: no comparison (apt-get install dialog)\n");
    met = false;
  } else {
    const std::vector<std::string> dialogArgv{dialog,      "--cancel-label",
                                              "Abbruch",   "--menu",
                                              "Hauptmenü", "20",
                                              "50",        "9",
                                              "1",         "Starter bearbeiten",
                                              "2",         "Zeitnehmung",
                                              "3",         "Ergebniss-Bildschirm",
                                              "4",         "Ergebniss-Drucker",
                                              "5",         "Einstellungen",
                                              "6",         "Statistik",
                                              "7",         "Zeitanzeige",
                                              "8",         "Ampel resetten",
                                              "9",         "Programm beenden"};
    std::printf(
        "(a) against dialog --menu, %d interleaved pairs on a pty each: first screen (ms, "
        "medians) and peak memory (MB, largest); ratios min / median (goals <= 1)\n",
        runs);
    std::printf("    %-9s %7s %7s %11s  %6s %6s %11s\n", "program", "ms", "dialog", "time ratio",
                "MB", "dialog", "mem ratio");
    for (const Program& program : kPrograms) {
      std::vector<std::string> command{bin + "/" + program.name};
      if (program.argument != nullptr) command.push_back(program.argument);
      if (access(command[0].c_str(), X_OK) != 0) {
        std::printf("    %-9s not built\n", program.name);
        met = false;
        continue;
      }
      std::vector<double> timeRatios, memoryRatios, ours, theirs;
      long ourPeak = 0, theirPeak = 0;
      for (int i = 0; i < runs; ++i) {
        Start m, d;
        // Alternate which goes first, so neither always meets a warm or cold cache.
        if (i % 2 == 0) {
          m = runOnPty(command, folder, program.marker, false);
          d = runOnPty(dialogArgv, folder, "Abbruch", true);
        } else {
          d = runOnPty(dialogArgv, folder, "Abbruch", true);
          m = runOnPty(command, folder, program.marker, false);
        }
        if (m.firstScreenMs < 0 || d.firstScreenMs < 0 || d.peakKb <= 0) continue;
        timeRatios.push_back(m.firstScreenMs / d.firstScreenMs);
        memoryRatios.push_back(static_cast<double>(m.peakKb) / static_cast<double>(d.peakKb));
        ours.push_back(m.firstScreenMs);
        theirs.push_back(d.firstScreenMs);
        ourPeak = std::max(ourPeak, m.peakKb);
        theirPeak = std::max(theirPeak, d.peakKb);
      }
      if (timeRatios.empty()) {
        std::printf("    %-9s no first screen seen\n", program.name);
        met = false;
        continue;
      }
      std::printf("    %-9s %7.2f %7.2f %5.2f/%5.2f  %6.2f %6.2f %5.2f/%5.2f\n", program.name,
                  median(ours), median(theirs), minimum(timeRatios), median(timeRatios),
                  static_cast<double>(ourPeak) / 1024.0, static_cast<double>(theirPeak) / 1024.0,
                  minimum(memoryRatios), median(memoryRatios));
      met = met && median(timeRatios) <= 1.0 && median(memoryRatios) <= 1.0;
    }
  }

  // (b) What every text program has loaded once its first screen is up. A program whose
  // first screen sounds a tone loads the sound library for it, in the background.
  std::printf("(b) shared objects loaded at start, and later up to the first screen\n");
  std::string logPrefix = folder + "/loader";
  for (const char* name : {"menue", "zeitnahm", "starter", "einstell", "uhrzeit", "ampelaus",
                           "bahnsicht", "finale", "ergebnis"}) {
    std::string program = bin + "/" + name;
    if (access(program.c_str(), X_OK) != 0) {
      std::printf("    %-10s not built\n", name);
      continue;
    }
    std::vector<std::string> args{program};
    if (std::strcmp(name, "ergebnis") == 0) args.push_back("SCREEN");
    runOnPty(args, folder, "", false, logPrefix);
    Loaded loaded = readLoaderLog(logPrefix);
    std::string list, bad;
    for (const std::string& object : loaded.atStart) {
      list += " " + object;
      if (isDisplayOrAudio(object) || isPrintingLibrary(object)) bad += " " + object;
    }
    std::printf("    %-10s %2zu:%s\n", name, loaded.atStart.size(), list.c_str());
    if (loaded.atStart.empty()) {
      std::printf("               (no loader log)\n");
      met = false;
    }
    if (!bad.empty()) {
      std::printf("               display, audio or printing library at start:%s\n", bad.c_str());
      met = false;
    }
    if (!loaded.later.empty()) {
      std::size_t display = static_cast<std::size_t>(
          std::count_if(loaded.later.begin(), loaded.later.end(), isDisplayOrAudio));
      std::printf("               later (dlopen): %s and %zu it needs (%zu display/audio)\n",
                  loaded.later.front().c_str(), loaded.later.size() - 1, display);
    }
  }
  std::string cleanup = "rm -rf '" + folder + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "%s left behind\n", folder.c_str());
  std::printf("goals %s\n", met ? "met" : "MISSED");
  return met ? 0 : 1;
}
