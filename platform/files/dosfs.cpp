// Directory search with DOS semantics on a POSIX file system.
//
// Attributes: a directory is always the bare directory attribute 16, so it can always be
// entered; other entries whose name begins with "." are hidden; a regular file carries
// archive and, when the user may not write it, read-only; anything else is system.
#include "dosfs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <ctime>

#include "textfile.h"

namespace plat {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Glob match: '*' any run, '?' exactly one character, ignoring ASCII case.
bool globMatch(std::string_view text, std::string_view pattern) {
  std::size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(text[t]))) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Name and extension (with its point) of a file name; "." and ".." have no extension.
void splitFileName(std::string_view fileName, std::string_view& name, std::string_view& ext) {
  std::size_t dot = fileName.rfind('.');
  if (fileName == "." || fileName == ".." || dot == std::string_view::npos) {
    name = fileName;
    ext = {};
  } else {
    name = fileName.substr(0, dot);
    ext = fileName.substr(dot);
  }
}

}  // namespace

void splitMask(std::string_view mask, std::string& directory, std::string& name,
               std::string& extension) {
  std::size_t slash = mask.rfind('/');
  std::string_view file = mask;
  directory.clear();
  if (slash != std::string_view::npos) {
    directory = std::string(mask.substr(0, slash + 1));
    file = mask.substr(slash + 1);
  }
  std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    name = std::string(file);
    extension.clear();
  } else {
    name = std::string(file.substr(0, dot));
    extension = std::string(file.substr(dot));
  }
}

bool matchesMask(std::string_view fileName, std::string_view namePattern,
                 std::string_view extensionPattern) {
  std::string_view name, ext;
  splitFileName(fileName, name, ext);
  if (namePattern.empty()) namePattern = "*";
  if (!globMatch(name, namePattern)) return false;
  // An extension pattern of "" or "." asks for names without an extension.
  if (extensionPattern.empty() || extensionPattern == ".") return ext.empty();
  if (ext.empty()) return globMatch("", extensionPattern.substr(1));
  return globMatch(ext.substr(1), extensionPattern.substr(1));
}

namespace {

// Pre: st is what stat gave for path, or nullptr when stat failed.
uint8_t attributesOf(const struct stat* st, const std::string& path, std::string_view name) {
  bool hidden = !name.empty() && name[0] == '.' && name != "." && name != "..";
  if (st == nullptr) return static_cast<uint8_t>(kAttrSystem | (hidden ? kAttrHidden : 0));
  if (S_ISDIR(st->st_mode)) return kAttrDirectory;
  uint8_t a = S_ISREG(st->st_mode) ? kAttrArchive : kAttrSystem;
  if (hidden) a |= kAttrHidden;
  if (S_ISREG(st->st_mode) && access(path.c_str(), W_OK) != 0) a |= kAttrReadOnly;
  return a;
}

}  // namespace

std::string nameAsStored(const std::string& path) {
  struct stat st {};
  if (path.empty() || path.back() == '/' || lstat(path.c_str(), &st) == 0) return path;
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string_view wanted = std::string_view(path).substr(directory.size());
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return path;
  std::string best;
  while (dirent* d = readdir(dir)) {
    std::string_view name = d->d_name;
    if (name.size() != wanted.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = lowerAscii(name[i]) == lowerAscii(wanted[i]);
    if (same && (best.empty() || name < best)) best = std::string(name);
  }
  closedir(dir);
  return best.empty() ? path : directory + best;
}

int findFirst(std::string_view mask, uint8_t attributeFilter, DirSearch& search,
              FoundEntry& entry) {
  search = DirSearch{};
  std::string directory, name, extension;
  splitMask(mask, directory, name, extension);
  std::string dirPath = directory.empty() ? std::string(".") : directory;
  DIR* dir = opendir(dirPath.c_str());
  if (dir == nullptr) {
    // A missing folder is a missing path, not a missing file.
    return errno == ENOENT ? kDosPathNotFound : dosErrorOf(errno);
  }
  std::string prefix = dirPath;
  if (prefix.back() != '/') prefix += '/';
  while (dirent* d = readdir(dir)) {
    std::string fileName = d->d_name;
    if (!matchesMask(fileName, name, extension)) continue;
    FoundEntry found;
    found.name = fileName;
    std::string path = prefix + fileName;
    struct stat st {};
    bool statOk = stat(path.c_str(), &st) == 0;
    found.attributes = attributesOf(statOk ? &st : nullptr, path, fileName);
    uint8_t special = found.attributes & (kAttrHidden | kAttrSystem | kAttrDirectory);
    if ((special & attributeFilter) != special) continue;
    if (statOk) {
      found.size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
      std::tm tm{};
      time_t mtime = st.st_mtime;
      if (localtime_r(&mtime, &tm) != nullptr) {
        found.day = tm.tm_mday;
        found.month = tm.tm_mon + 1;
        found.year = tm.tm_year + 1900;
        found.hour = tm.tm_hour;
        found.minute = tm.tm_min;
        found.second = tm.tm_sec;
      }
    }
    search.found.push_back(std::move(found));
  }
  closedir(dir);
  // The order of a POSIX directory is arbitrary; by name the search is repeatable.
  std::sort(search.found.begin(), search.found.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  return findNext(search, entry);
}

int findNext(DirSearch& search, FoundEntry& entry) {
  if (search.next >= search.found.size()) return kDosNoMoreFiles;
  entry = search.found[search.next++];
  return 0;
}

}  // namespace plat
