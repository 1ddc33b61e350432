// Directory search as on DOS: a mask of directory, name and extension parts, matched
// case-insensitively, with DOS attributes and DOS error codes. "/" is the separator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// DOS file attributes.
enum : uint8_t {
  kAttrReadOnly = 1,
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrVolume = 8,
  kAttrDirectory = 16,
  kAttrArchive = 32,
  kAttrAnyFile = 0x37,  // read-only, hidden, system, directory, archive
};

// DOS error codes of a search.
enum : int {
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosAccessDenied = 5,
  kDosNoMoreFiles = 18,
};

struct FoundEntry {
  std::string name;  // as the directory holds it
  uint8_t attributes = 0;
  int64_t size = 0;
  int day = 1, month = 1, year = 1980;
  int hour = 0, minute = 0, second = 0;
};

// State of one running search; all matches are read at findFirst, in directory order.
struct DirSearch {
  std::vector<FoundEntry> found;
  std::size_t next = 0;
};

// Splits a mask into directory (with its trailing "/", or empty), name and extension
// (with its point, or empty).
void splitMask(std::string_view mask, std::string& directory, std::string& name,
               std::string& extension);
// DOS wildcard match of one name against name and extension patterns, ignoring case.
bool matchesMask(std::string_view fileName, std::string_view namePattern,
                 std::string_view extensionPattern);

// The path as the folder stores it: when no entry of exactly that name exists, an entry
// whose name differs from the last component only in the case of its letters (RENNEN.PRO
// for rennen.pro) takes its place, the first in byte order when there are several; without
// one, the path is returned unchanged.
std::string nameAsStored(const std::string& path);

// Returns 0 and the first entry, or a DOS error code (18 no match, 3 missing directory,
// 5 no permission). Entries with attributes outside the filter are skipped, except that
// plain files are always listed.
int findFirst(std::string_view mask, uint8_t attributeFilter, DirSearch& search, FoundEntry& entry);
// Returns 0 and the next entry, or 18 when there are no more.
int findNext(DirSearch& search, FoundEntry& entry);

}  // namespace plat
