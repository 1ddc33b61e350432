#include "filenames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>

#include "conversions.h"
#include "platform/cp437.h"
#include "platform/files/dosfs.h"
#include "platform/files/textfile.h"

namespace {

// Opens with flags (O_NONBLOCK added, so a named pipe or a device cannot stall the check):
// true when that worked and it is a regular file.
bool opensAsRegularFile(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool isFile = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return isFile;
}

}  // namespace

Text currentDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return ".";
  Text dir = buffer;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

Text currentDirectoryPrefix() {
  Text dir = currentDirectory();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

bool fileExists(std::string_view name) {
  // Only a regular file counts, since nothing else can be read as a data file.
  return !name.empty() && opensAsRegularFile(std::string(name), O_RDONLY);
}

bool canCreateFile(std::string_view name) {
  if (name.empty()) return false;
  std::string path(name);
  // O_EXCL: a file that exists after all is never emptied; it counts if it can be written.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd >= 0) {
    close(fd);
    unlink(path.c_str());
    return true;
  }
  return errno == EEXIST && opensAsRegularFile(path, O_WRONLY);
}

uint16_t countLines(std::string_view name) {
  plat::TextInput in;
  if (!fileExists(name) || plat::openTextInput(in, std::string(name)) != 0) {
    conversionStatus = 1;
    return 0;
  }
  uint32_t count = 0;
  std::string line;
  while (plat::readTextLine(in, line, 1)) ++count;
  plat::closeTextInput(in);
  conversionStatus = 0;
  return static_cast<uint16_t>(count > 65535 ? 65535 : count);
}

namespace {

// True when the last path component is longer than ext and ends in it, in any letter case.
bool endsInExtension(std::string_view name, std::size_t start, std::string_view ext) {
  if (ext.empty() || name.size() - start <= ext.size()) return false;
  std::string_view tail = name.substr(name.size() - ext.size());
  for (std::size_t i = 0; i < ext.size(); ++i)
    if (upcaseGerman(tail[i]) != upcaseGerman(ext[i])) return false;
  return true;
}

}  // namespace

Text forceExtension(std::string_view name, std::string_view ext) {
  std::size_t slash = name.rfind('/');
  std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  // A name that ends in the extension already is kept whole (lauf.15.03.pro, FAHRER.DAT).
  if (endsInExtension(name, start, ext)) return storedName(name);
  // Points that open the last component begin a hidden name, not an extension; after them,
  // everything from the first point on is replaced.
  std::size_t first = start;
  while (first < name.size() && name[first] == '.') ++first;
  std::size_t dot = name.find('.', first);
  Text out(name.substr(0, dot == std::string_view::npos ? name.size() : dot));
  out += ext;
  return storedName(out);
}

Text withoutExtension(std::string_view name) {
  std::size_t slash = name.rfind('/');
  std::size_t first = slash == std::string_view::npos ? 0 : slash + 1;
  while (first < name.size() && name[first] == '.') ++first;
  std::size_t dot = name.rfind('.');
  return Text(dot == std::string_view::npos || dot < first ? name : name.substr(0, dot));
}

Text storedName(std::string_view name) { return plat::nameAsStored(std::string(name)); }

bool canRewriteFile(std::string_view name) {
  std::string path(name);
  if (path.empty() || path.back() == '/') return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || access(path.c_str(), W_OK) != 0))
    return false;
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

Text shownFileName(std::string_view name) {
  return plat::isValidUtf8(name) ? plat::utf8ToCp437(name) : Text(name);
}

Text fileNameFromTyped(std::string_view typed) {
  Text name;
  for (char c : typed) {
    if (static_cast<unsigned char>(c) < 128)
      name += c;
    else
      name += plat::cp437ToUtf8(std::string_view(&c, 1));
  }
  return name;
}

Text tailOfName(std::string_view name, std::size_t width) {
  if (name.size() <= width) return Text(name);
  return "..." + Text(name.substr(name.size() - (width - 3)));
}

Text notAFileMessage(std::string_view name) {
  constexpr std::string_view kPrefix = "Keine gewöhnliche Datei: "_cp;
  return Text(kPrefix) + tailOfName(shownFileName(name), 74 - kPrefix.size());
}
