// Spoken announcements of the timing run (Ansagen=J in zuschauer.ein): the run's picture is
// taken after each state change, the announcer decides the lines and the speech backend
// says them in the background (a thread of its own starts the speech programs), so nothing
// here waits.
#pragma once

#include "platform/speech/speech.h"
#include "racefiles/announcer.h"

struct TimingProgram;

struct AnnouncementState {
  bool on = false;          // this run is announced
  bool speechOpen = false;  // opened with the first announced run, kept for the program
  plat::Speech speech;
  RunPicture picture;  // the run as it stood after the last step
};

// At the start of the run (start time set): reads zuschauer.ein of the race folder; when it
// says Ansagen=J, opens the speech (once per program) and takes the drivers' names. A
// missing speech program or an unreadable settings file is said on row 25.
void openAnnouncements(TimingProgram& p);
// After a lap changed the slots.
void announceAfterLap(TimingProgram& p);
// The clock of the current pass (also the expiry): cheap unless the hundredth moved on.
void announceClock(TimingProgram& p);
// The run is over (its penalties entered): the end and its winner, said next.
void announceEnd(TimingProgram& p);
