// The timing program's state as one object: the race, the run being timed, the flow, the
// live page, the lap keys and the set-up form. Every operation of zeitnahm takes it by
// reference, so a test can hold one and drive a whole run in its own process.
#pragma once

#include <array>

#include "announcements.h"
#include "bahnio/bahnio.h"
#include "flow.h"
#include "livepage.h"
#include "racefiles/racemodel.h"
#include "runcorrection.h"
#include "setup.h"
#include "timingrun.h"

struct TimingProgram {
  RaceModel race;
  TimingRunState timing;
  FlowState flow;
  LivePageState livePage;
  KeyTable keyTable;
  // The eleven items of the group race (settingsForm[0] is groupCount).
  std::array<FormItem, kSettingCount> settingsForm;
  // The corrections made after the run's end, saved once the run is recorded.
  RunCorrections corrections;
  // Told of every event that decides the run's record; nullptr while nobody listens.
  RunEventSink* events = nullptr;
  // Spoken announcements of the run (zuschauer.ein: Ansagen=J).
  AnnouncementState announcements;
};
