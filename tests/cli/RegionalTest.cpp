// Dates and the decimal separator from the C library's locale.
#include <gtest/gtest.h>

#include <clocale>

#include "cli/Regional.h"
#include "check/CheckRun.h"
#include "report/Labels.h"

namespace quillet::cli {
namespace {

TEST(CliRegional, CLocaleFormatsAndOutOfRangeFieldsFallBackToNumbers) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  EXPECT_EQ(LocaleDecimalSeparator(), '.');
  const RegionalSettings regional = LocaleRegional();
  EXPECT_EQ(FormatFileDate(regional, {2026, 12, 22, 13, 5, 9}), "12/22/26 13:05:09");
  EXPECT_EQ(FormatFileDate(regional, {2024, 2, 29, 0, 0, 0}), "02/29/24");  // midnight: no time
  // the weekday and the day of the year are worked out from the date
  EXPECT_EQ(LocaleFormat(L"%a %j", {2024, 3, 1, 0, 0, 0}), "Fri 061");
  // A month 13 from a file never indexes the locale's month names.
  EXPECT_EQ(LocaleFormat(L"%x", {2026, 13, 5, 0, 0, 0}), "2026-13-05");
  EXPECT_EQ(LocaleFormat(L"%X", {2026, 1, 5, 25, 61, 0}), "25:61:00");
}

// Each thread keeps the last date and time it formatted; every field of a new one counts.
TEST(CliRegional, RepeatedAndChangedDatesOneAfterAnother) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  const RegionalSettings regional = LocaleRegional();
  const std::pair<LocalDateTime, const char*> dates[] = {
      {{2026, 12, 22, 13, 5, 9}, "12/22/26 13:05:09"}, {{2026, 12, 22, 13, 5, 9}, "12/22/26 13:05:09"},
      {{2026, 12, 22, 13, 5, 10}, "12/22/26 13:05:10"}, {{2025, 12, 22, 13, 5, 10}, "12/22/25 13:05:10"},
      {{2025, 11, 22, 13, 5, 10}, "11/22/25 13:05:10"}, {{2025, 11, 21, 14, 6, 10}, "11/21/25 14:06:10"},
      {{2026, 12, 22, 13, 5, 9}, "12/22/26 13:05:09"},
  };
  for (const auto& [when, text] : dates) EXPECT_EQ(FormatFileDate(regional, when), text);
}

TEST(CliRegional, IsoDateTimeWritesTheUtcOffset) {
  std::tm tm{};
  tm.tm_year = 126;
  tm.tm_mon = 11;
  tm.tm_mday = 22;
  tm.tm_hour = 11;
  tm.tm_min = 5;
  const std::pair<long, const char*> cases[] = {
      {3600, "2026-12-22T11:05:00+01:00"}, {0, "2026-12-22T11:05:00+00:00"},
      {-12600, "2026-12-22T11:05:00-03:30"}, {20700, "2026-12-22T11:05:00+05:45"},
      {-3599, "2026-12-22T11:05:00-00:59"},  // whole seconds are cut
  };
  for (const auto& [offset, text] : cases) {
    tm.tm_gmtoff = offset;
    EXPECT_EQ(IsoDateTime(tm), text) << offset;
  }
}

}  // namespace
}  // namespace quillet::cli
