/*
 * Builds the ISO 8601 text from a broken-down local time; the time_t overload converts with
 * localtime_r first.
 */
#include "report/IsoDate.h"

#include "engine/Format.h"

namespace quillet {

namespace {
std::string Two(int v) { return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10); }
}  // namespace

std::string IsoDateTime(const std::tm& local) {
  const long offset = local.tm_gmtoff;
  // The sign is written separately, since dividing would lose it below one hour: -1800 seconds
  // gives 30 minutes and "-00:30".
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  std::string year = Dec(int64_t{local.tm_year} + 1900);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return year + "-" + Two(local.tm_mon + 1) + "-" + Two(local.tm_mday) + "T" + Two(local.tm_hour) + ":" +
         Two(local.tm_min) + ":" + Two(local.tm_sec) + (offset < 0 ? "-" : "+") + Two(static_cast<int>(minutes / 60)) +
         ":" + Two(static_cast<int>(minutes % 60));
}

std::string IsoDateTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return IsoDateTime(local);
}

}  // namespace quillet
