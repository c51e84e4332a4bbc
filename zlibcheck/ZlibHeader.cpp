/*
 * Splits the two header bytes into fields and adds a message for each finding, so one bad header
 * can give several errors. Window size and level are judged only when the method is deflate, the
 * check bits and the dictionary bit in either case.
 */
#include "zlibcheck/ZlibHeader.h"

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "engine/PngFormat.h"

namespace quillet {

// The fields are png::ZlibHeader's; FDICT is reported as a reserved bit, since PNG has no way
// to supply a preset dictionary.
void CheckZlibHeader(CheckContext& ctx, tChunk& chunk, uint16_t header, Verdict& worst) {
  const png::ZlibHeader fields = png::ReadZlibHeader(header);
  const unsigned cinfo = fields.WindowBits;
  const unsigned cm = fields.Method;
  const unsigned flevel = fields.Level;
  const bool fdict = fields.PresetDictionary;

  ctx.AddMessage(worst, SevInfo, Join("CMF/FLG: ", HexField{header, 4}, " (hex)"), chunk);
  // CMF and FLG read as one big-endian number must be a multiple of 31: 0x789C is 30876, or 31 *
  // 996.
  if (!fields.CheckOk) ctx.AddMessage(worst, SevError, "CMF/FLG mod 31 check fails.", chunk);
  if (cm != png::ZlibDeflate) {
    ctx.AddMessage(worst, SevError, Join("CMF: invalid compression method ", cm, ", must be 8 (deflate)."), chunk);
  } else {
    // A cinfo of 7 gives 32768 bytes, and 5 gives 8192 with the hint below.
    ctx.AddMessage(worst, SevInfo, Join("CMF: Sliding window size: ", uint32_t{256} << cinfo, " bytes"), chunk);
    if (cinfo > png::MaxWindowBits)
      ctx.AddMessage(worst, SevError, "CMF: sliding window too large, must be <= 32 Kb.", chunk);
    else if (cinfo < png::MaxWindowBits)
      ctx.AddMessage(worst, SevInfo, "Hint: Compression can be improved by enlarging the sliding window to 32 Kb.",
                     chunk);
    // Indexed by the level field, so the texts must stay in the order 0 to 3.
    static constexpr const char* kLevel[4] = {
        "FLG: fastest compression (0, 3=max.)", "FLG: fast compression (1, 3=max.)",
        "FLG: default compression (2, 3=max.)", "FLG: maximum compression (3)"};
    ctx.AddMessage(worst, SevInfo, kLevel[flevel], chunk);
  }
  if (fdict) ctx.AddMessage(worst, SevError, "FLG: bit 5 (reserved) is 1.", chunk);
}

}  // namespace quillet
