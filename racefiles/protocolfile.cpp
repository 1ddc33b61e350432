#include "protocolfile.h"

#include <memory>
#include <vector>

#include "platform/cp437.h"
#include "platform/files/dosfs.h"
#include "platform/runtime.h"
#include "platform/text/conversions.h"
#include "platform/timeunits.h"

namespace {

// Longest line a reader keeps whole; texts are cut to 79 characters where they are used.
constexpr std::size_t kLineLimit = 1024;

constexpr std::string_view kDriverCountPrefix = "Anzahl der Fahrer : ";
constexpr std::string_view kStartTimePrefix = "Startzeit         : ";
constexpr std::string_view kGroupClosingPrefix = "ENDE DES ";

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

Text cut(std::string_view s) { return Text(cutText(s)); }

// ---- reading ----

ProtocolStatus refuse(ProtocolReader& r, std::string_view what) {
  r.message = Text(what) + " (Zeile " + std::to_string(r.lineNumber) + ")";
  return ProtocolStatus::Damaged;
}

ProtocolStatus cutShort(ProtocolReader& r) {
  r.message = "Protokoll endet vorzeitig nach Zeile " + std::to_string(r.lineNumber);
  return ProtocolStatus::Damaged;
}

// Next line of the file; false at its end. A device failure ends the program.
bool nextLine(ProtocolReader& r, std::string& line) {
  if (r.havePending) {
    r.havePending = false;
    line = std::move(r.pending);
    ++r.lineNumber;
    return true;
  }
  if (!plat::readTextLineOrEnd(r.in, line, kLineLimit)) return false;
  ++r.lineNumber;
  return true;
}

void pushBack(ProtocolReader& r, std::string line) {
  r.pending = std::move(line);
  r.havePending = true;
  --r.lineNumber;
}

// A line that must be there; sets status to the refusal when the file ends.
bool requiredLine(ProtocolReader& r, std::string& line, ProtocolStatus& status) {
  if (nextLine(r, line)) return true;
  status = cutShort(r);
  return false;
}

// A whole-number line within lo..hi. Sets status to the refusal when it is not.
bool numberLine(ProtocolReader& r, long lo, long hi, long& value, ProtocolStatus& status,
                std::string_view outOfRange) {
  std::string line;
  if (!requiredLine(r, line, status)) return false;
  if (!plat::parseNumberLine(line, value)) {
    status = refuse(r, "Zahl erwartet"_cp);
    return false;
  }
  if (value < lo || value > hi) {
    status = refuse(r, outOfRange);
    return false;
  }
  return true;
}

bool textLine(ProtocolReader& r, Text& text, ProtocolStatus& status) {
  std::string line;
  if (!requiredLine(r, line, status)) return false;
  text = cut(line);
  return true;
}

// The line must be exactly this text.
bool expectLine(ProtocolReader& r, std::string_view expected, ProtocolStatus& status) {
  std::string line;
  if (!requiredLine(r, line, status)) return false;
  if (line != expected) {
    status = refuse(r, "\"" + Text(expected) + "\" erwartet");
    return false;
  }
  return true;
}

// An empty start number is a driver without lap key; any other must be 1..50.
bool startNumberAcceptable(std::string_view text) {
  Text s = stripSpaces(text);
  if (s.empty()) return true;
  long v = 0;
  return plat::parseNumberLine(s, v) && v >= 1 && v <= kMaxStartNumber;
}

bool readDriver(ProtocolReader& r, DriverFields& fields, std::string_view endLine,
                ProtocolStatus& status) {
  for (int f = 0; f < kDriverFieldCount; ++f) {
    if (!textLine(r, fields[f], status)) return false;
    if (f == kFieldStartNumber && !startNumberAcceptable(fields[f])) {
      status = refuse(r, "Startnummer nicht zwischen 1 und 50"_cp);
      return false;
    }
  }
  return expectLine(r, endLine, status);
}

// Driver i of a run record: identity line, laps, penalty laps, the lap entries, end line.
bool readRunDriver(ProtocolReader& r, RunDriverResult& d, int i, ProtocolStatus& status) {
  if (!textLine(r, d.identityLine, status)) return false;
  std::size_t c = d.identityLine.find(',');
  if (!startNumberAcceptable(std::string_view(d.identityLine).substr(0, c))) {
    status = refuse(r, "Startnummer nicht zwischen 1 und 50"_cp);
    return false;
  }
  long laps = 0, penalty = 0;
  if (!numberLine(r, 0, kMaxLapsPerRun, laps, status, "Mehr als 100 Runden eines Fahrers"_cp))
    return false;
  if (!numberLine(r, 0, 255, penalty, status, "Abzugsrunden nicht zwischen 0 und 255"_cp))
    return false;
  d.laps = static_cast<uint8_t>(laps);
  d.penaltyLaps = static_cast<uint8_t>(penalty);
  d.lapEntries.fill(0);
  for (int k = 0; k < laps; ++k) {
    long entry = 0;
    if (!numberLine(r, INT32_MIN, INT32_MAX, entry, status, "Rundenzeit zu groß"_cp)) return false;
    d.lapEntries[k] = static_cast<LapEntry>(entry);
  }
  return expectLine(r, driverEndLine(i), status);
}

// Group race, after N: groupCount again, the group sizes (adding up to N), then the drivers
// group by group.
ProtocolStatus readGroupDrivers(ProtocolReader& r, ProtocolHeader& h) {
  ProtocolStatus status = ProtocolStatus::Ok;
  if (!textLine(r, h.groupCountLine, status)) return status;
  // The group count is the number value of the repeated setting; no number means none.
  int g = wholeNumberOf(h.groupCountLine);
  if (g < 0 || g > kMaxGroups) return refuse(r, "Mehr als 20 Gruppen"_cp);
  h.groupCount = static_cast<uint8_t>(g);
  long sum = 0;
  for (int k = 0; k < g; ++k) {
    long size = 0;
    if (!numberLine(r, 0, kMaxDrivers, size, status, "Gruppe mit mehr als 100 Fahrern"_cp))
      return status;
    h.groupSizes[k] = static_cast<uint8_t>(size);
    sum += size;
  }
  if (sum != h.driverCount) return refuse(r, "Gruppengrößen passen nicht zur Fahrerzahl"_cp);
  int index = 0;
  for (int group = 1; group <= g; ++group)
    for (int k = 1; k <= h.groupSizes[group - 1]; ++k)
      if (!readDriver(r, h.drivers[index++], groupDriverEndLine(k, group), status)) return status;
  return ProtocolStatus::Ok;
}

ProtocolStatus readSettingsRange(ProtocolReader& r, RaceSettings& s, int first, int last) {
  ProtocolStatus status = ProtocolStatus::Ok;
  for (int n = first; n <= last; ++n)
    if (!textLine(r, settingText(s, n), status)) return status;
  return status;
}

// Empty, or only blanks and tabs.
bool blankLine(std::string_view line) { return line.find_first_not_of(" \t") == line.npos; }

}  // namespace

