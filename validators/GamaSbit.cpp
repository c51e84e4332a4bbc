// gAMA (image gamma) and sBIT (significant bits per channel): small ancillary chunks that say how
// the samples are to be read. Both belong before PLTE and the image data.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "validators/ColourSpace.h"
#include "validators/Validators.h"

namespace quillet {

namespace {

constexpr int32_t kGamaLength = 4;
constexpr double kGammaScale = 100000.0;

// Stored gamma values (gamma × 100000) bounding the grading bands; all bounds are inclusive.
constexpr int32_t kCommonLow = 45000, kCommonHigh = 100000;       // 0.45 to 1.0: silent
constexpr int32_t kPlausibleLow = 30000, kPlausibleHigh = 200000;  // 0.30 to 2.0: a hint
constexpr int32_t kPossibleLow = 5000, kPossibleHigh = 1000000;    // 0.05 to 10.0: a notice

// The channels of an sBIT chunk, one letter each, in file order; empty for colour types
// outside the PNG set, which have no channels to decode.
std::string_view SbitChannels(uint8_t colorType) {
  switch (colorType) {
    case 0: return "G";
    case 2:
    case 3: return "RGB";
    case 4: return "GA";
    case 6: return "RGBA";
    default: return {};
  }
}

}  // namespace

Verdict ValidategAMA(CheckContext& ctx, tChunk& chunk) {
  Verdict result;

  int32_t toRead = kGamaLength;
  if (!ctx.CheckLength(kGamaLength, chunk)) {
    result.Lower(SevError);
    toRead = std::clamp(chunk.Length, 0, kGamaLength);
  }
  // A short chunk gives the bytes it has as the high-order bytes of the value.
  uint8_t data[kGamaLength] = {0, 0, 0, 0};
  if (toRead > 0 && !ctx.ReadData(data, static_cast<uint16_t>(toRead), chunk)) return StopValue;
  const auto gamma = static_cast<int32_t>(BigEndian32(data));

  ctx.AddMessage(result, SevInfo,
                 "image gamma: " + Fixed(gamma / kGammaScale, 2, ctx.Regional.DecimalSeparator), chunk);
  if (gamma >= kCommonLow && gamma <= kCommonHigh) {
    // the usual range
  } else if (gamma >= kPlausibleLow && gamma <= kPlausibleHigh) {
    ctx.AddMessage(result, SevInfo, "Hint: Gamma values between 0.45 and 1.0 are most common.", chunk);
  } else if (gamma >= kPossibleLow && gamma <= kPossibleHigh) {
    ctx.AddMessage(result, SevNotice, "Gamma value seems unreasonable, maybe an error.", chunk);
  } else {
    ctx.AddMessage(result, SevError, "Gamma value is most probably wrong.", chunk);
  }
  if (toRead == kGamaLength) {
    ctx.State.StoredGamma = gamma;
    ctx.State.StoredGammaKnown = true;
  }
  if (ctx.Png3) CheckGammaAgainstSrgb(ctx, chunk, result);

  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidatesBIT(CheckContext& ctx, tChunk& chunk) {
  Verdict result;

  const uint8_t colorType = ctx.State.ImageHeader.ColorType;
  const uint8_t bitDepth = ctx.State.ImageHeader.BitDepth;
  const std::string_view channels = SbitChannels(colorType);
  // An unknown colour type (already an IHDR error) has no expected length: nothing is decoded
  // and the length is not judged; CheckCrc takes the whole data.
  if (!channels.empty()) {
    const auto expected = static_cast<int32_t>(channels.size());
    int32_t count = expected;
    if (!ctx.CheckLength(expected, chunk)) {
      result.Lower(SevError);
      count = std::clamp(chunk.Length, 0, expected);
    }
    for (int32_t i = 0; i < count; ++i) {
      uint8_t bits = 0;
      if (!ctx.ReadData(&bits, 1, chunk)) return StopValue;
      ctx.AddMessage(result, SevInfo,
                     "significant bits (" + std::string(1, channels[static_cast<std::size_t>(i)]) + "): " + Dec(bits),
                     chunk);
      if (bits == 0)
        ctx.AddMessage(result, SevError, "Value must be greater than 0.", chunk);
      else if (colorType == 3 && bits > 8)
        ctx.AddMessage(result, SevError, "value must not exceed 8 for color type 3.", chunk);
      else if (colorType != 3 && bits > bitDepth)
        ctx.AddMessage(result, SevError, "value exceeds number of bits per sample.", chunk);
    }
  }

  ctx.CheckCrc(chunk);
  return result;
}

}  // namespace quillet
