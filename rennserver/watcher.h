// Follows the race folder: the protocol and the journal of its run in progress. Each change
// is read at once (inotify; short polling where that is missing), the new picture goes to the
// hub and every new event of the run becomes a message of the stream. zeitnahm never waits:
// the watcher only reads files that their writers replace or append to whole lines.
#pragma once

#include <sys/types.h>

#include <string>
#include <thread>

#include "hub.h"

namespace rennserver {

struct FileStamp {
  bool exists = false;
  ino_t inode = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

struct Watcher {
  std::string folder;
  std::string fixedProtocol;  // empty: the folder's current race
  Hub* hub = nullptr;
  std::string protocolPath, journalPath;
  FileStamp protocolStamp, journalStamp;
  int inotifyFd = -1;
  int stopFd = -1;  // eventfd that ends the thread
  std::thread thread;
};

// The race of the folder: buff.dat when it names a protocol that exists, else the protocol
// written last. Empty when the folder holds none.
std::string currentProtocolOf(const std::string& folder);

// Reads what changed since the last call and publishes it; true when anything changed.
bool refreshRace(Watcher& watcher);

// First refresh, then a thread that refreshes on every change of the folder.
bool startWatcher(Watcher& watcher, Hub& hub);
void stopWatcher(Watcher& watcher);

}  // namespace rennserver