RaceMode raceModeOfHeader(std::string_view firstLine) {
  if (firstLine == kHeaderGroupRace) return RaceMode::Group;
  if (firstLine == kHeaderOefmav) return RaceMode::Oefmav;
  if (firstLine == kHeaderFreeRace) return RaceMode::Free;
  return RaceMode::Unknown;
}

Text& settingText(RaceSettings& s, int number) {
  switch (number) {
    case 1: return s.groupCount;
    case 2: return s.heatsPerGroup;
    case 3: return s.heatMinutes;
    case 4: return s.heatsDropped;
    case 5: return s.finalMinutes;
    case 6: return s.eventTitle;
    case 7: return s.trackLength;
    case 8: return s.lightBarrier;
    case 9: return s.trafficLight;
    case 10: return s.digitalDisplay;
    case 11: return s.preRunMinutes;
    default: {
      static Text scratch;
      scratch.clear();
      return scratch;
    }
  }
}

const Text& settingText(const RaceSettings& s, int number) {
  return settingText(const_cast<RaceSettings&>(s), number);
}

bool settingIsYes(std::string_view text) { return !text.empty() && text[0] == 'J'; }

int wholeNumberOf(std::string_view text) {
  int value = parseInteger(text);
  takeConversionStatus();
  return value;
}

