// File names as the suite forms, finds and shows them, and the small checks before a file
// is read or written. No dialog: a refusal is a result or a German text for the caller.
#pragma once

#include <cstdint>
#include <string_view>

#include "text.h"

// The current directory without a trailing "/" (the root gives "/"); "." when unknown.
Text currentDirectory();
// The current directory with a trailing "/" ("/" for the root): the prefix of a name in it.
Text currentDirectoryPrefix();
// True when a regular file of that name can be opened for reading (directories, pipes
// and devices do not count).
bool fileExists(std::string_view name);
// Creates the file exclusively, then closes and deletes it: true when it could be created,
// or when a regular file of that name exists and can be written (it is never emptied).
bool canCreateFile(std::string_view name);
// Number of lines of a text file; 0 and conversionStatus 1 when it does not exist.
uint16_t countLines(std::string_view name);
// The name with its last path component's extension replaced by ext (".pro", ".dat"):
// everything from the component's first point on is replaced, so "rennen", "rennen.txt"
// and "rennen.alt.txt" give "rennen.pro"; "a.b/rennen" gives "a.b/rennen.pro". A name that
// already ends in ext, in any letter case ("lauf.15.03.pro", "FAHRER.DAT"), is kept. When the
// folder holds a file of that name in other letter case (RENNEN.PRO copied from the PC),
// that file's name is returned (see storedName).
Text forceExtension(std::string_view name, std::string_view ext);
// The name without the extension of its last path component, from that component's last
// point on: "lauf.15.03.pro" gives "lauf.15.03", "a.b/rennen" and ".rennen" stay as they are.
// The stem of the files named after a protocol, so that two races never share them.
Text withoutExtension(std::string_view name);
// The name as the folder stores it: an existing entry that differs only in letter case
// stands in for a name that does not exist as typed; otherwise the name itself.
Text storedName(std::string_view name);
// True when the file can be rewritten the suite's way (a new file written beside it and
// renamed over it): it is a regular file the user may write, or does not exist yet, and its
// folder can be written.
bool canRewriteFile(std::string_view name);
// A file-system name as the screen shows it: a UTF-8 name in code page 437; other bytes
// (a name written by an old program in code page 437) as they are.
Text shownFileName(std::string_view name);
// A typed name (code page 437) as the file system's name: its umlauts in UTF-8, so that
// "müller" names the file a Linux file manager shows as müller.dat.
Text fileNameFromTyped(std::string_view typed);
// The name cut to width characters from its front ("..." and its end), for messages.
Text tailOfName(std::string_view name, std::size_t width);
// The German message for a name that is a folder, a pipe or a device instead of a file.
Text notAFileMessage(std::string_view name);
