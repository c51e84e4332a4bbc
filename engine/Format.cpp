#include "engine/Format.h"

#include <charconv>
#include <cmath>

namespace quillet {

std::string Dec(int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string Hex(uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kDigits[value & 0xFu];
    value >>= 4;
  }
  return out;
}

// Rounds the shortest decimal form of the value (the digits a reader would write for it), half
// away from zero, so that a stored 49500 / 100000 shows as 0.50 and not as 0.49 from the binary
// value 0.494999...
std::string Fixed(double value, int decimals, char separator) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string digits(buf, res.ptr);
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  std::string whole = digits, fraction;
  if (auto dot = digits.find('.'); dot != std::string::npos) {
    whole = digits.substr(0, dot);
    fraction = digits.substr(dot + 1);
  }
  const auto keep = static_cast<std::size_t>(decimals < 0 ? 0 : decimals);
  bool roundUp = fraction.size() > keep && fraction[keep] >= '5';
  fraction.resize(keep, '0');
  std::string number = whole + fraction;
  for (std::size_t i = number.size(); roundUp && i-- > 0;) {
    if (number[i] == '9') {
      number[i] = '0';
    } else {
      ++number[i];
      roundUp = false;
    }
  }
  if (roundUp) number.insert(number.begin(), '1');
  std::string out = number.substr(0, number.size() - keep);
  if (keep > 0) out += separator + number.substr(number.size() - keep);
  if (negative && number.find_first_not_of('0') != std::string::npos) out.insert(out.begin(), '-');
  return out;
}

}  // namespace quillet