Text driverCountLine(int driverCount) {
  return Text(kDriverCountPrefix) + std::to_string(driverCount);
}

Text startTimeLine(std::string_view dateText, TimeHundredths startTime) {
  return Text(kStartTimePrefix) + Text(dateText) + "," + std::to_string(startTime);
}

Text driverEndLine(int position) { return "Ende Fahrer " + std::to_string(position); }

Text groupDriverEndLine(int position, int group) {
  return "Ende Fahrer " + std::to_string(position) + " Gruppe " + std::to_string(group);
}

Text runMarker(int runNumber) { return "#" + realToText(runNumber, 2, 0) + "#"; }

Text groupRaceClosingLine(int runNumber) {
  return Text(kGroupClosingPrefix) + std::to_string(runNumber) + " LAUFS";
}

Text freeRaceClosingLine(std::string_view runTitle, int32_t runMinutes) {
  return Text(runTitle) + "@" + std::to_string(runMinutes);
}

int parseRunMarker(std::string_view line) {
  if (line.size() < 4 || line[0] != '#' || line[3] != '#') return 99;
  char tens = line[1];
  char units = line[2];
  if (units < '0' || units > '9') return 99;
  if (tens == ' ') return units - '0';
  if (tens < '0' || tens > '9') return 99;
  return (tens - '0') * 10 + (units - '0');
}

char groupLetter(int group) { return static_cast<char>('A' + group - 1); }

RunDecode decodeRunNumber(int n, int groupCount, int heatsPerGroup) {
  int g = groupCount < 1 ? 1 : groupCount;
  RunDecode d;
  d.group = (n - 1) % g + 1;
  d.heat = (n - 1) / g + 1;
  if (n <= g * heatsPerGroup) {
    d.isFinal = false;
    d.title = realToText(d.heat, 2, 0) + " Vorlauf, Gruppe " + groupLetter(d.group);
  } else {
    d.isFinal = true;
    d.heat -= heatsPerGroup;
    d.title = Text("FINALE Gruppe ") + groupLetter(g - d.group + 1);
  }
  return d;
}

TimeHundredths composeHundredths(int hours, int minutes, int seconds, int hundredths) {
  return hours * plat::kHundredthsPerHour + minutes * plat::kHundredthsPerMinute +
         seconds * plat::kHundredthsPerSecond + hundredths;
}

void splitHundredths(TimeHundredths t, int& hours, int& minutes, int& seconds, int& hundredths) {
  hours = t / plat::kHundredthsPerHour;
  minutes = (t % plat::kHundredthsPerHour) / plat::kHundredthsPerMinute;
  seconds = (t % plat::kHundredthsPerMinute) / plat::kHundredthsPerSecond;
  hundredths = t % plat::kHundredthsPerSecond;
}

// ---- reading ----

ProtocolStatus openProtocol(ProtocolReader& r, const std::string& path) {
  r = ProtocolReader{};
  r.dosError = plat::openTextInput(r.in, path);
  if (r.dosError != 0) return ProtocolStatus::OpenFailed;
  std::string first;
  if (!nextLine(r, first)) {
    closeProtocol(r);
    return ProtocolStatus::NotAProtocol;
  }
  r.mode = raceModeOfHeader(first);
  if (r.mode == RaceMode::Unknown) {
    closeProtocol(r);
    return ProtocolStatus::NotAProtocol;
  }
  return ProtocolStatus::Ok;
}

ProtocolStatus readProtocolHeader(ProtocolReader& r, ProtocolHeader& h) {
  h.mode = r.mode;
  h.settings = RaceSettings{};
  h.groupCountLine.clear();
  h.groupCount = 0;
  h.groupSizes.fill(0);
  for (DriverFields& d : h.drivers)
    for (Text& f : d) f.clear();

  bool free = r.mode == RaceMode::Free;
  ProtocolStatus status = readSettingsRange(r, h.settings, free ? 6 : 1, 11);
  if (status != ProtocolStatus::Ok) return status;
  long n = 0;
  if (!numberLine(r, 0, kMaxDrivers, n, status, "Mehr als 100 Fahrer"_cp)) return status;
  h.driverCount = static_cast<uint8_t>(n);

  if (free) {
    for (int i = 1; i <= n; ++i)
      if (!readDriver(r, h.drivers[i - 1], driverEndLine(i), status)) return status;
  } else {
    status = readGroupDrivers(r, h);
    if (status != ProtocolStatus::Ok) return status;
  }
  if (!expectLine(r, kSettingsEndMarker, status)) return status;
  if (!expectLine(r, kSettingsEndLine, status)) return status;
  return ProtocolStatus::Ok;
}

