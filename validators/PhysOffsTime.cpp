// pHYs (physical pixel dimensions), oFFs (image offset) and tIME (time of last modification):
// fixed-size numeric chunks, decoded into info lines with their units converted.
#include <array>
#include <cstdint>
#include <string>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "validators/Validators.h"

namespace quillet {

namespace {

// Decodes three small fixed-size records into log lines, each validator taking the same path.
// CheckLength judges the declared length, and a failure lowers the verdict without ending the
// check. The record is decoded whenever chunk.Remaining still covers it, so an overlong chunk is
// read from its first bytes, while a short one goes straight to CheckCrc. A failed ReadData
// returns StopValue at once, before CheckCrc. The pHYs and oFFs validators share one nine-byte
// layout through DecodeXyUnit; tIME picks its seven bytes apart itself.
constexpr int32_t kPhysLength = 9;
constexpr int32_t kOffsLength = 9;
constexpr int32_t kTimeLength = 7;

// With these factors a pHYs value of 2835 per metre reads 28.35 dpcm = 72.01 dpi, and an oFFs
// value of 25400 micrometres reads 2.540 cm = 1.000".
constexpr double kCmPerInch = 2.54;
constexpr double kPixelsPerMetrePerCm = 100.0;
constexpr double kMicrometresPerCm = 10000.0;
constexpr double kMicrometresPerInch = 25400.0;

// Index 0 stands for an illegal month.
constexpr std::array<const char*, 13> kMonthNames = {"???", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The value in decimal, padded on the left with "0" to at least two characters.
std::string TwoDigits(int value) {
  // 7 becomes "07" and 12 stays as it is; an out-of-range 255 keeps its three digits, since
  // illegal times are printed too.
  std::string text = Dec(value);
  return text.size() < 2 ? "0" + text : text;
}

// The Gregorian rule.
bool IsLeapYear(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// X, Y and the unit of pHYs and oFFs: two signed big-endian 32-bit values and one byte.
struct XyUnit {
  int32_t X;
  int32_t Y;
  uint8_t Unit;
};

// Needs nine readable bytes: X in 0-3, Y in 4-7, the unit in 8. The casts keep the bit pattern, so
// FF FF FF FF comes out as -1.
XyUnit DecodeXyUnit(const uint8_t* data) {
  return {static_cast<int32_t>(BigEndian32(data)), static_cast<int32_t>(BigEndian32(data + 4)), data[8]};
}

}  // namespace

Verdict ValidatepHYs(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  const char sep = ctx.Regional.DecimalSeparator;
  if (!ctx.CheckLength(kPhysLength, chunk)) result.Lower(SevError);
  if (chunk.Remaining >= kPhysLength) {
    uint8_t data[kPhysLength];
    if (!ctx.ReadData(data, kPhysLength, chunk)) return StopValue;
    const XyUnit v = DecodeXyUnit(data);
    // An unknown unit is an error but does not end the decoding: the values then take the plain
    // branch below, as for unit 0.
    if (v.Unit > 1) ctx.AddMessage(result, SevError, "Unknown unit specifier " + Dec(v.Unit) + ".", chunk);
    if (v.Unit == 1) {
      auto perMetre = [&](const char* axis, int32_t value) {
        const double x = static_cast<double>(value);
        ctx.AddMessage(result, SevInfo,
                       std::string(axis) + Fixed(x / kPixelsPerMetrePerCm, 2, sep) + " dpcm = " +
                           Fixed(x * kCmPerInch / kPixelsPerMetrePerCm, 2, sep) + " dpi",
                       chunk);
      };
      perMetre("X: ", v.X);
      perMetre("Y: ", v.Y);
    } else {
      ctx.AddMessage(result, SevInfo, "X: " + Dec(v.X), chunk);
      ctx.AddMessage(result, SevInfo, "Y: " + Dec(v.Y), chunk);
    }
    // A zero Y leaves the ratio undefined; the check goes on.
    const std::string ratio = v.Y == 0 ? std::string("undefined") : Fixed(static_cast<double>(v.X) / static_cast<double>(v.Y), 3, sep);
    ctx.AddMessage(result, SevInfo, "X/Y ascpect ratio = " + ratio, chunk);
  }
  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidateoFFs(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  const char sep = ctx.Regional.DecimalSeparator;
  if (!ctx.CheckLength(kOffsLength, chunk)) result.Lower(SevError);
  if (chunk.Remaining >= kOffsLength) {
    uint8_t data[kOffsLength];
    if (!ctx.ReadData(data, kOffsLength, chunk)) return StopValue;
    const XyUnit v = DecodeXyUnit(data);
    if (v.Unit > 1) ctx.AddMessage(result, SevError, "Unknown unit specifier " + Dec(v.Unit) + ".", chunk);
    // Unit 0 is shown as pixels and unit 1 as micrometres converted to centimetres and inches. Any
    // other unit was reported above, so its number stands bare.
    auto offset = [&](const char* axis, int32_t value) {
      std::string text = std::string(axis) + " offset: ";
      if (v.Unit == 0)
        text += Dec(value) + " pixels";
      else if (v.Unit == 1)
        text += Fixed(static_cast<double>(value) / kMicrometresPerCm, 3, sep) + " cm = " +
                Fixed(static_cast<double>(value) / kMicrometresPerInch, 3, sep) + "\"";
      else
        text += Dec(value);
      ctx.AddMessage(result, SevInfo, text, chunk);
    };
    offset("X", v.X);
    offset("Y", v.Y);
  }
  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidatetIME(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  if (!ctx.CheckLength(kTimeLength, chunk)) result.Lower(SevError);
  if (chunk.Remaining >= kTimeLength) {
    uint8_t data[kTimeLength];
    if (!ctx.ReadData(data, kTimeLength, chunk)) return StopValue;
    const unsigned year = BigEndian16(data);
    unsigned month = data[2];
    const unsigned day = data[3], hour = data[4], minute = data[5], second = data[6];

    if (year < 1900) ctx.AddMessage(result, SevError, "Illegal year (" + Dec(year) + ").", chunk);
    if (month == 0 || month > 12) {
      ctx.AddMessage(result, SevError, "Illegal month (" + Dec(month) + ").", chunk);
      month = 0;
    }
    if (day == 0 || day > 31) ctx.AddMessage(result, SevError, "Illegal day (" + Dec(day) + ").", chunk);
    const bool shortMonth = month == 2 || month == 4 || month == 6 || month == 9 || month == 11;
    // Adds only what the range test above lets through, so a day gets at most one error. 31 April
    // and 30 February fail in any year; 29 February fails in 2023 and 1900 but passes in 2024 and
    // 2000.
    if ((day == 31 && shortMonth) || (month == 2 && day == 30) || (month == 2 && day == 29 && !IsLeapYear(year)))
      ctx.AddMessage(result, SevError, "Illegal day (" + Dec(day) + ") for this month/year.", chunk);
    if (hour > 23) ctx.AddMessage(result, SevError, "Illegal hour (" + Dec(hour) + ").", chunk);
    if (minute > 59) ctx.AddMessage(result, SevError, "Illegal minute (" + Dec(minute) + ").", chunk);
    // 60 is accepted because a leap second is written that way.
    if (second > 60) ctx.AddMessage(result, SevError, "Illegal second (" + Dec(second) + ").", chunk);

    // Written even after errors, with the values as stored except the month. Only minutes and
    // seconds are padded, for example "5-Mar-2024, 9:07:00".
    ctx.AddMessage(result, SevInfo,
                   "time of last modification: " + Dec(day) + "-" + kMonthNames[month] + "-" + Dec(year) + ", " +
                       Dec(hour) + ":" + TwoDigits(static_cast<int>(minute)) + ":" + TwoDigits(static_cast<int>(second)),
                   chunk);
  }
  ctx.CheckCrc(chunk);
  return result;
}

}  // namespace quillet
