#include "finalsfile.h"

#include <string_view>

#include "platform/files/dosfs.h"
#include "platform/files/textfile.h"

namespace {
constexpr int kLinesPerFinalist = 4;
}  // namespace

std::string finalsFileName(const std::string& protocolName) {
  std::size_t keep = protocolName.size() < 3 ? 0 : protocolName.size() - 3;
  // RENNEN.PRO from the PC has its RENNEN.FIN beside it whatever the letter case.
  return plat::nameAsStored(protocolName.substr(0, keep) + "FIN");
}

int writeFinalsFile(const std::string& path, const FinalsStanding* standings, int count) {
  plat::TextOutput out;
  if (int code = plat::beginTextOutput(out, path)) return code;
  for (int i = 0; i < count; ++i) {
    const FinalsStanding& s = standings[i];
    plat::writeTextLine(out, s.identityLine);
    plat::writeTextLine(out, std::to_string(s.lapsTotal));
    plat::writeTextLine(out, std::to_string(s.penaltyTotal));
    plat::writeTextLine(out, std::to_string(s.timeTotal));
  }
  return plat::commitTextOutput(out);
}

int readFinalistNumbers(const std::string& path, const std::array<uint8_t, kMaxGroups>& groupSizes,
                        int p, std::array<int, kMaxDrivers>& numbers, bool& complete) {
  plat::TextInput in;
  if (int code = plat::openTextInput(in, path)) return code;
  int skip = 0;
  for (int g = 1; g < p; ++g) skip += kLinesPerFinalist * groupSizes[g - 1];
  std::string line;
  complete = true;
  for (int i = 0; i < skip && complete; ++i) complete = plat::readTextLineOrEnd(in, line, kMaxText);
  for (int f = 0; f < groupSizes[p - 1] && f < kMaxDrivers && complete; ++f) {
    complete = plat::readTextLineOrEnd(in, line, kMaxText);
    if (complete) numbers[f] = wholeNumberOf(std::string_view(line).substr(0, line.find(',')));
    for (int i = 1; i < kLinesPerFinalist && complete; ++i)
      complete = plat::readTextLineOrEnd(in, line, kMaxText);
  }
  plat::closeTextInput(in);
  return 0;
}
