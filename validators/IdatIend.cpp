// IDAT and IEND: the image data as a sequence of chunks. The data itself is decompressed and
// analysed after the IDAT run has ended, by the image data analysis.
#include <string>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "engine/ImageDataAhead.h"
#include "engine/Wrap.h"
#include "validators/KnownChunks.h"
#include "validators/ColourSpace.h"
#include "validators/Extensions.h"
#include "validators/Validators.h"

namespace quillet {

namespace {

// PNG Third Edition mode: without IHDR nothing about the image can be judged (P3 #11IHDR: IHDR shall
// be first). Said once, at the first IDAT chunk or, in a file without image data, at IEND.
void ReportMissingHeader(CheckContext& ctx, tChunk& chunk, Verdict& worst) {
  CheckState& s = ctx.State;
  if (ctx.ChunkSeen(Known("IHDR")) || s.MissingHeaderSaid) return;
  s.MissingHeaderSaid = true;
  ctx.AddMessage(worst, SevError, "Missing IHDR chunk; the image cannot be judged without its header.", chunk);
}

}  // namespace

Verdict ValidateIDAT(CheckContext& ctx, tChunk& chunk) {
  Verdict worst;
  CheckState& s = ctx.State;

  // The analysis reports on the last chunk of the run; every earlier one points the reader there.
  if (s.PreviousWasIdat && s.LastIdatChunk != nullptr) {
    ctx.AddMessage(SevInfo, Fixed("Hint: Refer to the last IDAT chunk for decompression details"), *s.LastIdatChunk);
    ctx.AddMessage(SevInfo, Fixed("and image statistics."), *s.LastIdatChunk);
  }

  if (ctx.ChunkSeen(Known("IDAT"))) {
    if (!s.PreviousWasIdat) ctx.AddMessage(worst, SevError, "Multiple IDAT chunks must be consecutive.", chunk);
  } else {
    if (s.ImageHeader.ColorType == 3 && !ctx.ChunkSeen(Known("PLTE")))
      ctx.AddMessage(worst, SevError, "Missing PLTE chunk (required for color type 3).", chunk);
    // In the Third Edition mode sRGB, iCCP and cICP give the colour space, gamma included.
    const bool colourSpaceGiven = ctx.Png3 && (s.SrgbSeen || s.IccpSeen || s.CicpSeen);
    // The Third Edition asks nothing of encoders here (P3 #11gAMA: viewers choose a likely
    // default for an image without gAMA, sRGB or iCCP): in its mode a notice, not a warning.
    if (!ctx.ChunkSeen(Known("gAMA")) && !colourSpaceGiven)
      ctx.AddMessage(worst, ctx.Png3 ? SevNotice : SevWarning, "No gAMA chunk; gamma value of this image is unknown.",
                     chunk);
    if (ctx.Png3) {
      CheckColourChunksAtImageData(ctx, chunk, worst);
      JudgeEarlyFrameControl(ctx);
      ReportMissingHeader(ctx, chunk, worst);
    }
  }

  if (chunk.Length == 0)
    ctx.AddMessage(worst, SevWarning, "Zero-length IDAT chunk, might cause problems with buggy decoders.", chunk);

  s.CurrentIsIdat = true;
  s.IdatCount = WrapAdd(s.IdatCount, 1);
  if (!s.PreviousWasIdat) ReadImageDataAhead(ctx, chunk);
  ctx.CheckCrc(chunk);
  s.LastIdatChunk = &chunk;
  return worst;
}

Verdict ValidateIEND(CheckContext& ctx, tChunk& chunk) {
  Verdict worst;
  if (!ctx.CheckLength(0, chunk)) worst.Lower(SevError);
  const CheckState& s = ctx.State;

  if (s.IdatCount == 0 || !ctx.ChunkSeen(Known("IDAT"))) {
    ctx.AddMessage(worst, SevError, "Missing IDAT chunk(s); no image data.", chunk);
  } else if (s.IdatCount == 1) {
    ctx.AddMessage(worst, SevInfo, "File contains 1 IDAT chunk.", chunk);
  } else {
    ctx.AddMessage(worst, SevInfo, "File contains " + Dec(s.IdatCount) + " IDAT chunks:", chunk);
    // Every IDAT chunk after the first costs its length, type and CRC fields.
    const int32_t overhead = WrapMul(WrapSub(s.IdatCount, 1), 12);
    const double share = static_cast<double>(overhead) / static_cast<double>(ctx.FileSize) * 100.0;
    ctx.AddMessage(worst, SevInfo,
                   Dec(overhead) + " bytes overhead = " + Fixed(share, 3, ctx.Regional.DecimalSeparator) + "%", chunk);
    if (share >= 5.0)
      ctx.AddMessage(worst, SevWarning, "Number of IDAT chunks should be reduced.", chunk);
    else if (share >= 0.2)
      ctx.AddMessage(worst, SevInfo, "Hint: Reduce the number of IDAT chunks to save space.", chunk);
  }
  if (ctx.Png3) {
    ReportMissingHeader(ctx, chunk, worst);
    CheckSignaturePairs(ctx, chunk, worst);
  }

  ctx.CheckCrc(chunk);
  return worst;
}

}  // namespace quillet
