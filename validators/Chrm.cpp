// cHRM: the chromaticities of the white point and of the three primaries. Every value is shown
// and range-checked, every x/y pair sum-checked; when all eight values are present, values that
// no real display has are warned about.
#include <array>
#include <cstdint>
#include <string>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "engine/Wrap.h"
#include "validators/ColourSpace.h"
#include "validators/Validators.h"

namespace quillet {

namespace {

constexpr int32_t kChrmLength = 32;
constexpr int kValueCount = 8;
constexpr double kScale = 100000.0;  // stored values are coordinates × 100000

// In file order; the leading blanks line the values up in the log.
constexpr std::array<const char*, kValueCount> kLabels = {
    "White Point X", "White Point Y", "  Red X", "  Red Y", "Green X", "Green Y", " Blue X", " Blue Y"};
constexpr int kRedY = 3, kGreenY = 5, kBlueY = 7;

constexpr int32_t kMaxCoordinate = 80000;  // 0.8
constexpr int32_t kMaxSum = 100000;        // x + y must stay below 1.0

// Bounds of the plausibility tests.
constexpr int32_t kBlueYHigh = 25000;
constexpr int32_t kGreenYLow = 40000;
constexpr int32_t kRedYHigh = 65000;
constexpr int32_t kRedYLow = 10000;
constexpr int32_t kRelationBound = 50000;  // 0.5

// The y relation of two primaries whose y values real displays order as higher > lower (green
// over red over blue): the higher must exceed the lower by at least half of the lower, that is
// higher − lower ≥ 0.5 × lower, or higher / lower ≥ 1.5. Ordinary primaries pass with room: sRGB
// gives 0.33 / 0.06 = 5.5 for red over blue and 0.60 / 0.33 = 1.8 for green over red, and the
// wide gamuts (Adobe RGB, DCI-P3, BT.2020) lie further apart. Primaries in the wrong order, or
// so close in y that they can hardly span a gamut, fail. Computed in 64 bits on the stored
// values, so negative (out-of-range) values cannot overflow the test.
bool UnusualRelation(int32_t higher, int32_t lower) {
  constexpr int64_t kUnit = 100000;  // 1.0
  return (int64_t{higher} - int64_t{lower}) * kUnit < int64_t{kRelationBound} * int64_t{lower};
}

}  // namespace

Verdict ValidatecHRM(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  const char sep = ctx.Regional.DecimalSeparator;
  if (!ctx.CheckLength(kChrmLength, chunk)) result.Lower(SevError);

  auto implausible = [&](int index, bool high) {
    ctx.AddMessage(result, SevWarning,
                   std::string(kLabels[static_cast<std::size_t>(index)]) + " is unusually " + (high ? "high" : "low") +
                       ", probably an error.",
                   chunk);
  };

  // Whole values only, as many as the data holds, at most eight.
  std::array<int32_t, kValueCount> v{};
  for (int k = 0; k < kValueCount; ++k) {
    if (chunk.Remaining < 4) break;
    uint8_t data[4];
    if (!ctx.ReadData(data, 4, chunk)) return StopValue;
    const auto value = static_cast<int32_t>(BigEndian32(data));
    v[static_cast<std::size_t>(k)] = value;
    ctx.AddMessage(result, SevInfo, std::string(kLabels[static_cast<std::size_t>(k)]) + ": " + Fixed(value / kScale, 2, sep),
                   chunk);
    if (value < 0 && ctx.Png3)
      // The Fourth Edition draft makes the values signed, for wide gamuts such as ACES AP0.
      ctx.AddMessage(result, SevNotice, "Negative value: only the draft of the next PNG edition allows it.", chunk);
    else if (value < 0 || value > kMaxCoordinate)
      ctx.AddMessage(result, SevError, "Value must be in the range 0.0 to 0.8.", chunk);
    if (k % 2 == 1 && WrapAdd(v[static_cast<std::size_t>(k - 1)], value) >= kMaxSum)
      ctx.AddMessage(result, SevError, "X + Y must be less than 1.0.", chunk);
    if (k == kValueCount - 1) {
      const int32_t redY = v[kRedY], greenY = v[kGreenY], blueY = v[kBlueY];
      if (blueY > kBlueYHigh) implausible(kBlueY, true);
      if (greenY < kGreenYLow) implausible(kGreenY, false);
      if (redY > kRedYHigh) implausible(kRedY, true);
      if (redY < kRedYLow) implausible(kRedY, false);
      if (UnusualRelation(redY, blueY))
        ctx.AddMessage(result, SevWarning, "Unusual Red / Blue Y ratio, probably an error.", chunk);
      if (UnusualRelation(greenY, redY))
        ctx.AddMessage(result, SevWarning, "Unusual Green / Red Y ratio, probably an error.", chunk);
      ctx.State.StoredChromaticities = v;
      ctx.State.StoredChromaticitiesKnown = true;
    }
  }
  if (ctx.Png3) CheckChromaticitiesAgainstSrgb(ctx, chunk, result);

  ctx.CheckCrc(chunk);
  return result;
}

}  // namespace quillet
