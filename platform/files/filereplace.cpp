#include "filereplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace plat {

namespace {

int g_faultAt = 0;
int g_steps = 0;
WriteFault g_fault = WriteFault::Fail;
bool g_namedOnly = false;

constexpr char kTempPrefix[] = ".zvtmp";
constexpr std::size_t kTempPrefixLength = sizeof kTempPrefix - 1;
constexpr std::size_t kTempRandomLength = 6;
constexpr int kNameAttempts = 100;

// Six random letters and digits, from the clock, the process and a counter.
std::string randomTempName() {
  static unsigned long long state = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  state = state * 6364136223846793005ULL + 1442695040888963407ULL +
          static_cast<unsigned long long>(now.tv_nsec) +
          (static_cast<unsigned long long>(getpid()) << 32);
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = kTempPrefix;
  unsigned long long bits = state >> 16;
  for (std::size_t i = 0; i < kTempRandomLength; ++i) {
    name += kChars[bits % (sizeof kChars - 1)];
    bits /= sizeof kChars - 1;
  }
  return name;
}

// Fails the step when the hook says so; kills the process there when asked to.
bool failStep(FileReplace& r) {
  if (!writeFaultNow()) return false;
  if (r.error == 0) r.error = ENOSPC;
  return true;
}

bool setError(FileReplace& r, int e) {
  if (r.error == 0) r.error = e != 0 ? e : EIO;
  return false;
}

bool isSuiteTempName(const char* name) {
  if (std::strncmp(name, kTempPrefix, kTempPrefixLength) != 0 ||
      std::strlen(name) != kTempPrefixLength + kTempRandomLength)
    return false;
  for (const char* p = name + kTempPrefixLength; *p != '\0'; ++p)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')))
      return false;
  return true;
}

// A named temporary file the suite made itself: O_EXCL never opens what is there already,
// a planted link included.
int openNamedTemp(FileReplace& r, mode_t mode) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate = r.folder + "/" + randomTempName();
    int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      r.tempPath = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// An unnamed file in the folder; -1 where the file system or /proc cannot offer one.
int openUnnamedTemp(FileReplace& r, mode_t mode) {
#ifdef O_TMPFILE
  static const bool haveProcFds = access("/proc/self/fd", X_OK) == 0;
  if (g_namedOnly || !haveProcFds) return -1;
  return open(r.folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
#else
  (void)r;
  (void)mode;
  return -1;
#endif
}

// Gives the unnamed file a name of the suite beside the target, just before the rename.
bool nameUnnamedTemp(FileReplace& r) {
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", r.fd);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate = r.folder + "/" + randomTempName();
    if (failStep(r)) return false;
    if (linkat(AT_FDCWD, procPath, AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      r.tempPath = candidate;
      return true;
    }
    if (errno != EEXIST) return setError(r, errno);
  }
  return setError(r, EEXIST);
}

}  // namespace

void setWriteFaultAt(int stepNumber, WriteFault fault) {
  g_faultAt = stepNumber;
  g_fault = fault;
  g_steps = 0;
}

int writeStepsTaken() { return g_steps; }

bool writeFaultNow() {
  ++g_steps;
  if (g_faultAt <= 0 || g_steps != g_faultAt) return false;
  if (g_fault == WriteFault::Kill) raise(SIGKILL);
  return true;
}

void useNamedTempFiles(bool named) { g_namedOnly = named; }

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void removeStaleTempFiles(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  time_t now = std::time(nullptr);
  while (dirent* d = readdir(dir)) {
    if (!isSuiteTempName(d->d_name)) continue;
    struct stat st {};
    // Only the user's own regular files, not touched for a long time.
    if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid() || now - st.st_mtime < kStaleTempFileSeconds)
      continue;
    unlinkat(dirfd(dir), d->d_name, 0);
  }
  closedir(dir);
}

namespace {

// The file a link of the user's own at path names (a protocol kept on a stick and linked into
// the race folder), when it is an existing regular file; else path itself. A link anyone
// else planted is never followed: it is replaced, and what it points to stays untouched.
std::string ownLinkTarget(const std::string& path) {
  struct stat link {};
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) || link.st_uid != geteuid())
    return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target = resolved;
  std::free(resolved);
  struct stat st {};
  return stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? target : path;
}

}  // namespace

