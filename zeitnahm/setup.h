// Setting up a new race: protocol name, race mode, the settings forms, and the settings
// block of the protocol file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "racefiles/racemodel.h"
#include "textui/inputfield.h"

// One item of a settings form: a prompt at column 10 of its row, then an inverse edit area
// that stays when full.
struct FormItem {
  Text value;  // what is saved
  uint8_t y = 1;
  uint8_t length = 1;
  FieldType type = kFieldText;
  bool cursorAtStart = false;
  Text prompt;
  // Accepted values: any text, or a whole number within minValue..maxValue.
  bool wholeNumber = false;
  int minValue = 0;
  int maxValue = 0;
};

inline constexpr int kFreeFormItems = 6;

struct TimingProgram;

// "rennen", "rennen.txt" and "rennen.a.b" give "rennen.pro": everything from the first
// point of the last path component on is replaced; directories keep their points.
Text withProtocolExtension(std::string_view name);

// 1 group race (also after Esc), 2 OeFMAV rules, 3 free race.
int chooseRaceMode();

// Sets the eleven items to the group-race defaults; the six to the free-race defaults.
void setGroupFormDefaults(std::array<FormItem, kSettingCount>& items);
void setFreeFormDefaults(std::array<FormItem, kFreeFormItems>& items);

// The item's value as a whole number within its limits (always true for a text item).
bool formValueAcceptable(const FormItem& item);
// Edits the items until one is left with Esc. A value outside its item's limits is refused
// with a beep and a hint on row 25; the item stays until it is mended.
void editSettingsForm(FormItem* items, int count);

// The settings of the group form as the race's settings.
void settingsFromGroupForm(TimingProgram& p);

// The new-race path of the program; returns when the program is to end with exit code 0.
void setUpNewRace(TimingProgram& p);

// The free-race set-up on an already named protocol: true when the file was written.
bool setUpFreeRace(TimingProgram& p, const Text& name);
// Group race: asks before replacing an existing file, then writes the settings block from
// the race model. False when the user declined.
bool saveGroupRace(RaceModel& race, const Text& name);
