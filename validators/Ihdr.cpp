// IHDR: decodes the image header into the check state, derives the image geometry and reports
// both.
#include <algorithm>
#include <array>
#include <string>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "engine/PngFormat.h"
#include "engine/Wrap.h"
#include "validators/ImageGeometry.h"
#include "validators/Validators.h"

namespace quillet {
namespace {

// Turns the 13 header bytes into the shared check state, then judges and prints what was decoded.
// ValidateIHDR first fills ImageHeader through DecodeHeader, then has the pixel layout and pass
// geometry computed from that state; the two row reporters read the resulting Passes, so they must
// run after those steps. Illegal values lower the verdict but do not end the check, and a failed
// read is the one early exit. The mode flag Png3 selects between 32-bit and 64-bit size figures
// throughout.
constexpr int32_t HeaderLength = 13;

// Reads the header bytes into the state; false when the read failed.
bool DecodeHeader(CheckContext& ctx, tChunk& chunk, int32_t count) {
  // Zero-filled because a short chunk supplies fewer than 13 bytes: with a count of 8, width and
  // height are real and the other five fields read as 0. A count of 0 reads nothing and still
  // succeeds.
  std::array<uint8_t, HeaderLength> raw{};
  if (count > 0 && !ctx.ReadData(raw.data(), static_cast<uint16_t>(count), chunk)) return false;
  ImageHeaderFields& header = ctx.State.ImageHeader;
  // The cast makes values from 2^31 up negative, so 0x80000000 becomes -2147483648 and the
  // caller's "<= 0" tests catch it along with 0.
  header.Width = static_cast<int32_t>(BigEndian32(&raw[0]));
  header.Height = static_cast<int32_t>(BigEndian32(&raw[4]));
  header.BitDepth = raw[8];
  header.ColorType = raw[9];
  header.CompressionMethod = raw[10];
  header.FilterType = raw[11];
  header.InterlaceType = raw[12];
  return true;
}

// A pass's bytes per row as the mode counts them: 32 bits that wrap in the classic check, 64 in
// the PNG Third Edition mode, where a legal header never overflows.
int64_t RowBytes(const CheckContext& ctx, const PassInfo& pass) {
  return ctx.Png3 ? pass.BytesPerRow64 : int64_t{pass.BytesPerRow};
}

// Called with a positive width only, so a negative row size here comes from 32-bit wrapping and
// not from an illegal width.
void ReportRowSizes(CheckContext& ctx, tChunk& chunk, Verdict& worst) {
  const CheckState& s = ctx.State;
  if (s.ImageHeader.InterlaceType == 1) {
    bool anyEmpty = false;
    for (int p = 0; p < 7; ++p) {
      const int64_t bytes = RowBytes(ctx, s.Passes[static_cast<std::size_t>(p)]);
      if (bytes > 65535)
        ctx.AddMessage(worst, SevWarning, Join("Pass ", p + 1, ": number of bytes per row >= 64K."), chunk);
      else if (bytes == 0)
        anyEmpty = true;
      else if (bytes < 0)
        ctx.AddMessage(worst, SevError, Join("Pass ", p + 1, ": number of bytes per row causes 31 bit overflow."),
                       chunk);
    }
    // Collected over the loop so that the note appears once, however many passes are empty.
    if (anyEmpty) {
      ctx.AddMessage(worst, SevInfo, "Note: one or more passes are completely empty,", chunk);
      ctx.AddMessage(worst, SevInfo, "this might cause problems with buggy decoders.", chunk);
    }
  } else {
    const int64_t bytes = RowBytes(ctx, s.Passes[0]);
    // The size includes the filter byte: 16384 pixels of 4 bytes give 65537 and the warning, 16383
    // give 65533 and none.
    if (bytes > 65535)
      ctx.AddMessage(worst, SevWarning, "Number of bytes per row >= 64K.", chunk);
    else if (bytes <= 0 && !ctx.Png3)  // in the mode 0 means height 0, which is said on its own
      ctx.AddMessage(worst, SevError, "Number of bytes per row causes 31 bit overflow.", chunk);
  }
}

void ReportRowLayout(CheckContext& ctx, tChunk& chunk, Verdict& worst) {
  const CheckState& s = ctx.State;
  if (s.ImageHeader.InterlaceType == 1) {
    for (int p = 0; p < 7; ++p) {
      const PassInfo& pass = s.Passes[static_cast<std::size_t>(p)];
      if (ctx.Png3) {
        // An illegal height may be negative; raising it to 0 keeps the total from going below
        // zero.
        Join line("pass ", p + 1, ": ", pass.Width, " x ", pass.Height, ", bytes per row: ", pass.BytesPerRow64,
                  ", total bytes: ", SaturatedProduct(pass.BytesPerRow64, std::max<int64_t>(pass.Height, 0)));
        if (pass.BytesPerRow64 == 0) line.Append(" (empty)");
        ctx.AddMessage(worst, SevInfo, line, chunk);
        continue;
      }
      // The classic total is a 32-bit product that wraps: 65537 bytes by 65536 rows is shown as
      // 65536.
      Join line("pass ", p + 1, ": ", pass.Width, " x ", pass.Height, ", bytes per row: ", pass.BytesPerRow,
                ", total bytes: ", WrapMul(pass.BytesPerRow, pass.Height));
      if (pass.BytesPerRow == 0) line.Append(" (empty)");
      ctx.AddMessage(worst, SevInfo, line, chunk);
    }
  } else {
    ctx.AddMessage(worst, SevInfo, Join("bytes per row: ", RowBytes(ctx, s.Passes[0])), chunk);
  }
}

}  // namespace

Verdict ValidateIHDR(CheckContext& ctx, tChunk& chunk) {
  Verdict worst;
  CheckState& s = ctx.State;
  // A reference, not a copy: it shows the fields decoded further down.
  const ImageHeaderFields& h = s.ImageHeader;

  if (s.ChunkCount > 1) ctx.AddMessage(worst, SevError, "This chunk must be the first one in a PNG file.", chunk);
  int32_t count = HeaderLength;
  if (!ctx.CheckLength(HeaderLength, chunk)) {
    worst.Lower(SevError);
    // A short chunk is read only as far as it goes; for an overlong one the count stays at 13.
    if (chunk.Length < count) count = chunk.Length;
  }
  // If the read fails, the state is left with default fields and not with those of an earlier
  // IHDR.
  s.ImageHeader = ImageHeaderFields{};
  if (!DecodeHeader(ctx, chunk, count)) return StopValue;
  SetPixelLayout(s);
  SetPassGeometry(s);

  // The depth byte can be as high as 255, and shifting by 32 or more is undefined. The remainder
  // keeps the shift in range, so an illegal depth of 40 is shown with 256 values.
  const uint32_t values = 1u << (h.BitDepth % 32);
  ctx.AddMessage(worst, SevInfo,
                 Join("width: ", h.Width, ", height: ", h.Height, ", bit depth: ", h.BitDepth, " (",
                      static_cast<int32_t>(values), " values/sample)"),
                 chunk);

  if (h.Width <= 0) {
    ctx.AddMessage(worst, SevError, "Illegal width.", chunk);
  } else {
    if (h.Width > 65535) ctx.AddMessage(worst, SevWarning, "Width >= 64K.", chunk);
    ReportRowSizes(ctx, chunk, worst);
  }

  if (h.Height <= 0)
    ctx.AddMessage(worst, SevError, "Illegal height.", chunk);
  else if (h.Height > 65535)
    ctx.AddMessage(worst, SevWarning, "Height >= 64K.", chunk);

  // Judges the depth alone; 16 passes here but is still refused below in combination with color
  // type 3.
  switch (h.BitDepth) {
    case 1: case 2: case 4: case 8: case 16:
      break;
    default:
      ctx.AddMessage(worst, SevError, "Illegal bit depth.", chunk);
  }

  const png::ColorType* colorType = png::FindColorType(h.ColorType);
  if (colorType == nullptr) {
    ctx.AddMessage(worst, SevError, Join("Unknown color type ", h.ColorType, ". (Assuming 1 byte/pixel.)"), chunk);
  } else {
    if (!png::DepthAllowed(*colorType, h.BitDepth))
      ctx.AddMessage(worst, SevError, "Illegal color type / bit depth combination.", chunk);
    Join line("color type ", h.ColorType, " (", colorType->Name, "), ");
    // Zero bytes per pixel marks pixels smaller than a byte, which are described by how many share
    // one.
    if (s.BytesPerPixel == 0) {
      line.Append(s.PixelsPerByte);
      line.Append(" pixels per byte");
    } else if (s.BytesPerPixel == 1) {
      line.Append("1 byte per pixel");
    } else {
      line.Append(s.BytesPerPixel);
      line.Append(" bytes per pixel");
    }
    ctx.AddMessage(worst, SevInfo, line, chunk);
  }

  if (h.CompressionMethod == 0)
    ctx.AddMessage(worst, SevInfo, "compression method 0 (deflate/32K)", chunk);
  else
    ctx.AddMessage(worst, SevError, Join("Unknown compression method ", h.CompressionMethod, "."), chunk);

  if (h.FilterType == 0)
    ctx.AddMessage(worst, SevInfo, "filter type 0 (adaptive/5)", chunk);
  else
    ctx.AddMessage(worst, SevError, Join("Unknown filter type ", h.FilterType, "."), chunk);

  // Values above 1 are reported here, while the row reporters, testing for 1 alone, treat them
  // like a non-interlaced image.
  if (h.InterlaceType == 0)
    ctx.AddMessage(worst, SevInfo, "interlace type 0 (none)", chunk);
  else if (h.InterlaceType == 1)
    ctx.AddMessage(worst, SevInfo, "interlace type 1 (Adam7)", chunk);
  else
    ctx.AddMessage(worst, SevError, Join("Unknown interlace type ", h.InterlaceType, "."), chunk);

  // Printed even when width or height is illegal, unlike the row size warnings.
  ReportRowLayout(ctx, chunk, worst);
  ctx.AddMessage(worst, SevInfo, "Note: The number of bytes per row includes the filter type byte.", chunk);
  const int64_t total = ctx.Png3 ? s.ImageDataSize64 : int64_t{s.ImageDataSize};
  ctx.AddMessage(worst, SevInfo, Join("The complete uncompressed image requires ", total, " bytes."), chunk);
  if (h.InterlaceType == 1)
    ctx.AddMessage(worst, SevInfo,
                   Join("(After defiltering and deinterlacing: ",
                        ctx.Png3 ? DeinterlacedSize64(s) : int64_t{DeinterlacedSize(s)}, " bytes.)"),
                   chunk);

  ctx.CheckCrc(chunk);
  return worst;
}

}  // namespace quillet
