#include "textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/runtime.h"

namespace plat {

namespace {

// The end of the file, or a Ctrl+Z, which ends a text file whatever follows it.
bool endsFile(int c) { return c == EOF || c == 26; }

int g_faultAt = 0;
int g_steps = 0;

// Counts one step of writing; true when the fault hook says this step fails.
bool injectedFault() {
  ++g_steps;
  return g_faultAt > 0 && g_steps == g_faultAt;
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void setWriteFaultAt(int stepNumber) {
  g_faultAt = stepNumber;
  g_steps = 0;
}

int writeStepsTaken() { return g_steps; }

int dosErrorOf(int e) {
  switch (e) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kWriteError;
    default:
      return kAccessDenied;
  }
}

int openTextInput(TextInput& in, const std::string& path) {
  in = TextInput{};
  // O_NONBLOCK: opening a named pipe must not wait for a writer; it is refused below.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return dosErrorOf(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kNotARegularFile;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  in.file = fdopen(fd, "rb");
  if (in.file == nullptr) {
    close(fd);
    return kTooManyOpenFiles;
  }
  return 0;
}

bool isSpecialFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

bool readTextLine(TextInput& in, std::string& line, std::size_t maxLength) {
  line.clear();
  if (in.file == nullptr || in.atEnd) return false;
  int c = std::getc(in.file);
  if (endsFile(c)) {
    if (std::ferror(in.file)) in.error = kReadError;
    in.atEnd = true;
    return false;
  }
  // The line's text ends at the first CR or LF; the rest up to the LF is skipped.
  bool textEnded = false;
  while (!endsFile(c)) {
    if (c == '\n') break;
    if (c == '\r') {
      textEnded = true;
    } else if (!textEnded && line.size() < maxLength) {
      line += static_cast<char>(c);
    }
    c = std::getc(in.file);
  }
  if (endsFile(c)) {
    if (std::ferror(in.file)) {
      in.error = kReadError;
      return false;
    }
    in.atEnd = true;
  }
  return true;
}

bool textInputAtEnd(TextInput& in) {
  if (in.file == nullptr || in.atEnd) return true;
  int c = std::getc(in.file);
  if (endsFile(c)) {
    in.atEnd = true;
    return true;
  }
  std::ungetc(c, in.file);
  return false;
}

bool rewindTextInput(TextInput& in) {
  if (in.file == nullptr || std::fseek(in.file, 0, SEEK_SET) != 0) return false;
  std::clearerr(in.file);
  in.atEnd = false;
  in.error = 0;
  return true;
}

void closeTextInput(TextInput& in) {
  if (in.file != nullptr) std::fclose(in.file);
  in.file = nullptr;
}

bool readTextLineOrEnd(TextInput& in, std::string& line, std::size_t maxLength) {
  if (readTextLine(in, line, maxLength)) return true;
  if (in.error != 0) {
    int error = in.error;
    closeTextInput(in);
    runtimeError(error);
  }
  return false;
}

std::string readTextLineOrFail(TextInput& in, std::size_t maxLength) {
  std::string line;
  if (!readTextLine(in, line, maxLength)) {
    closeTextInput(in);
    runtimeError(kReadError);
  }
  return line;
}

bool parseNumberLine(std::string_view line, long& value) {
  std::size_t b = line.find_first_not_of(" \t");
  if (b == std::string_view::npos) return false;
  std::size_t e = line.find_last_not_of(" \t");
  std::string digits(line.substr(b, e - b + 1));
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(digits.c_str(), &end, 10);
  if (end == digits.c_str() || *end != '\0' || errno == ERANGE) return false;
  value = v;
  return true;
}

namespace {

// ".zvtmp" and the six characters mkstemp puts in place of XXXXXX.
bool isSuiteTempName(const char* name) {
  constexpr std::size_t kPrefix = 6;
  if (std::strncmp(name, ".zvtmp", kPrefix) != 0 || std::strlen(name) != kPrefix + 6) return false;
  for (const char* p = name + kPrefix; *p != '\0'; ++p)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')))
      return false;
  return true;
}

}  // namespace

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

int beginTextOutput(TextOutput& out, const std::string& path) {
  out = TextOutput{};
  out.path = path;
  // An existing file keeps its permissions; one the user may not write is refused as the PC
  // refused a read-only file, although the rename alone would replace it. A pipe, a device
  // or a folder of that name is never replaced.
  struct stat existing {};
  bool exists = stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return kNotARegularFile;
  if (exists && access(path.c_str(), W_OK) != 0) return dosErrorOf(errno);
  removeStaleTempFiles(directoryOf(path));
  mode_t mode;
  if (exists) {
    mode = existing.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  out.tempPath = directoryOf(path) + "/.zvtmpXXXXXX";
  int fd = mkstemp(out.tempPath.data());
  if (fd < 0) {
    int e = errno;
    out.tempPath.clear();
    // A directory that cannot be written into is reported like the file itself.
    return e == ENOENT ? kPathNotFound : dosErrorOf(e);
  }
  fchmod(fd, mode);
  out.file = fdopen(fd, "wb");
  if (out.file == nullptr) {
    close(fd);
    unlink(out.tempPath.c_str());
    return kTooManyOpenFiles;
  }
  return 0;
}

void writeTextLine(TextOutput& out, std::string_view line) {
  if (out.failed || out.file == nullptr) return;
  if (injectedFault() || std::fwrite(line.data(), 1, line.size(), out.file) != line.size() ||
      std::fwrite("\r\n", 1, 2, out.file) != 2)
    out.failed = true;
}

int commitTextOutput(TextOutput& out) {
  if (out.file == nullptr) return kWriteError;
  bool ok = !out.failed;
  if (ok && (injectedFault() || std::fflush(out.file) != 0)) ok = false;
  if (ok && (injectedFault() || fsync(fileno(out.file)) != 0)) ok = false;
  if (std::fclose(out.file) != 0) ok = false;
  out.file = nullptr;
  if (ok && (injectedFault() || std::rename(out.tempPath.c_str(), out.path.c_str()) != 0))
    ok = false;
  if (!ok) {
    unlink(out.tempPath.c_str());
    return kWriteError;
  }
  // Make the rename itself durable.
  int dirFd = open(directoryOf(out.path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return 0;
}

}  // namespace plat
