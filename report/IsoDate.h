// Last-write times as the JSON output and the report give them.
#pragma once
#include <ctime>
#include <string>

namespace quillet {

// A broken-down local time in ISO 8601 with its UTC offset (tm_gmtoff), as
// "2026-12-22T11:05:00+01:00"; an offset of whole seconds is cut to minutes.
std::string IsoDateTime(const std::tm& local);
// The same for a point in time, in the local time zone (TZ).
std::string IsoDateTime(std::time_t when);

}  // namespace quillet