ProtocolStatus readRunRecord(ProtocolReader& r, RunRecord& rec) {
  std::string line;
  if (!nextLine(r, line)) return ProtocolStatus::EndOfFile;
  // Blank lines at the very end (an editor's last line) end the file too; a blank line with
  // more after it is damage, reported at the blank line.
  if (blankLine(line)) {
    int blankAt = r.lineNumber;
    while (nextLine(r, line))
      if (!blankLine(line)) {
        r.lineNumber = blankAt;
        return refuse(r, "\"Anzahl der Fahrer\" erwartet");
      }
    return ProtocolStatus::EndOfFile;
  }
  if (!startsWith(line, kDriverCountPrefix)) return refuse(r, "\"Anzahl der Fahrer\" erwartet");
  long n = 0;
  if (!plat::parseNumberLine(std::string_view(line).substr(kDriverCountPrefix.size()), n))
    return refuse(r, "Fahrerzahl ist keine Zahl"_cp);
  if (n < 0 || n > kMaxDrivers) return refuse(r, "Mehr als 100 Fahrer"_cp);
  rec.driverCount = static_cast<uint8_t>(n);

  if (!nextLine(r, line)) return cutShort(r);
  std::size_t comma = line.find(',');
  long start = 0;
  if (!startsWith(line, kStartTimePrefix) || comma == std::string::npos ||
      !plat::parseNumberLine(std::string_view(line).substr(comma + 1), start))
    return refuse(r, "Startzeit unlesbar"_cp);
  std::size_t dateStart = kStartTimePrefix.size();
  rec.dateText = cut(std::string_view(line).substr(dateStart, comma - dateStart));
  rec.startTime = static_cast<TimeHundredths>(start);

  ProtocolStatus status = ProtocolStatus::Ok;
  for (int i = 1; i <= n; ++i)
    if (!readRunDriver(r, rec.drivers[i - 1], i, status)) return status;

  if (!nextLine(r, line)) return cutShort(r);
  // parseRunMarker gives 99 for garbage too, so run 99 ("#99#") is told apart by its form.
  if (line.size() != 4 || line[0] != '#' || line[3] != '#' ||
      (parseRunMarker(line) == 99 && line != "#99#"))
    return refuse(r, "Laufnummer \"#nn#\" erwartet");
  rec.runNumber = static_cast<uint8_t>(parseRunMarker(line));

  rec.closingLine.clear();
  if (r.mode == RaceMode::Oefmav) {
    // No closing line in this mode; tolerate one a group race would have.
    if (nextLine(r, line)) {
      if (startsWith(line, kGroupClosingPrefix))
        rec.closingLine = cut(line);
      else
        pushBack(r, std::move(line));
    }
    return ProtocolStatus::Ok;
  }
  if (!nextLine(r, line)) return cutShort(r);
  if (r.mode == RaceMode::Group && line != groupRaceClosingLine(rec.runNumber))
    return refuse(r, "\"ENDE DES n LAUFS\" erwartet");
  if (r.mode == RaceMode::Free && line.find('@') == std::string::npos)
    return refuse(r, "Lauftitel mit \"@\" und Fahrzeit erwartet");
  rec.closingLine = line;
  return ProtocolStatus::Ok;
}

void closeProtocol(ProtocolReader& r) { plat::closeTextInput(r.in); }

Text protocolStatusMessage(const ProtocolReader& r, ProtocolStatus status) {
  switch (status) {
    case ProtocolStatus::OpenFailed: return Text("Protokoll kann nicht geöffnet werden"_cp);
    case ProtocolStatus::NotAProtocol: return "Leider keine Protokolldatei";
    case ProtocolStatus::Damaged: return Text("Protokoll beschädigt: "_cp) + r.message;
    default: return "";
  }
}

