// Number formatting for message texts. Never uses the C library's locale: the decimal separator
// is passed in from the injected regional settings.
#pragma once
#include <cstdint>
#include <string>

namespace quillet {

std::string Dec(int64_t value);
std::string Hex(uint32_t value, int digits);  // upper case, leading zeros kept
// Fixed-point with exactly `decimals` digits after the separator, rounded, no grouping.
std::string Fixed(double value, int decimals, char separator);

}  // namespace quillet
