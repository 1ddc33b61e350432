// Text files as the PC suite kept them: CP437 bytes, CR LF after every line written;
// lines read whether they end in CR LF, LF or CR; a Ctrl+Z ends the file.
// Rewritten files go to a temporary file in the same directory and are renamed over the
// old one, so an interruption leaves either the old or the new file whole.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "filereplace.h"

namespace plat {

// DOS error code of an errno value (2 not found, 3 path not found, 5 access denied ...).
int dosErrorOf(int errnoValue);

struct TextInput {
  std::FILE* file = nullptr;
  bool atEnd = false;
  int error = 0;  // DOS error code of a failed read, 0 when none
};

// Returned when a name is a folder, a pipe, a device or anything else but a regular file
// (access denied, as DOS answered for such names). Nothing is read from it or written to it.
inline constexpr int kNotARegularFile = 5;

// Returns 0, or the DOS error code when the file cannot be opened. The file is opened
// without blocking and kept only when it is a regular file, so a named pipe or a device
// never stalls a reader; anything else gives kNotARegularFile.
int openTextInput(TextInput& in, const std::string& path);
// True when the name exists but is no regular file (a folder, pipe, device, socket).
bool isSpecialFile(const std::string& path);
// Reads one line; at most maxLength characters are kept, the rest of the line is skipped.
// False when the end of the file was reached before anything was read, or on a read error.
bool readTextLine(TextInput& in, std::string& line, std::size_t maxLength = 255);
// True when no further line can be read.
bool textInputAtEnd(TextInput& in);
// Back to the first line; false when the file is not open or cannot be positioned.
bool rewindTextInput(TextInput& in);
void closeTextInput(TextInput& in);

// Reads one line; false at the end of the file. A read fault ends the program with its
// run-time error.
bool readTextLineOrEnd(TextInput& in, std::string& line, std::size_t maxLength = 255);

// Reads a line that must exist; ends the program with run-time error 100 when it does not.
std::string readTextLineOrFail(TextInput& in, std::size_t maxLength = 255);

// A whole decimal number line as the PC read it: blanks around it allowed, nothing else.
bool parseNumberLine(std::string_view line, long& value);

struct TextOutput {
  FileReplace file;
  std::string pending;  // lines not yet handed to the file
  bool open = false;
};

// Opens the replacement of path (filereplace.h). Returns 0, or the DOS error code; a path
// that names anything but a regular file is refused with kNotARegularFile and left alone.
int beginTextOutput(TextOutput& out, const std::string& path);
// Writes the bytes followed by CR LF.
void writeTextLine(TextOutput& out, std::string_view line);
// Writes the bytes as they are (whole lines that already carry their ends).
void writeTextBytes(TextOutput& out, std::string_view bytes);
// Flushes to disk and renames over path. Returns 0, or 101 (write error) after which the
// old file is unchanged and the temporary file removed.
int commitTextOutput(TextOutput& out);

}  // namespace plat
