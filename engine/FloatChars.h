// std::to_chars and std::from_chars for double, where the C++ library has them, and the same
// results through the C library where it does not (the WebAssembly build's libc++). The C
// library's conversions are locale-free there: the browser build has only the "C" locale.
#pragma once
#include <charconv>
#include <system_error>

#ifdef __EMSCRIPTEN__
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace quillet {

// The shortest decimal form that reads back as `value`, in fixed notation (no exponent).
inline std::to_chars_result ToCharsFixed(char* first, char* last, double value) {
#ifndef __EMSCRIPTEN__
  return std::to_chars(first, last, value, std::chars_format::fixed);
#else
  // The fewest significant digits that read back, then the point moved by the exponent.
  char sci[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(sci, sizeof sci, "%.*e", digits - 1, value);
    if (std::strtod(sci, nullptr) == value) break;
  }
  const char* p = sci;
  std::string out;
  if (*p == '-') out += *p++;
  std::string mantissa;
  for (; *p != 'e'; ++p)
    if (*p != '.') mantissa += *p;
  const int exponent = std::atoi(p + 1);
  const int whole = exponent + 1;  // digits before the point
  if (whole <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-whole), '0');
    out += mantissa;
  } else if (static_cast<std::size_t>(whole) >= mantissa.size()) {
    out += mantissa;
    out.append(static_cast<std::size_t>(whole) - mantissa.size(), '0');
  } else {
    out += mantissa.substr(0, static_cast<std::size_t>(whole));
    out += '.';
    out += mantissa.substr(static_cast<std::size_t>(whole));
  }
  if (out.size() > static_cast<std::size_t>(last - first)) return {last, std::errc::value_too_large};
  std::memcpy(first, out.data(), out.size());
  return {first + out.size(), std::errc()};
#endif
}

// A decimal number (no leading blank or plus, as std::from_chars takes it).
inline std::from_chars_result FromChars(const char* first, const char* last, double& value) {
#ifndef __EMSCRIPTEN__
  return std::from_chars(first, last, value);
#else
  const std::string text(first, last);
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(text.c_str(), &end);
  const auto used = static_cast<std::size_t>(end - text.c_str());
  if (used == 0 || text[0] == ' ' || text[0] == '+') return {first, std::errc::invalid_argument};
  if (errno == ERANGE) return {first + used, std::errc::result_out_of_range};
  value = parsed;
  return {first + used, std::errc()};
#endif
}

}  // namespace quillet
