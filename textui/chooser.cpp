#include "chooser.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "boxes.h"
#include "filechecks.h"
#include "helpers.h"
#include "platform/files/dosfs.h"
#include "screenstack.h"

namespace {

constexpr int kSlotWidth = 12;

struct Listing {
  DirEntry slots[kChooserSlots + 1];  // 1..120
  int count = 0;
};

bool isDirectoryName(const Text& fullName) { return !fullName.empty() && fullName.back() == '/'; }

// The attribute text: r a s h d, "." where absent; only the combinations DOS spelled out.
Text attributeText(uint8_t a) {
  bool spelled = (a >= 1 && a <= 7) || (a >= 32 && a <= 39) || a == plat::kAttrDirectory;
  Text t = ".....";
  if (!spelled) return t;
  if (a & plat::kAttrReadOnly) t[0] = 'r';
  if (a & plat::kAttrArchive) t[1] = 'a';
  if (a & plat::kAttrSystem) t[2] = 's';
  if (a & plat::kAttrHidden) t[3] = 'h';
  if (a == plat::kAttrDirectory) t[4] = 'd';
  return t;
}

// A name too long for its slot as a short form: its first letters, "~" and a number that
// makes it unique in the listing, then its extension (up to three letters) and the "/" of a
// directory: vereinsmeisterschaft2025.pro gives verein~1.pro.
Text shortForm(const Text& shown, int number) {
  bool directory = !shown.empty() && shown.back() == '/';
  Text name = directory ? shown.substr(0, shown.size() - 1) : shown;
  Text extension;
  std::size_t dot = name.rfind('.');
  if (dot != Text::npos && dot > 0 && name.size() - dot >= 2 && name.size() - dot <= 4) {
    extension = name.substr(dot);
    name.erase(dot);
  }
  if (directory) extension += '/';
  Text tail = "~" + std::to_string(number) + extension;
  std::size_t stem = tail.size() < kSlotWidth ? kSlotWidth - tail.size() : 0;
  return name.substr(0, std::min(stem, name.size())) + tail;
}

// Fills every slot's shown text: a name that fits as it is, a longer one as its short form;
// no two slots show the same text. Each is filled with blanks to 12 characters. The whole
// name stays in fullName: the detail row shows it and the choice returns it.
void assignSlotTexts(Listing& list) {
  std::vector<Text> taken;
  auto isTaken = [&](const Text& t) {
    return std::find(taken.begin(), taken.end(), t) != taken.end();
  };
  for (int n = 1; n <= list.count; ++n) {
    Text shown = shownFileName(list.slots[n].fullName);
    // A directory of twelve characters shows its name without the "/", as on the PC.
    if (shown.size() == kSlotWidth + 1 && shown.back() == '/') shown.pop_back();
    list.slots[n].name = shown.size() <= kSlotWidth && !isTaken(shown) ? shown : Text();
    if (!list.slots[n].name.empty()) taken.push_back(shown);
  }
  for (int n = 1; n <= list.count; ++n) {
    DirEntry& e = list.slots[n];
    if (e.name.empty()) {
      Text shown = shownFileName(e.fullName);
      for (int number = 1; e.name.empty() || isTaken(e.name); ++number)
        e.name = shortForm(shown, number);
      taken.push_back(e.name);
    }
    e.name.resize(kSlotWidth, ' ');
  }
}

void resetSlots(Listing& list) {
  list.count = 0;
  for (int n = 1; n <= kChooserSlots; ++n) {
    DirEntry& e = list.slots[n];
    e = DirEntry{};
    e.x = static_cast<uint8_t>(2 + 13 * ((n - 1) % 6));
    e.y = static_cast<uint8_t>(3 + (n - 1) / 6);
  }
}

void fillSlot(DirEntry& e, const plat::FoundEntry& found) {
  e.fullName = found.name;
  if (found.attributes == plat::kAttrDirectory) e.fullName += '/';
  e.attributes = attributeText(found.attributes);
  e.time = formatTime(found.hour, found.minute, 0, 0, false, false);
  e.date = formatDate(found.day, found.month, found.year);
  e.size = static_cast<int32_t>(std::min<int64_t>(found.size, INT32_MAX));
}

// "../" and "./" come first, then byte order of the whole names.
int sortRank(const Text& fullName) {
  if (fullName == "../") return 0;
  if (fullName == "./") return 1;
  return 2;
}

bool slotBefore(const DirEntry& a, const DirEntry& b) {
  int ra = sortRank(a.fullName), rb = sortRank(b.fullName);
  if (ra != rb) return ra < rb;
  return a.fullName < b.fullName;
}

void sortSlots(Listing& list) {
  // Exchange sort of the contents; the slots keep their positions.
  for (int i = 1; i < list.count; ++i)
    for (int j = i + 1; j <= list.count; ++j)
      if (slotBefore(list.slots[j], list.slots[i])) {
        DirEntry& a = list.slots[i];
        DirEntry& b = list.slots[j];
        std::swap(a, b);
        std::swap(a.x, b.x);
        std::swap(a.y, b.y);
      }
}

void showSearchError(int code) {
  switch (code) {
    case 2: errorBox("2: Datei nicht gefunden!"); break;
    case 3: errorBox("3: Suchweg nicht gefunden!"); break;
    case 5: errorBox("5: Zugriff verweigert!"); break;
    case 6: errorBox("6: Handle nicht definiert/ungültig!"_cp); break;
    case 8: errorBox("8: Nicht genügend Platz im Speicher!"_cp); break;
    case 10: errorBox("10: \"Umgebungs\"-Parameter ungültig!"_cp); break;
    case 11: errorBox("11: Ungültiges Befehlsformat!"_cp); break;
    case 18: noteBox(23, 11, ">> Hinweis <<", "Keine (weiteren) Einträge!"_cp); break;
    default: errorBox("Undefinierter Fehler (Z.B.: Laufwerk nicht bereit)!"); break;
  }
}

// Resolves "." and ".." components of an absolute directory ending with "/".
Text cleanDirectory(const Text& dir) {
  std::vector<Text> parts;
  std::size_t i = 0;
  while (i < dir.size()) {
    std::size_t j = dir.find('/', i);
    if (j == Text::npos) j = dir.size();
    Text part = dir.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  Text out = "/";
  for (const Text& p : parts) out += p + "/";
  return out;
}

void drawPage(const Text& mask) {
  clearWindow();
  setCurrentBackground(11);
  writeSpaces(1, 1, 80);
  writeSpaces(1, 24, 80);
  setCurrentForeground(15);
  Text heading = "Inhaltsverzeichnis von: ";
  Text shownMask = shownFileName(mask);
  if (heading.size() + shownMask.size() > kMaxText)  // keep the informative end of a long path
    shownMask = "..." + shownMask.substr(shownMask.size() - (kMaxText - heading.size() - 3));
  writeCentred(1, 79, 1, heading + shownMask, false, false);
  Text keys = "Positionieren: ";
  for (char arrow : {'\x18', '\x19', '\x1a', '\x1b'}) {
    keys += arrow;
    keys += ' ';
  }
  keys += "<Home>,<End>     Auswählen: <CR>     Abbruch: <ESC>"_cp;
  writeCentred(1, 79, 24, keys, false, false);
  applyNormalColours();
}

// Reads the directory into the slots; 0, or the DOS error code of the first search.
int readListing(const Text& mask, Listing& list) {
  resetSlots(list);
  plat::DirSearch search;
  plat::FoundEntry found;
  int code = plat::findFirst(mask, plat::kAttrAnyFile, search, found);
  if (code != 0) return code;
  do {
    fillSlot(list.slots[++list.count], found);
  } while (list.count < kChooserSlots && plat::findNext(search, found) == 0);
  return 0;
}

// The detail row 25 from column 11: the whole name (at least 12 places), its size or
// <DIR>, attributes, time and date; cut where the row ends.
void highlight(const DirEntry& e) {
  writeInverseAt(e.x, e.y, e.name);
  setColoursTemporarily(14, 0, false);
  gotoXY(1, 25);
  clearToEndOfLine();
  Text line = shownFileName(e.fullName);
  if (line.size() < kSlotWidth) line.resize(kSlotWidth, ' ');
  line += ":";
  if (!e.attributes.empty() && e.attributes.back() == 'd')
    line += "     <DIR>    ";
  else
    line += realToText(e.size, 10, 0) + "    ";
  line += e.attributes + "     " + e.time + "     " + e.date;
  writeAt(11, 25, std::string_view(line).substr(0, std::min<std::size_t>(line.size(), 70)));
  restoreColours(false);
}

enum class Outcome { File, Cancelled, DirectoryChanged };

// Runs the key loop over a listing; for a file, chosen receives its full name.
Outcome navigate(const Listing& list, Text& directory, Text& chosen) {
  bool wasVisible = cursorVisible == 1;
  int current = 1;
  highlight(list.slots[current]);
  hideCursor();
  Outcome outcome = Outcome::Cancelled;
  for (bool done = false; !done;) {
    KeyCode key = readKeyCode();
    int next = current;
    switch (key) {
      case kKeyLeft: next = current == 1 ? list.count : current - 1; break;
      case kKeyRight: next = current == list.count ? 1 : current + 1; break;
      case kKeyDown:
        if (current + 6 <= list.count) next = current + 6;
        break;
      case kKeyUp:
        if (current >= 7) next = current - 6;
        break;
      case kKeyHome: next = 1; break;
      case kKeyEnd: next = list.count; break;
      case kKeyEsc: done = true; break;
      case kKeyEnter: {
        const Text& name = list.slots[current].fullName;
        if (!isDirectoryName(name)) {
          chosen = name;
          outcome = Outcome::File;
          done = true;
        } else if (name == "../") {
          std::size_t slash =
              directory.size() >= 2 ? directory.rfind('/', directory.size() - 2) : Text::npos;
          if (slash != Text::npos) directory.erase(slash + 1);
          outcome = Outcome::DirectoryChanged;
          done = true;
        } else if (name != "./") {
          directory += name;
          outcome = Outcome::DirectoryChanged;
          done = true;
        }
        break;
      }
      default: break;
    }
    if (next != current) {
      writeAt(list.slots[current].x, list.slots[current].y, list.slots[current].name);
      current = next;
      highlight(list.slots[current]);
    }
  }
  if (wasVisible) showCursor();
  return outcome;
}

}  // namespace

Text normaliseMask(std::string_view mask) {
  std::string directory, name, extension;
  plat::splitMask(mask, directory, name, extension);
  if (directory.empty() || directory[0] != '/') {
    Text cwd = currentDirectory();
    if (cwd.back() != '/') cwd += '/';
    directory = cwd + directory;
  }
  if (directory[0] == '/') directory = cleanDirectory(directory);
  if (name.empty()) name = "*";
  if (extension.empty()) extension = ".*";
  return directory + name + extension;
}

Text chooseFile(std::string_view maskText) {
  Text mask = normaliseMask(maskText);
  WindowState window = beginOverlay();
  Listing list;
  Text result;
  for (;;) {
    drawPage(mask);
    int code = readListing(mask, list);
    if (code != 0) {
      showSearchError(code);
      break;
    }
    sortSlots(list);
    assignSlotTexts(list);
    for (int n = 1; n <= list.count; ++n)
      writeAt(list.slots[n].x, list.slots[n].y, list.slots[n].name);
    if (list.count == kChooserSlots)
      errorBox("Überlauf: Mehr als 120 Dateien! Nicht alle gelistet."_cp);
    std::string directory, name, extension;
    plat::splitMask(mask, directory, name, extension);
    Text chosen;
    Outcome outcome = navigate(list, directory, chosen);
    if (outcome == Outcome::File) result = directory + chosen;
    if (outcome != Outcome::DirectoryChanged) break;
    mask = normaliseMask(directory + name + extension);
  }
  endOverlay(window);
  return result;
}
