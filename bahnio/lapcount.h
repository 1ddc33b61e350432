// Lap counting by a track device: the settings file zaehler.cfg beside tast.kbd (which
// device, whether the start light goes to it, which lane or car counts for which driver
// position), and the conversion of the device's stamps into the run's time base.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/lapsource.h"

inline constexpr const char* kLapSourceFileName = "zaehler.cfg";
inline constexpr const char* kLapSourceHeader = "RUNDENZAEHLER und so";
// Lanes, transponders and cars are numbered 0..255; driver positions 1..100, 0 for none.
inline constexpr int kLaneIds = 256;
inline constexpr int kLapPositions = 100;

struct LapSourceSettings {
  plat::LapSourceChoice source;  // kind None: laps by keys only
  bool lights = true;            // start light and scoreboard go to the device too
  std::array<uint8_t, kLaneIds> positionOfId{};
};

// No device; lane, transponder or car n counts for driver position n (1..100), 0 for none.
void defaultLapSourceSettings(LapSourceSettings& settings);
// Mapping lines that differ from the default ("3=1": id 3 counts for position 1).
bool mappingIsDefault(const LapSourceSettings& settings, int id);

// The file's lines, and back. Layout: the header; the kind ("keine", "zround", "zround-tcp",
// "cu"); the device (path or HOST:PORT, empty for "keine"); "J" or "N" for the start light;
// then one line "id=position" for every id whose position is not the default.
std::vector<std::string> lapSourceLines(const LapSourceSettings& settings);
// False (settings unchanged) when the header, the kind, the device or a mapping line is wrong.
bool parseLapSourceLines(const std::vector<std::string>& lines, LapSourceSettings& settings);

// The file's name as the folder stores it (ZAEHLER.CFG stands in for zaehler.cfg).
std::string lapSourceFileName();
enum class LapSourceFileState : uint8_t { Missing, Invalid, Read };
// Reads the file in the current directory; settings are the default unless it is Read. A read
// fault ends the program with its run-time error.
LapSourceFileState readLapSourceSettings(LapSourceSettings& settings);
// Rewrites the file whole; 0, or the DOS error code (a pipe or device in its place: 5).
int writeLapSourceSettings(const LapSourceSettings& settings);
// The settings a run uses: the file, with ZV_LAPSOURCE (when set) in place of its device.
LapSourceFileState lapSourceSettingsForRun(LapSourceSettings& settings);

// What became of a passage.
enum class PassageVerdict : uint8_t {
  Counted,
  BeforeStart,    // stamped before the run's start, or arrived before it
  AfterEnd,       // stamped after the run was ended
  NoDriver,       // lane or car without a driver in this run
  Backwards,      // earlier than the same driver's last counted passage
  SameHundredth,  // the same driver again within the same hundredth (a sensor bounce)
};
inline constexpr int kPassageVerdicts = 6;

// A device stamp further back than this from the latest one is a restarted clock, not a late
// frame; a stamp further ahead of the run's clock than kClockAheadHundredths is a clock that
// was never zeroed. Both re-anchor the device's time to the run's.
inline constexpr uint32_t kClockRestartMs = 1000;
inline constexpr int32_t kClockAheadHundredths = 200;

struct LapTimeBase {
  bool started = false;
  bool ended = false;
  bool anchored = false;
  int64_t anchorMs = 0;  // device time at run time 0
  int32_t endRunTime = 0;
  bool haveLatest = false;
  uint32_t latestMs = 0;
  std::array<int32_t, kLapPositions + 1> lastRunTime{};  // per position; -1 none yet
  std::array<uint32_t, kPassageVerdicts> counts{};
  uint32_t reanchors = 0;  // clock restarts and clocks found not zeroed
  uint32_t ignored() const;
};

// The run starts at run time 0. A device that zeroed its clock at the start is anchored at
// 0; any other is anchored by its first stamp, taken as stamped at the moment it arrived.
void startLapTimeBase(LapTimeBase& base, bool deviceZeroedAtStart);
// The official ended the run at this run time; later stamps no longer count.
void endLapTimeBase(LapTimeBase& base, int32_t endRunTime);

// Turns one passage into a lap of a driver position at a run time in hundredths.
// runTimeNow is the run time of the timing loop's pass that received it.
PassageVerdict takePassage(LapTimeBase& base, const LapSourceSettings& settings, int drivers,
                           const plat::DevicePassage& passage, int32_t runTimeNow, int& position,
                           int32_t& runTime);

// Row 25's line about the device (CP437, at most 78 characters): away, refused, or the
// frames and passages ignored so far; empty while all is well and nothing was ignored.
std::string lapSourceStatusText(const plat::LapSourceStatus& status, const LapTimeBase& base);

// ---- the timing run's side, in a few calls ----

// A passage that counts: a lap of this driver position at this run time (hundredths).
struct CountedPassage {
  int position = 0;
  int32_t runTime = 0;
};

// Everything the timing run holds for its lap source.
struct LapCounting {
  LapSourceSettings settings;
  LapSourceFileState fileState = LapSourceFileState::Missing;
  std::unique_ptr<plat::TrackDevice> device;  // null: laps by keys only
  LapTimeBase base;
  std::string shownStatus;  // the row-25 text last shown
};

// Before the run: reads zaehler.cfg (ZV_LAPSOURCE over it), opens the device and waits for its
// greeting (at most half a second; never inside the timing loop). False when there is no
// device; true otherwise, also when it is away or refused (then the run goes by keys and
// lapCountingStatus says so).
bool openLapCounting(LapCounting& counting);
// The light output of the device, or null (none, or the start light is not sent to it).
plat::LightOutput* lapCountingLights(LapCounting& counting);
// The run starts now: the counter is asked to zero its clock, run time 0 is its start.
void startLapCounting(LapCounting& counting);
// One pass of the loop: polls the device without waiting and turns its passages into laps of
// positions 1..drivers at run times; returns how many were stored (at most capacity; more
// wait for the next pass). Before startLapCounting every passage is ignored as before the
// start.
int pollLapCounting(LapCounting& counting, int drivers, int32_t runTimeNow, CountedPassage* out,
                    int capacity);
// The official ended the run at endRunTime: a last poll takes passages stamped before that
// instant, later ones are ignored, and the counter is told the race has stopped.
int endLapCounting(LapCounting& counting, int drivers, int32_t endRunTime, CountedPassage* out,
                   int capacity);
// Row 25's text when it changed since the last call (then true); see lapSourceStatusText.
bool lapCountingStatusChanged(LapCounting& counting, std::string& text);
