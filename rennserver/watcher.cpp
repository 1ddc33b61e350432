#include "watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "livejournal.h"
#include "pages.h"
#include "racefiles/journal.h"

namespace rennserver {

namespace {

// Without inotify the folder is looked at this often.
constexpr int kPollMs = 50;

FileStamp stampOf(const std::string& path) {
  FileStamp s;
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
  s.exists = true;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

bool endsWithPro(const std::string& name) {
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext == ".pro";
}

std::string inFolder(const std::string& folder, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return folder + "/" + name;
}

bool sameRun(const LiveRun& a, const LiveRun& b) {
  return a.present && b.present && a.runNumber == b.runNumber && a.startTime == b.startTime &&
         a.events.size() <= b.events.size();
}

}  // namespace

std::string currentProtocolOf(const std::string& folder) {
  Text note;
  if (readCurrentProtocolNote(note, folder + "/" + kCurrentProtocolNoteName) == 0 &&
      endsWithPro(note) && stampOf(inFolder(folder, note)).exists)
    return inFolder(folder, note);
  std::string best;
  long long bestTime = -1;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (!endsWithPro(name) || name[0] == '.') continue;
      FileStamp s = stampOf(folder + "/" + name);
      if (s.exists && (s.mtimeNs > bestTime || (s.mtimeNs == bestTime && name < best))) {
        best = name;
        bestTime = s.mtimeNs;
      }
    }
    closedir(dir);
  }
  return best.empty() ? "" : folder + "/" + best;
}

bool refreshRace(Watcher& w) {
  std::string protocol =
      w.fixedProtocol.empty() ? currentProtocolOf(w.folder) : inFolder(w.folder, w.fixedProtocol);
  std::shared_ptr<const RaceState> old = currentState(*w.hub);
  FileStamp protocolStamp = stampOf(protocol);
  bool protocolChanged = protocol != w.protocolPath || !(protocolStamp == w.protocolStamp);
  std::string journal = protocol.empty() ? "" : journalPathOf(protocol);
  FileStamp journalStamp = stampOf(journal);
  bool journalChanged = journal != w.journalPath || !(journalStamp == w.journalStamp);
  if (!protocolChanged && !journalChanged) return false;

  auto state = std::make_shared<RaceState>();
  if (protocolChanged) {
    auto recorded = std::make_shared<RecordedRace>();
    if (protocolStamp.exists) loadRecordedRuns(protocol, *recorded);
    if (!protocolStamp.exists && !protocol.empty() && w.fixedProtocol.size() > 0)
      recorded->protocolPath = protocol;  // named but not there (yet)
    state->recorded = std::move(recorded);
  } else {
    state->recorded = old->recorded;
  }
  int recordedRuns = static_cast<int>(state->recorded->runs.size());
  if (journalStamp.exists) loadLiveRun(journal, protocol, recordedRuns, state->live);

  std::vector<std::string> messages;
  unsigned long id = nextMessageId(*w.hub);
  const LiveRun& now = state->live;
  std::size_t from = sameRun(old->live, now) ? old->live.events.size() : 0;
  if (now.present)
    for (std::size_t i = from; i < now.events.size(); ++i)
      messages.push_back(eventMessage(now, now.events[i], id++));
  if (protocolChanged || (old->live.present && !now.present))
    messages.push_back(changeMessage(id++));

  w.protocolPath = protocol;
  w.protocolStamp = protocolStamp;
  w.journalPath = journal;
  w.journalStamp = journalStamp;
  publish(*w.hub, std::move(state), std::move(messages));
  return true;
}

bool startWatcher(Watcher& w, Hub& hub) {
  w.hub = &hub;
  refreshRace(w);
  w.stopFd = eventfd(0, EFD_CLOEXEC);
  if (w.stopFd < 0) return false;
  w.inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (w.inotifyFd >= 0 &&
      inotify_add_watch(w.inotifyFd, w.folder.c_str(),
                        IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                            IN_DELETE | IN_ATTRIB) < 0) {
    close(w.inotifyFd);
    w.inotifyFd = -1;
  }
  w.thread = std::thread([&w] {
    for (;;) {
      pollfd fds[2] = {{w.stopFd, POLLIN, 0}, {w.inotifyFd, POLLIN, 0}};
      int n = poll(fds, w.inotifyFd >= 0 ? 2 : 1, w.inotifyFd >= 0 ? 1000 : kPollMs);
      if (n > 0 && (fds[0].revents & POLLIN)) return;
      if (w.inotifyFd >= 0 && n > 0 && (fds[1].revents & POLLIN)) {
        alignas(inotify_event) char buffer[4096];
        while (read(w.inotifyFd, buffer, sizeof buffer) > 0) {}
      }
      refreshRace(w);
    }
  });
  return true;
}

void stopWatcher(Watcher& w) {
  if (w.thread.joinable()) {
    uint64_t one = 1;
    if (write(w.stopFd, &one, sizeof one) < 0) {}
    w.thread.join();
  }
  if (w.inotifyFd >= 0) close(w.inotifyFd);
  if (w.stopFd >= 0) close(w.stopFd);
  w.inotifyFd = w.stopFd = -1;
}

}  // namespace rennserver
