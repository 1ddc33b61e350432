// The timing run's track device (lap counter or control unit, chosen in zaehler.cfg or by
// ZV_LAPSOURCE): opened before the start, polled in every pass of the loop, its passages
// counted as laps at the device's stamps, its lamps and scoreboard fed with the chain's.
#pragma once

#include <cstdint>

#include "platform/terminal/keyboard.h"

struct TimingProgram;

// Before the waiting for the start: reads zaehler.cfg and opens the device. A broken file is
// said in a box; a device that does not answer on row 25 (the run then goes by keys).
void openDeviceCounting(TimingProgram& p);
// While nothing is timed yet (waiting for the start, countdown, start sequence): a control
// unit wants its requests, and passages count as before the start (ignored).
void pollDeviceBeforeStart(TimingProgram& p);
// As plat::delayMs, with the device polled every 2 ms meanwhile.
void delayPollingDevice(TimingProgram& p, int milliseconds);
// The pass's wait for a key: also ends (false) when the device has sent something. Without a
// device it is plat::waitForKey, or from's waitForKey when a key source is given (the one
// under a question box, which presents nothing).
bool waitForKeyOrDevice(TimingProgram& p, int64_t micros, plat::KeySource* from = nullptr);

// The lamps, the remaining time and a driver's laps to the device's light output.
void showDeviceLamps(TimingProgram& p, bool red, bool yellow, bool green);
void showDeviceRemaining(TimingProgram& p, int minutes, int seconds);
void showDeviceLaps(TimingProgram& p, int position);

// The run starts now (right after the start time is taken).
void startDeviceCounting(TimingProgram& p);
// One pass of the running loop: the device's passages become laps (countDeviceLap), row 25
// says what became of the device.
void pollDeviceLaps(TimingProgram& p);
// The end was confirmed at the current run time: the passages stamped before it are counted,
// the counter is told the race stopped, the device is closed.
void endDeviceCounting(TimingProgram& p);
// The run was aborted: the counter is stopped, nothing more is counted, the device closed.
void abortDeviceCounting(TimingProgram& p);