int readLastRunNumber(const std::string& path, int& lastRun) {
  plat::TextInput in;
  int code = plat::openTextInput(in, path);
  if (code != 0) return code;
  std::string line, previous, last;
  int count = 0;
  // Blank lines at the end count for nothing, as the reader takes them.
  while (plat::readTextLineOrEnd(in, line, kLineLimit)) {
    if (blankLine(line)) continue;
    previous = std::move(last);
    last = line;
    ++count;
  }
  plat::closeTextInput(in);
  lastRun = count < 2 ? 99 : parseRunMarker(previous);
  return 0;
}

ProtocolStatus readProtocolFile(ProtocolReader& r, const std::string& path, ProtocolHeader& header,
                                int& records, int& lastRun) {
  records = 0;
  lastRun = 0;
  ProtocolStatus status = openProtocol(r, path);
  if (status != ProtocolStatus::Ok) return status;
  status = readProtocolHeader(r, header);
  auto record = std::make_unique<RunRecord>();
  while (status == ProtocolStatus::Ok) {
    status = readRunRecord(r, *record);
    if (status == ProtocolStatus::Ok) {
      ++records;
      lastRun = record->runNumber;
    }
  }
  if (status == ProtocolStatus::EndOfFile) status = ProtocolStatus::Ok;
  closeProtocol(r);
  return status;
}

ProtocolStatus checkProtocolFile(const std::string& path, int& records, Text& message) {
  ProtocolReader r;
  auto header = std::make_unique<ProtocolHeader>();
  int lastRun = 0;
  ProtocolStatus status = readProtocolFile(r, path, *header, records, lastRun);
  message = protocolStatusMessage(r, status);
  return status;
}

// ---- writing ----

namespace {

void writeDriver(plat::TextOutput& out, const DriverFields& d, std::string_view endLine) {
  for (const Text& f : d) plat::writeTextLine(out, cutText(f));
  plat::writeTextLine(out, endLine);
}

// The two end lines of a settings block, then the file committed.
int finishSettingsBlock(plat::TextOutput& out) {
  plat::writeTextLine(out, kSettingsEndMarker);
  plat::writeTextLine(out, kSettingsEndLine);
  return plat::commitTextOutput(out);
}

void writeRecordLines(plat::TextOutput& out, const RunRecord& rec, RaceMode mode) {
  plat::writeTextLine(out, driverCountLine(rec.driverCount));
  plat::writeTextLine(out, startTimeLine(rec.dateText, rec.startTime));
  for (int i = 1; i <= rec.driverCount && i <= kMaxDrivers; ++i) {
    const RunDriverResult& d = rec.drivers[i - 1];
    int laps = d.laps > kMaxLapsPerRun ? kMaxLapsPerRun : d.laps;
    plat::writeTextLine(out, d.identityLine);
    plat::writeTextLine(out, std::to_string(laps));
    plat::writeTextLine(out, std::to_string(d.penaltyLaps));
    for (int k = 0; k < laps; ++k) plat::writeTextLine(out, std::to_string(d.lapEntries[k]));
    plat::writeTextLine(out, driverEndLine(i));
  }
  plat::writeTextLine(out, runMarker(rec.runNumber));
  if (mode != RaceMode::Oefmav) plat::writeTextLine(out, rec.closingLine);
}

}  // namespace

int writeGroupHeader(const std::string& path, const ProtocolHeader& h) {
  plat::TextOutput out;
  int code = plat::beginTextOutput(out, path);
  if (code != 0) return code;
  plat::writeTextLine(out, kHeaderGroupRace);
  for (int n = 1; n <= kSettingCount; ++n)
    plat::writeTextLine(out, cutText(settingText(h.settings, n)));
  plat::writeTextLine(out, std::to_string(h.driverCount));
  plat::writeTextLine(out, cutText(h.settings.groupCount));
  int groups = h.groupCount > kMaxGroups ? kMaxGroups : h.groupCount;
  for (int g = 0; g < groups; ++g) plat::writeTextLine(out, std::to_string(h.groupSizes[g]));
  int index = 0;
  for (int g = 1; g <= groups; ++g)
    for (int k = 1; k <= h.groupSizes[g - 1] && index < kMaxDrivers; ++k)
      writeDriver(out, h.drivers[index++], groupDriverEndLine(k, g));
  return finishSettingsBlock(out);
}

