// libFuzzer target of the journal reader: any bytes are read without harm, what is read
// replays within the run slots' limits, and the whole lines read are read alike again.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "racefiles/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static auto contents = std::make_unique<JournalContents>();
  static auto again = std::make_unique<JournalContents>();
  static auto slots = std::make_unique<std::array<RunSlot, kMaxDrivers>>();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string reason;
  JournalStatus status = parseJournal(bytes, *contents, reason);
  if (status != JournalStatus::Ok && reason.empty()) std::abort();
  if (status != JournalStatus::Ok && status != JournalStatus::Cut) return 0;
  if (contents->eventCount > kJournalMaxEvents || contents->wholeBytes > size) std::abort();
  JournalRunState state;
  replayJournal(*contents, *slots, state);
  int laps = 0;
  for (const RunSlot& s : *slots) {
    if (s.laps > kMaxLapsPerRun) std::abort();
    laps += s.laps;
  }
  if (laps != state.lapsCounted || state.contactCount > kJournalMaxQueuedContacts) std::abort();
  // The whole lines alone read as a whole journal with the same events.
  std::string again_reason;
  if (parseJournal(bytes.substr(0, contents->wholeBytes), *again, again_reason) !=
          JournalStatus::Ok ||
      again->eventCount != contents->eventCount)
    std::abort();
  return 0;
}
