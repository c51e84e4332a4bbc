/*
 * Splits the two zlib header bytes into their bit fields and logs what each means; a failed test
 * does not end the function, so one header can yield several errors.
 */
#include "zlibcheck/ZlibHeader.h"

#include "engine/CheckContext.h"
#include "engine/Format.h"

namespace quillet {

// Header layout (RFC 1950), H = CMF << 8 | FLG:
//   bits 15-12 CINFO (window 256 << CINFO), 11-8 CM (8 = deflate),
//   bits 7-6 FLEVEL, bit 5 FDICT (reported as reserved), bits 4-0 FCHECK.
void CheckZlibHeader(CheckContext& ctx, tChunk& chunk, uint16_t header, uint16_t& worst) {
  const unsigned cinfo = (header >> 12) & 0xFu;
  const unsigned cm = (header >> 8) & 0xFu;
  const unsigned flevel = (header >> 6) & 3u;
  const bool fdict = (header & 0x20u) != 0;

  ctx.AddMessage(worst, SevInfo, Join("CMF/FLG: ", HexField{header, 4}, " (hex)"), chunk);
  // FCHECK makes the whole 16-bit value a multiple of 31: 0x789C is 30876 = 31 * 996 and passes.
  if (header % 31 != 0) ctx.AddMessage(worst, SevError, "CMF/FLG mod 31 check fails.", chunk);
  if (cm != 8) {
    ctx.AddMessage(worst, SevError, Join("CMF: invalid compression method ", cm, ", must be 8 (deflate)."), chunk);
  } else {
    // CINFO 7 gives 256 << 7 = 32768 and no further message; even 15 gives 8388608, which fits 32
    // bits.
    ctx.AddMessage(worst, SevInfo, Join("CMF: Sliding window size: ", uint32_t{256} << cinfo, " bytes"), chunk);
    if (cinfo > 7)
      ctx.AddMessage(worst, SevError, "CMF: sliding window too large, must be <= 32 Kb.", chunk);
    else if (cinfo < 7)
      ctx.AddMessage(worst, SevInfo, "Hint: Compression can be improved by enlarging the sliding window to 32 Kb.",
                     chunk);
    static constexpr const char* kLevel[4] = {
        "FLG: fastest compression (0, 3=max.)", "FLG: fast compression (1, 3=max.)",
        "FLG: default compression (2, 3=max.)", "FLG: maximum compression (3)"};
    // The two-bit mask keeps flevel within 0 to 3, the bounds of kLevel.
    ctx.AddMessage(worst, SevInfo, kLevel[flevel], chunk);
  }
  if (fdict) ctx.AddMessage(worst, SevError, "FLG: bit 5 (reserved) is 1.", chunk);
}

}  // namespace quillet
