#include "engine/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/FloatChars.h"

namespace quillet {

std::string Dec(int64_t value) { return Join(value).String(); }

std::string Hex(uint32_t value, int digits) { return Join(HexField{value, digits}).String(); }

void Join::Append(HexField field) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const int digits = field.Digits < 0 ? 0 : field.Digits;
  // Digits beyond the eight a 32-bit value has are '0'.
  const int shown = digits > 8 ? 8 : digits;
  for (int i = shown; i < digits; ++i) Append('0');
  char buf[8];
  uint32_t value = field.Value;
  for (int i = shown - 1; i >= 0; --i) {
    buf[i] = kDigits[value & 0xFu];
    value >>= 4;
  }
  Append(std::string_view(buf, static_cast<std::size_t>(shown)));
}

void Join::AppendToHeap(std::string_view piece) {
  if (!onHeap_) {
    heap_.reserve(size_ + piece.size());
    heap_.assign(local_, size_);
    onHeap_ = true;
  }
  heap_.append(piece);
}

// Rounds the shortest decimal form of the value (the digits a reader would write for it), half
// away from zero, so that a stored 49500 / 100000 shows as 0.50 and not as 0.49 from the binary
// value 0.494999...
std::string Fixed(double value, int decimals, char separator) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
  const auto keep = static_cast<std::size_t>(decimals < 0 ? 0 : decimals);
  // A whole number (0 and 100 are the usual percentages) is its own shortest form.
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    std::string out = Dec(static_cast<int64_t>(value));
    if (keep > 0) {
      out += separator;
      out.append(keep, '0');
    }
    return out;
  }
  char buf[400];
  const auto res = ToCharsFixed(buf, buf + sizeof buf, value);
  const char* p = buf;
  const char* const end = res.ptr;
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  const char* const dot = std::find(p, end, '.');
  const char* const fraction = dot == end ? end : dot + 1;
  const auto wholeLength = static_cast<std::size_t>(dot - p);
  const auto fractionLength = static_cast<std::size_t>(end - fraction);
  bool roundUp = fractionLength > keep && fraction[keep] >= '5';
  // The digits kept, whole part and fraction, behind one spare digit for a carry.
  std::string number(1 + wholeLength + keep, '0');
  std::copy(p, dot, number.begin() + 1);
  std::copy(fraction, fraction + std::min(fractionLength, keep), number.begin() + 1 + static_cast<std::ptrdiff_t>(wholeLength));
  for (std::size_t i = number.size(); roundUp && i-- > 1;) {
    if (number[i] == '9') {
      number[i] = '0';
    } else {
      ++number[i];
      roundUp = false;
    }
  }
  std::size_t first = 1;
  if (roundUp) {
    number[0] = '1';
    first = 0;
  }
  std::string out;
  out.reserve(number.size() + 2);
  if (negative && number.find_first_not_of('0', first) != std::string::npos) out += '-';
  out.append(number, first, number.size() - keep - first);
  if (keep > 0) {
    out += separator;
    out.append(number, number.size() - keep, keep);
  }
  return out;
}

}  // namespace quillet
