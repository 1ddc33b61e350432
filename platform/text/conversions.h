// Text, number, time and date helpers; conversions report through conversionStatus.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text.h"

// 0 ok, 1 file not found, 10 empty text, 20 not a whole number, 21 not a real number.
extern uint8_t conversionStatus;

bool inRange(int16_t lo, int16_t hi, int16_t v);
bool realInRange(double lo, double hi, double v);
Text stripSpaces(std::string_view text);
Text trimRight(std::string_view text);
// The text as one line of a data file: the bytes that would end the line (CR, LF) or the
// file (Ctrl+Z) on reading become blanks.
Text asFileLine(std::string_view text);
Text formatTime(int hours, int minutes, int seconds, int hundredths, bool withSeconds,
                bool withHundredths);
Text formatDate(int day, int month, int year);
Text currentDate();
int16_t parseInteger(std::string_view text);
double parseReal(std::string_view text);
Text realToText(double value, int width, int decimals);
uint8_t takeConversionStatus();
char upcaseGerman(char ch);
