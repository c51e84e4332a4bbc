// PLTE: how large the palette may be (where it may appear is the known-chunk table's rule). The entries themselves are not
// decoded; CheckCrc reads them into the CRC.
#include <string>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "validators/Validators.h"

namespace quillet {

Verdict ValidatePLTE(CheckContext& ctx, tChunk& chunk) {
  Verdict worst;
  CheckState& s = ctx.State;
  const uint8_t colorType = s.ImageHeader.ColorType;
  const uint8_t depth = s.ImageHeader.BitDepth;
  const int32_t length = chunk.Length;


  s.PaletteEntries = length / 3;
  ctx.AddMessage(worst, SevInfo, "Number of colors: " + Dec(s.PaletteEntries), chunk);
  if (length % 3 != 0) ctx.AddMessage(worst, SevError, "Palette size not divisible by 3.", chunk);
  if (length < 3)
    ctx.AddMessage(worst, SevError, "Palette must contain at least one entry.", chunk);
  else if (length < 6)
    ctx.AddMessage(worst, SevWarning, "Palette contains only one entry.", chunk);
  if (length > 768) ctx.AddMessage(worst, SevError, "Palette must not contain more than 256 entries.", chunk);

  // Lengths stay below 2^31, so from bit depth 30 on no palette can exceed the limit.
  if ((colorType & 1) != 0 && depth < 30) {
    const int64_t colors = int64_t{1} << depth;
    if (length > 3 * colors)
      ctx.AddMessage(worst, SevError, "Bit depth " + Dec(depth) + " only allows " + Dec(colors) + " colors.", chunk);
  }

  ctx.CheckCrc(chunk);
  return worst;
}

}  // namespace quillet
