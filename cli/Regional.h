// Regional settings from the C library's locale (call setlocale(LC_ALL, "") first).
#pragma once
#include <ctime>
#include <string>

#include "engine/CheckContext.h"
#include "report/IsoDate.h"

namespace quillet::cli {

// Decimal separator from localeconv(); short date and long time through the locale's "%x" and
// "%X". Texts are turned into ISO-8859-1 (characters beyond it become '?'), as message texts are.
RegionalSettings LocaleRegional();

// The locale's decimal separator as one ISO-8859-1 byte; '.' when it is none.
char LocaleDecimalSeparator();

// strftime-style formatting of a date in the current locale, in ISO-8859-1. Fields outside
// their ranges are written as numbers instead (a locale's month names must not be indexed by a
// month 13 from a file).
std::string LocaleFormat(const wchar_t* format, const LocalDateTime& when);

using quillet::IsoDateTime;

}  // namespace quillet::cli