int writeFreeHeader(const std::string& path, const ProtocolHeader& h) {
  plat::TextOutput out;
  int code = plat::beginTextOutput(out, path);
  if (code != 0) return code;
  plat::writeTextLine(out, kHeaderFreeRace);
  for (int n = 6; n <= kSettingCount; ++n)
    plat::writeTextLine(out, cutText(settingText(h.settings, n)));
  int n = h.driverCount > kMaxDrivers ? kMaxDrivers : h.driverCount;
  plat::writeTextLine(out, std::to_string(n));
  for (int i = 1; i <= n; ++i) writeDriver(out, h.drivers[i - 1], driverEndLine(i));
  return finishSettingsBlock(out);
}

namespace {

// Every line of the file, never cut. Returns 0, the DOS error code when it cannot be opened,
// or 100 for a read failure.
int readAllLines(const std::string& path, std::vector<std::string>& lines) {
  plat::TextInput in;
  int code = plat::openTextInput(in, path);
  if (code != 0) return code;
  std::string line;
  while (plat::readTextLine(in, line, std::string::npos)) lines.push_back(line);
  bool readFailed = in.error != 0;
  plat::closeTextInput(in);
  return readFailed ? plat::kReadError : 0;
}

int writeLinesAndRecord(const std::string& path, const std::vector<std::string>& lines,
                        const RunRecord* record, RaceMode mode) {
  plat::TextOutput out;
  if (int code = plat::beginTextOutput(out, path)) return code;
  // A record goes right after the last one: blank lines an editor left at the end go.
  std::size_t keep = lines.size();
  while (record != nullptr && keep > 0 && blankLine(lines[keep - 1])) --keep;
  for (std::size_t i = 0; i < keep; ++i) plat::writeTextLine(out, lines[i]);
  if (record != nullptr) writeRecordLines(out, *record, mode);
  return plat::commitTextOutput(out) == 0 ? 0 : plat::kWriteError;
}

}  // namespace

int writeRunRecord(const std::string& path, const RunRecord& record, RaceMode mode,
                   const std::string& notePath) {
  // The protocol as it stands: kept in memory for the new file, copied whole to buff.dat.
  std::vector<std::string> lines;
  if (int code = readAllLines(path, lines)) return code;
  if (int code = writeLinesAndRecord(plat::nameAsStored(notePath), lines, nullptr, mode))
    return code;
  return writeLinesAndRecord(path, lines, &record, mode) == 0 ? 0 : plat::kWriteError;
}

int writeRescueFile(const std::string& protocolPath, const RunRecord& record, RaceMode mode,
                    const std::string& rescuePath) {
  if (plat::isRegularFile(rescuePath) || plat::isSpecialFile(rescuePath))
    return plat::kAccessDenied;
  std::vector<std::string> lines;
  int code = readAllLines(protocolPath, lines);
  if (code == 0) code = writeLinesAndRecord(rescuePath, lines, &record, mode);
  if (code == 0) return 0;
  // The smallest form that keeps the run: under a full disk or a size limit it may still fit.
  lines.clear();
  return writeLinesAndRecord(rescuePath, lines, &record, mode);
}

int writeCurrentProtocolNote(const std::string& protocolName, const std::string& notePath) {
  plat::TextOutput out;
  int code = plat::beginTextOutput(out, plat::nameAsStored(notePath));
  if (code != 0) return code;
  plat::writeTextLine(out, protocolName);
  return plat::commitTextOutput(out);
}

int readCurrentProtocolNote(Text& protocolName, const std::string& notePath) {
  plat::TextInput in;
  int code = plat::openTextInput(in, plat::nameAsStored(notePath));
  if (code != 0) return code;
  std::string line;
  bool ok = plat::readTextLine(in, line, kMaxText);
  bool failed = in.error != 0;
  plat::closeTextInput(in);
  if (failed || !ok) return plat::kReadError;
  // A note copied from the PC names RENNEN.PRO as it was typed there, say "rennen.pro".
  protocolName = plat::nameAsStored(line);
  return 0;
}
