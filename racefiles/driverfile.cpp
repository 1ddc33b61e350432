#include "driverfile.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/files/textfile.h"
#include "platform/runtime.h"
#include "platform/text/conversions.h"

namespace {

// The record's fields in file order.
constexpr Text DriverRecord::*kFieldMembers[kDriverFields] = {
    &DriverRecord::startNumber, &DriverRecord::firstName, &DriverRecord::lastName,
    &DriverRecord::postcode,    &DriverRecord::address,   &DriverRecord::club,
    &DriverRecord::crystal1,    &DriverRecord::crystal2,  &DriverRecord::crystal3,
    &DriverRecord::car,         &DriverRecord::motor,     &DriverRecord::remark};

constexpr std::size_t kHeaderReadLength = 255;

// A number line as it may stand in the file: a whole decimal number of any size, with an
// optional sign and blanks around it.
bool isWholeNumberLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
  std::size_t digitsStart = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i == digitsStart) return false;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i == line.size();
}

// A field as it goes into the file: at most 30 characters, and no byte that would end the
// line (CR, LF) or the file (Ctrl+Z) on reading; those become blanks.
std::string fieldLine(std::string_view text) {
  return asFileLine(text.substr(0, std::min(text.size(), kDriverFieldLength)));
}

}  // namespace

Text& driverField(DriverRecord& record, int fieldNumber) {
  return record.*kFieldMembers[fieldNumber - 1];
}

const Text& driverField(const DriverRecord& record, int fieldNumber) {
  return record.*kFieldMembers[fieldNumber - 1];
}

DriverRecord& driverSlot(DriverFile& file, int slotNumber) {
  return file.slots[static_cast<std::size_t>(slotNumber - 1)];
}

const DriverRecord& driverSlot(const DriverFile& file, int slotNumber) {
  return file.slots[static_cast<std::size_t>(slotNumber - 1)];
}

bool slotOccupied(const DriverRecord& record) { return !record.startNumber.empty(); }

int occupiedSlotCount(const DriverFile& file) {
  int count = 0;
  for (const DriverRecord& r : file.slots)
    if (slotOccupied(r)) ++count;
  return count;
}

int highestOccupiedSlot(const DriverFile& file) {
  for (int slot = kDriverSlots; slot >= 1; --slot)
    if (slotOccupied(driverSlot(file, slot))) return slot;
  return 0;
}

DriverFileReadResult readDriverFile(std::string_view name, DriverFile& file,
                                    std::size_t fieldLength) {
  plat::TextInput in;
  int error = plat::openTextInput(in, std::string(name));
  if (error != 0) plat::runtimeError(error);

  auto refuse = [&in](DriverFileStatus status, int line) {
    plat::closeTextInput(in);
    return DriverFileReadResult{status, line};
  };
  std::string line;
  if (!plat::readTextLineOrEnd(in, line, kHeaderReadLength) || line != kDriverFileHeader)
    return refuse(DriverFileStatus::notDriverFile, 1);
  // Read into a scratch table so that a refused file leaves the caller's table alone.
  auto scratch = std::make_unique<DriverFile>();
  int lineNumber = 1;
  for (int slot = 1; slot <= kDriverSlots; ++slot) {
    ++lineNumber;
    if (!plat::readTextLineOrEnd(in, line, kHeaderReadLength) || !isWholeNumberLine(line))
      return refuse(DriverFileStatus::damaged, lineNumber);
    DriverRecord& record = driverSlot(*scratch, slot);
    for (int field = 1; field <= kDriverFields; ++field) {
      ++lineNumber;
      if (!plat::readTextLineOrEnd(in, driverField(record, field), fieldLength))
        return refuse(DriverFileStatus::damaged, lineNumber);
    }
  }
  plat::closeTextInput(in);
  file = *scratch;
  return {DriverFileStatus::ok, 0};
}

int writeDriverFile(std::string_view name, const DriverFile& file) {
  plat::TextOutput out;
  int error = plat::beginTextOutput(out, std::string(name));
  if (error != 0) return error;
  plat::writeTextLine(out, kDriverFileHeader);
  for (int slot = 1; slot <= kDriverSlots; ++slot) {
    plat::writeTextLine(out, std::to_string(slot));
    const DriverRecord& record = driverSlot(file, slot);
    for (int field = 1; field <= kDriverFields; ++field)
      plat::writeTextLine(out, fieldLine(driverField(record, field)));
  }
  return plat::commitTextOutput(out);
}

constexpr std::string_view kDamagedPrefix = "Die Fahrerdatei ist beschädigt (Zeile "_cp;

Text damagedDriverFileMessage(int line) {
  Text message(kDamagedPrefix);
  message += std::to_string(line);
  message += ") und wird nicht geladen";
  return message;
}
