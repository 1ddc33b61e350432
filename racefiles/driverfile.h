// The driver file (*.dat): the register of up to 100 entrants, twelve text fields each.
// Layout: "FAHRERDATEN", then per slot 1..100 its number line and its twelve field lines;
// 1301 lines, CP437, CR LF after every line. Shared by the editor and the timing program.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text/text.h"

constexpr int kDriverSlots = 100;
constexpr int kDriverFields = 12;
constexpr std::size_t kDriverFieldLength = 30;
constexpr int kDriverFileLines = 1 + kDriverSlots * (1 + kDriverFields);
constexpr std::string_view kDriverFileHeader = "FAHRERDATEN";

// One driver; every field is free text of at most 30 characters (no digit checks).
struct DriverRecord {
  Text startNumber;  // field 1; a slot is occupied when this is not empty
  Text firstName;    // 2
  Text lastName;     // 3
  Text postcode;     // 4
  Text address;      // 5
  Text club;         // 6
  Text crystal1;     // 7
  Text crystal2;     // 8
  Text crystal3;     // 9
  Text car;          // 10
  Text motor;        // 11
  Text remark;       // 12
};

// All 100 slots; slot n (1..100) is slots[n - 1]. Slots keep their place: nothing is
// compacted or sorted.
struct DriverFile {
  std::array<DriverRecord, kDriverSlots> slots;
};

// Field n (1..12) of a record, in file order.
Text& driverField(DriverRecord& record, int fieldNumber);
const Text& driverField(const DriverRecord& record, int fieldNumber);
// Slot n (1..100).
DriverRecord& driverSlot(DriverFile& file, int slotNumber);
const DriverRecord& driverSlot(const DriverFile& file, int slotNumber);

bool slotOccupied(const DriverRecord& record);
// Number of slots with a start number.
int occupiedSlotCount(const DriverFile& file);
// Number of the highest slot with a start number, 0 when all are empty.
int highestOccupiedSlot(const DriverFile& file);

// Outcome of reading a driver file.
enum class DriverFileStatus {
  ok,
  notDriverFile,  // line 1 is not exactly "FAHRERDATEN" (also an empty file)
  damaged,        // fewer than 1301 lines, or a number line that is not a whole number
};

struct DriverFileReadResult {
  DriverFileStatus status = DriverFileStatus::ok;
  int line = 0;  // when damaged: the first line that is missing or wrong (1-based)
};

// Reads the file into `file` without showing anything. Only on ok is `file` changed; the
// values of the number lines are not used, field lines are cut to fieldLength characters
// (the editor's 30; the timing program keeps the 79 a race's fields hold). A file that
// cannot be opened or read ends the program with its run-time error.
DriverFileReadResult readDriverFile(std::string_view name, DriverFile& file,
                                    std::size_t fieldLength = kDriverFieldLength);

// Writes the whole file (slot numbers 1..100) through a temporary file renamed over the
// old one. Returns 0, or the run-time error number; on failure the old file is unchanged.
int writeDriverFile(std::string_view name, const DriverFile& file);

// The message shown for a damaged driver file, naming the line. The other refusals are each
// program's own words, and so are the boxes: the library shows nothing.
Text damagedDriverFileMessage(int line);
