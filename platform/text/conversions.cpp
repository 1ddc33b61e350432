#include "conversions.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"

uint8_t conversionStatus = 0;

bool inRange(int16_t lo, int16_t hi, int16_t v) { return lo <= v && v <= hi; }
bool realInRange(double lo, double hi, double v) { return lo <= v && v <= hi; }

Text stripSpaces(std::string_view text) {
  if (text.empty()) {
    conversionStatus = 10;
    return {};
  }
  Text out;
  for (char c : text)
    if (c != ' ') out += c;
  conversionStatus = 0;
  return out;
}

Text trimRight(std::string_view text) {
  if (text.empty()) {
    conversionStatus = 10;
    return {};
  }
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? Text() : Text(text.substr(0, end + 1));
}

Text asFileLine(std::string_view text) {
  Text line(text);
  for (char& c : line)
    if (c == '\r' || c == '\n' || c == 26) c = ' ';
  return line;
}

namespace {
void appendTwoDigits(Text& out, int v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}
}  // namespace

Text formatTime(int hours, int minutes, int seconds, int hundredths, bool withSeconds,
                bool withHundredths) {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
      hundredths < 0 || hundredths > 99)
    hours = minutes = seconds = hundredths = 0;
  Text out;
  appendTwoDigits(out, hours);
  out += ':';
  appendTwoDigits(out, minutes);
  if (withSeconds) {
    out += ':';
    appendTwoDigits(out, seconds);
    if (withHundredths) {
      out += ':';
      appendTwoDigits(out, hundredths);
    }
  }
  return out;
}

Text formatDate(int day, int month, int year) {
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1900 || year > 2099)
    return "00.00.0000";
  Text out;
  appendTwoDigits(out, day);
  out += '.';
  appendTwoDigits(out, month);
  out += '.';
  out += std::to_string(year);
  return out;
}

Text currentDate() {
  plat::CalendarDate d = plat::today();
  return formatDate(d.day, d.month, d.year);
}

double parseReal(std::string_view text) {
  Text s = stripSpaces(text);
  if (s.empty()) {
    conversionStatus = 21;
    return 0;
  }
  for (char& c : s)
    if (c == ',') c = '.';
  // Only the forms of a plain decimal real: sign, digits, point, exponent.
  bool formOk = s.find_first_not_of("+-0123456789.eE") == Text::npos;
  char* end = nullptr;
  errno = 0;
  double v = formOk ? std::strtod(s.c_str(), &end) : 0;
  if (!formOk || end == s.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
    conversionStatus = 21;
    return 0;
  }
  conversionStatus = 0;
  return v;
}

int16_t parseInteger(std::string_view text) {
  Text s = stripSpaces(text);
  bool ok = s.find_first_of(".,") == Text::npos;
  double v = 0;
  if (ok) {
    v = parseReal(s);
    ok = takeConversionStatus() == 0 && v >= -32768 && v <= 32767;
  }
  if (!ok) {
    conversionStatus = 20;
    return 0;
  }
  conversionStatus = 0;
  return static_cast<int16_t>(std::trunc(v));
}

Text realToText(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
  return buffer;
}

uint8_t takeConversionStatus() {
  uint8_t s = conversionStatus;
  conversionStatus = 0;
  return s;
}

char upcaseGerman(char ch) {
  auto c = static_cast<unsigned char>(ch);
  if (c == 129) return static_cast<char>(154);
  if (c == 132) return static_cast<char>(142);
  if (c == 148) return static_cast<char>(153);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return ch;
}
