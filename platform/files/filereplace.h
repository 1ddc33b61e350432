// Replacing a file as a whole, the one way the suite writes a file: the new bytes go to a
// temporary file of the suite in the same folder, which is renamed over the old file at the
// end. An interruption leaves the old file or the new one whole, never half a file.
//
// The temporary file is made with O_EXCL and O_NOFOLLOW, so a link planted in a shared
// folder is never written through; a link the user made himself to a file elsewhere (a
// protocol on a stick) has that file replaced, in its own folder. Where the file system allows it
// the file has no name while it is written (O_TMPFILE) and gets one only for the rename, so a
// program killed while writing leaves nothing behind; otherwise it is named ".zvtmp" and six
// characters, and such leftovers are removed by the next write in that folder once they are stale.
// Self-contained (the C library only), so the printout module can compile it in.
#pragma once

#include <string>
#include <string_view>

namespace plat {

enum class ReplaceSync {
  // Data and rename reach the disk before commitReplace returns (the race's own files).
  Durable,
  // Derived pages rewritten every few seconds: no wait for the disk.
  Quick,
};

struct FileReplace {
  std::string path;
  std::string folder;
  std::string tempPath;  // empty while the file has no name
  int fd = -1;
  int mode = 0;   // permissions of the new file; -1 for the umask's default
  int error = 0;  // errno of the first failure, 0 while all went well
};

// Opens the temporary file for path. Returns 0 or the errno value of the failure (EISDIR
// for anything in path's place that is no regular file, which is left alone). An existing
// regular file keeps its permissions; a new file gets those the user's umask leaves of 0666.
int beginReplace(FileReplace& r, const std::string& path);
// Appends bytes; false (error set) when they could not be written.
bool writeReplace(FileReplace& r, std::string_view bytes);
// Syncs as asked and renames over path. Returns 0 or the errno value; on a failure the old
// file is unchanged and the temporary file gone.
int commitReplace(FileReplace& r, ReplaceSync sync);
// Drops the temporary file; the old file stays.
void abandonReplace(FileReplace& r);

// The three steps at once.
int replaceFile(const std::string& path, std::string_view bytes, ReplaceSync sync);

// The folder part of a path: "." without a slash, "/" for a file in the root.
std::string folderOf(const std::string& path);

// Temporary files of the suite are named ".zvtmp" and six characters; one not touched for
// this long belongs to no running program.
inline constexpr int kStaleTempFileSeconds = 15 * 60;
// Removes the suite's own temporary files in the folder that are older than that; every
// durable replace does so after its rename.
void removeStaleTempFiles(const std::string& directory);

// German reason of an errno value for row 25 ("kein Schreibrecht", "Datentraeger voll").
std::string replaceFailureText(int errnoValue);

// Test hooks. When set, the write step with this number (1-based, counting every write,
// sync, link and rename step) fails as a full disk would, or the process is killed there
// (SIGKILL). 0 disables it.
enum class WriteFault { Fail, Kill };
void setWriteFaultAt(int stepNumber, WriteFault fault = WriteFault::Fail);
int writeStepsTaken();
// Counts one write step; true when it is to fail.
bool writeFaultNow();
// Named temporary files even where the file system offers unnamed ones.
void useNamedTempFiles(bool named);

}  // namespace plat
