// PLTE: where the palette may appear and how large it may be. The entries themselves are not
// decoded; CheckCrc reads them into the CRC.
#include <string>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "validators/Validators.h"

namespace quillet {

uint16_t ValidatePLTE(CheckContext& ctx, tChunk& chunk) {
  uint16_t worst = SevInfo;
  CheckState& s = ctx.State;
  const uint8_t colorType = s.ImageHeader.ColorType;
  const uint8_t depth = s.ImageHeader.BitDepth;
  const int32_t length = chunk.Length;

  if (colorType != 2 && colorType != 3 && colorType != 6)
    ctx.AddMessage(worst, SevError, "PLTE chunk is allowed for color types 2, 3 and 6 only.", chunk);
  if (ctx.ChunkSeen("IDAT")) ctx.AddMessage(worst, SevError, "PLTE chunk must be before IDAT chunks.", chunk);
  if (ctx.ChunkSeen("tRNS")) ctx.AddMessage(worst, SevError, "PLTE chunk must be before tRNS chunk.", chunk);
  if (ctx.ChunkSeen("bKGD")) ctx.AddMessage(worst, SevError, "PLTE chunk must be before bKGD chunk.", chunk);
  if (ctx.ChunkSeen("hIST")) ctx.AddMessage(worst, SevError, "PLTE chunk must be before hIST chunk.", chunk);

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
