/*
 * Builds regional settings from the current C locale: one decimal separator byte, and two
 * callbacks that format a date or a time through wcsftime. Each callback keeps its own last text
 * per thread, so the formatter runs again only when the time asked for differs from the one
 * before. The locale has to be set before the callbacks are first used, since a kept text is not
 * refreshed when the locale changes.
 */
#include "cli/Regional.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <ctime>

#include "engine/Format.h"

namespace quillet::cli {

namespace {

// Second 60 passes because std::tm allows a leap second.
bool InRange(const LocalDateTime& t) {
  return t.Month >= 1 && t.Month <= 12 && t.Day >= 1 && t.Day <= 31 && t.Hour >= 0 && t.Hour <= 23 &&
         t.Minute >= 0 && t.Minute <= 59 && t.Second >= 0 && t.Second <= 60 && t.Year >= 0 && t.Year <= 9999;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Day of the week (0 = Sunday) and of the year (0-based) of a proleptic Gregorian date.
void FillWeekAndYearDay(std::tm& tm, int year, int month, int day) {
  static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // The leap day counts only from March on: 1 March 2024 gives 59 + 1 - 1 + 1 = 60.
  tm.tm_yday = kBefore[month - 1] + day - 1 + (month > 2 && IsLeap(year) ? 1 : 0);
  static constexpr int kOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so that a leap day shifts only the dates
  // after it. For 1 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5, a
  // Friday.
  const int y = month < 3 ? year - 1 : year;
  tm.tm_wday = (y + y / 4 - y / 100 + y / 400 + kOffset[month - 1] + day) % 7;
}

std::string Two(int v) { return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10); }

bool Same(const LocalDateTime& a, const LocalDateTime& b) {
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour && a.Minute == b.Minute &&
         a.Second == b.Second;
}

// The text for the last time formatted (the locale is set once, at the start).
struct LastFormatted {
  bool Valid = false;
  LocalDateTime When;
  std::string Text;
  // The format is not part of the comparison, so one instance must serve one format only. The
  // reference returned is good until the next call on the same instance.
  const std::string& Get(const wchar_t* format, const LocalDateTime& when) {
    if (!Valid || !Same(when, When)) {
      Text = LocaleFormat(format, when);
      When = when;
      Valid = true;
    }
    return Text;
  }
};

}  // namespace

char LocaleDecimalSeparator() {
  const std::lconv* conv = std::localeconv();
  if (conv == nullptr || conv->decimal_point == nullptr || conv->decimal_point[0] == '\0') return '.';
  const char* point = conv->decimal_point;
  if (std::strlen(point) == 1 && static_cast<unsigned char>(point[0]) < 0x80) return point[0];
  std::mbstate_t state{};
  wchar_t wc = 0;
  // The separator must be a single character that uses up all its bytes. The error results of
  // mbrtowc are huge size_t values, so they never equal the length and end at the '.' below.
  const std::size_t n = std::mbrtowc(&wc, point, std::strlen(point), &state);
  if (n == std::strlen(point) && wc > 0 && wc <= 0xFF) return static_cast<char>(static_cast<unsigned char>(wc));
  return '.';
}

std::string LocaleFormat(const wchar_t* format, const LocalDateTime& when) {
  if (!InRange(when)) {
    const bool time = std::wcscmp(format, L"%X") == 0;
    return time ? Two(when.Hour) + ":" + Two(when.Minute) + ":" + Two(when.Second)
                : Dec(when.Year) + "-" + Two(when.Month) + "-" + Two(when.Day);
  }
  std::tm tm{};
  tm.tm_year = when.Year - 1900;
  tm.tm_mon = when.Month - 1;
  tm.tm_mday = when.Day;
  tm.tm_hour = when.Hour;
  tm.tm_min = when.Minute;
  tm.tm_sec = when.Second;
  tm.tm_isdst = -1;
  FillWeekAndYearDay(tm, when.Year, when.Month, when.Day);
  wchar_t buf[128];
  // wcsftime returns 0 when the text does not fit the buffer, and the result is then an empty
  // string.
  const std::size_t n = std::wcsftime(buf, sizeof buf / sizeof buf[0], format, &tm);
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out += buf[i] >= 0 && buf[i] <= 0xFF ? static_cast<char>(static_cast<unsigned char>(buf[i])) : '?';
  return out;
}

RegionalSettings LocaleRegional() {
  RegionalSettings regional;
  regional.DecimalSeparator = LocaleDecimalSeparator();
  // Files checked one after another mostly share a date: each thread keeps its last text.
  regional.ShortDate = [](const LocalDateTime& t) {
    thread_local LastFormatted last;
    return last.Get(L"%x", t);
  };
  regional.LongTime = [](const LocalDateTime& t) {
    thread_local LastFormatted last;
    return last.Get(L"%X", t);
  };
  return regional;
}

}  // namespace quillet::cli