int beginReplace(FileReplace& r, const std::string& name) {
  r = FileReplace{};
  r.path = ownLinkTarget(name);
  const std::string& path = r.path;
  r.folder = folderOf(path);
  r.mode = -1;
  // A pipe, a device or a folder of that name is never replaced. The permissions of an
  // existing file are kept only when the name is the file itself: a link planted in a shared
  // folder must not lend the new file the modes of what it points to.
  struct stat existing {};
  bool exists = stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return r.error = EISDIR;
  // A file the user may not write is refused, although the rename alone would replace it.
  if (exists && access(path.c_str(), W_OK) != 0) return r.error = errno;
  struct stat own {};
  if (lstat(path.c_str(), &own) == 0 && S_ISREG(own.st_mode)) r.mode = own.st_mode & 07777;
  // The umask shapes a new file; an existing file's modes are set once it is open.
  const mode_t createMode = r.mode >= 0 ? 0600 : 0666;
  r.fd = openUnnamedTemp(r, createMode);
  if (r.fd < 0) r.fd = openNamedTemp(r, createMode);
  if (r.fd < 0) return r.error = errno != 0 ? errno : EIO;
  if (r.mode >= 0 && fchmod(r.fd, static_cast<mode_t>(r.mode)) != 0) {
    int e = errno;
    abandonReplace(r);
    return r.error = e;
  }
  return 0;
}

bool writeReplace(FileReplace& r, std::string_view bytes) {
  if (r.fd < 0 || r.error != 0) return false;
  if (failStep(r)) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(r.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return setError(r, n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int commitReplace(FileReplace& r, ReplaceSync sync) {
  if (r.fd < 0) return r.error != 0 ? r.error : EBADF;
  bool ok = r.error == 0;
  if (ok && sync == ReplaceSync::Durable && (failStep(r) || fsync(r.fd) != 0))
    ok = setError(r, errno);
  if (ok && r.tempPath.empty()) ok = nameUnnamedTemp(r);
  if (close(r.fd) != 0 && ok) ok = setError(r, errno);
  r.fd = -1;
  if (ok && (failStep(r) || std::rename(r.tempPath.c_str(), r.path.c_str()) != 0))
    ok = setError(r, errno);
  if (!ok) {
    if (!r.tempPath.empty()) unlink(r.tempPath.c_str());
    r.tempPath.clear();
    if (sync == ReplaceSync::Durable) removeStaleTempFiles(r.folder);  // room for the next try
    return r.error;
  }
  r.tempPath.clear();
  if (sync == ReplaceSync::Durable) {
    // Make the rename itself durable.
    int dirFd = open(r.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      fsync(dirFd);
      close(dirFd);
    }
    // The folder is searched for leftovers here only: the quick rewrites (the live page
    // every second or two, screen dumps) would read the whole race folder each time.
    removeStaleTempFiles(r.folder);
  }
  return 0;
}

void abandonReplace(FileReplace& r) {
  if (r.fd >= 0) close(r.fd);
  r.fd = -1;
  if (!r.tempPath.empty()) unlink(r.tempPath.c_str());
  r.tempPath.clear();
}

int replaceFile(const std::string& path, std::string_view bytes, ReplaceSync sync) {
  FileReplace r;
  if (int e = beginReplace(r, path)) return e;
  if (!writeReplace(r, bytes)) {
    abandonReplace(r);
    return r.error;
  }
  return commitReplace(r, sync);
}

std::string replaceFailureText(int e) {
  switch (e) {
    case 0: return "";
    case EACCES:
    case EPERM: return "kein Schreibrecht";
    case ENOENT:
    case ENOTDIR: return "Ordner nicht vorhanden";
    case EROFS: return "Datentraeger schreibgeschuetzt";
    case ENOSPC:
    case EDQUOT: return "Datentraeger voll";
    case EFBIG: return "Datei zu gross";
    case EISDIR: return "keine gewoehnliche Datei";
    case ENAMETOOLONG: return "Name zu lang";
    default: return std::strerror(e);
  }
}

}  // namespace plat
