#include "textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/runtime.h"

namespace plat {

namespace {

// The end of the file, or a Ctrl+Z, which ends a text file whatever follows it.
bool endsFile(int c) { return c == EOF || c == 26; }

}  // namespace

int dosErrorOf(int e) {
  switch (e) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kWriteError;
    default: return kAccessDenied;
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

// Lines are handed to the file in pieces of this size.
constexpr std::size_t kPendingLimit = 64 * 1024;

int dosErrorOfReplace(int e) {
  if (e == EISDIR) return kNotARegularFile;
  // A folder that is missing is reported like the file itself.
  if (e == ENOENT) return kPathNotFound;
  return dosErrorOf(e);
}

}  // namespace

int beginTextOutput(TextOutput& out, const std::string& path) {
  out = TextOutput{};
  if (int e = beginReplace(out.file, path)) return dosErrorOfReplace(e);
  out.open = true;
  return 0;
}

namespace {

// True when the output takes bytes; counts the write step of the fault hook.
bool takesBytes(TextOutput& out) {
  if (!out.open || out.file.error != 0) return false;
  if (writeFaultNow()) {
    out.file.error = ENOSPC;
    return false;
  }
  return true;
}

void handOverWhenFull(TextOutput& out) {
  if (out.pending.size() < kPendingLimit) return;
  writeReplace(out.file, out.pending);
  out.pending.clear();
}

}  // namespace

void writeTextBytes(TextOutput& out, std::string_view bytes) {
  if (!takesBytes(out)) return;
  out.pending.append(bytes);
  handOverWhenFull(out);
}

void writeTextLine(TextOutput& out, std::string_view line) {
  if (!takesBytes(out)) return;
  out.pending.append(line);
  out.pending.append("\r\n");
  handOverWhenFull(out);
}

int commitTextOutput(TextOutput& out) {
  if (!out.open) return kWriteError;
  out.open = false;
  if (!out.pending.empty() && !writeReplace(out.file, out.pending)) {
    abandonReplace(out.file);
    return kWriteError;
  }
  out.pending.clear();
  return commitReplace(out.file, ReplaceSync::Durable) == 0 ? 0 : kWriteError;
}

}  // namespace plat
