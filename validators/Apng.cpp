// APNG (PNG Third Edition mode): acTL, fcTL and fdAT. The fields of each chunk; the sequence
// number that fcTL and fdAT share (0 in the first fcTL, then one more in every chunk); frame
// bounds inside the image, summed in 64 bits; the frame 0 rules when the first fcTL precedes
// the image data; stray fcTL and fdAT chunks in a file without acTL; and num_frames against the
// fcTL chunks at the end.
//
// Each frame's fdAT data, joined in sequence order, form one zlib stream. It is decompressed when
// the frame is complete (at the next fcTL chunk, or at the end of the check) and analysed like
// the image data, for the frame's own size: size, Adler-32 and filter statistics, reported on
// the frame's fdAT records.
#include <algorithm>
#include <string>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "validators/ImageGeometry.h"
#include "validators/KnownChunks.h"
#include "validators/Validators.h"
#include "zlibcheck/ImageData.h"

namespace quillet {

namespace {

constexpr int32_t kActlLength = 8;
constexpr int32_t kFctlLength = 26;
constexpr int32_t kSequenceBytes = 4;
// Every four-byte "unsigned" field of PNG is limited to 0 .. 2^31 - 1.
constexpr uint32_t kMaxField = 0x7FFFFFFFu;

constexpr const char* kStrayFrameControl =
    "fcTL chunk without an acTL chunk before the image data (the file is not animated).";

constexpr const char* kDisposeOps[] = {"none", "background", "previous"};
constexpr const char* kBlendOps[] = {"source", "over"};

void Flag(CheckContext& ctx, Severity severity, std::string_view text, tChunk& chunk) {
  ctx.AddMessage(severity, text, chunk);
  if (severity <= SevWarning) LowerWorst(severity, chunk);
}

// The shared counter: a number out of order is reported once, and counting goes on from it.
void CheckSequence(CheckContext& ctx, tChunk& chunk, Verdict& result, uint32_t sequence) {
  ApngState& a = ctx.State.Apng;
  ctx.AddMessage(result, SevInfo, Join("sequence number: ", sequence), chunk);
  if (sequence > kMaxField)
    ctx.AddMessage(result, SevError, "Sequence number exceeds 2^31-1.", chunk);
  else if (sequence != a.NextSequence)
    ctx.AddMessage(result, SevError,
                   Join("Sequence number out of order (expected ", a.NextSequence,
                        a.NextSequence == 0 ? " in the first fcTL chunk)." : ")."),
                   chunk);
  a.NextSequence = int64_t{sequence} + 1;
}

// The frame whose data came in fdAT chunks, once it is complete: no data is an error on its
// fcTL chunk; otherwise the data are decompressed and analysed for the frame's geometry.
void FinishFrame(CheckContext& ctx) {
  CheckState& st = ctx.State;
  ApngState& a = st.Apng;
  if (a.FrameControl == nullptr) return;
  tChunk& control = *a.FrameControl;
  a.FrameControl = nullptr;
  if (a.FrameParts.empty()) {
    Flag(ctx, SevError, "No fdAT chunk follows this fcTL chunk (frame without data).", control);
    return;
  }
  CheckState frame;
  frame.ImageHeader = st.ImageHeader;
  frame.ImageHeader.Width = a.FrameWidth;
  frame.ImageHeader.Height = a.FrameHeight;
  SetPixelLayout(frame);
  // The analysis counts in 32 bits, as the image data's always has; a frame whose filtered data
  // would not fit there (a huge fcTL, bounds error or not) is not analysed, rather than judged
  // against a size that has wrapped.
  const int64_t frameBytes = FilteredSize64(frame);
  if (frameBytes > INT32_MAX) {
    tChunk& first = *a.FrameParts.front().second;
    a.FrameParts.clear();
    Flag(ctx, SevError, Join("Frame too large to analyse (", frameBytes, " bytes of image data)."), first);
    return;
  }
  SetPassGeometry(frame);
  const StreamGeometry geometry = ImageGeometryOf(frame);

  // Joined in sequence order: a file whose fdAT chunks stand out of order has that error on
  // the chunks, and its frame is still judged as the encoder meant it.
  std::stable_sort(a.FrameParts.begin(), a.FrameParts.end(),
                   [](const auto& l, const auto& r) { return l.first < r.first; });
  ImageStream stream;
  for (const auto& part : a.FrameParts) stream.Parts.push_back(part.second);
  a.FrameParts.clear();
  stream.Skip = kSequenceBytes;
  stream.Cap = ctx.InflateCap;
  stream.What = "frame data";
  stream.TrailingIsWarning = true;
  ctx.AddMessage(SevInfo, Join("Frame ", a.FrameNumber, " (", a.FrameWidth, " x ", a.FrameHeight, "), data of ",
                               static_cast<int64_t>(stream.Parts.size()),
                               stream.Parts.size() == 1 ? " fdAT chunk:" : " fdAT chunks:"),
                 *stream.Parts.front());
  AnalyseImageStream(ctx, stream, geometry);
}

}  // namespace

Verdict ValidateacTL(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  ApngState& a = ctx.State.Apng;
  if (!ctx.CheckLength(kActlLength, chunk)) result.Lower(SevError);
  if (chunk.Remaining >= kActlLength) {
    uint8_t data[kActlLength];
    if (!ctx.ReadData(data, kActlLength, chunk)) return StopValue;
    const uint32_t frames = BigEndian32(data);
    const uint32_t plays = BigEndian32(data + 4);
    ctx.AddMessage(result, SevInfo, Join("number of frames: ", frames), chunk);
    ctx.AddMessage(result, SevInfo, plays == 0 ? std::string("number of plays: 0 (infinite)") : Join("number of plays: ", plays).String(),
                   chunk);
    if (frames == 0) ctx.AddMessage(result, SevError, "Number of frames must be greater than 0.", chunk);
    if (frames > kMaxField) ctx.AddMessage(result, SevError, "Number of frames exceeds 2^31-1.", chunk);
    if (plays > kMaxField) ctx.AddMessage(result, SevError, "Number of plays exceeds 2^31-1.", chunk);
    // An acTL chunk after the image data (its own order error) does not make the file animated.
    if (!ctx.ChunkSeen(Known("IDAT")) && !ctx.ChunkSeen(Known("acTL"))) {
      a.Animated = true;
      a.NumFrames = frames;
      a.EarlyFrameControl = nullptr;  // P3 11.3.6.1 asks only for acTL before the first IDAT
    }
  }
  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidatefcTL(CheckContext& ctx, tChunk& chunk) {
  CheckState& st = ctx.State;
  ApngState& a = st.Apng;
  Verdict result;
  // The frame before this one is complete.
  FinishFrame(ctx);

  if (!a.Animated) {
    if (!ctx.ChunkSeen(Known("IDAT")) && !ctx.ChunkSeen(Known("acTL")) && a.EarlyFrameControl == nullptr)
      a.EarlyFrameControl = &chunk;
    else if (a.EarlyFrameControl != &chunk)
      ctx.AddMessage(result, SevError, kStrayFrameControl, chunk);
  }
  if (!ctx.CheckLength(kFctlLength, chunk)) result.Lower(SevError);
  if (chunk.Remaining < kFctlLength) {
    ctx.CheckCrc(chunk);
    return result;
  }
  uint8_t d[kFctlLength];
  if (!ctx.ReadData(d, kFctlLength, chunk)) return StopValue;
  const uint32_t sequence = BigEndian32(d);
  const uint32_t width = BigEndian32(d + 4), height = BigEndian32(d + 8);
  const uint32_t x = BigEndian32(d + 12), y = BigEndian32(d + 16);
  const uint16_t delayNum = BigEndian16(d + 20), delayDen = BigEndian16(d + 22);
  const uint8_t dispose = d[24], blend = d[25];

  CheckSequence(ctx, chunk, result, sequence);
  ctx.AddMessage(result, SevInfo, Join("frame size: ", width, " x ", height, ", offset: ", x, ", ", y), chunk);
  const uint16_t den = delayDen == 0 ? 100 : delayDen;
  ctx.AddMessage(result, SevInfo,
                 Join("delay: ", delayNum, "/", den, " s = ",
                      Fixed(static_cast<double>(delayNum) / den, 3, ctx.Regional.DecimalSeparator), " s",
                      delayDen == 0 ? " (denominator 0 means 100)" : ""),
                 chunk);
  ctx.AddMessage(result, SevInfo, Join("dispose op: ", dispose, dispose <= 2 ? " (" : "", dispose <= 2 ? kDisposeOps[dispose] : "",
                                       dispose <= 2 ? ")" : ""),
                 chunk);
  ctx.AddMessage(result, SevInfo,
                 Join("blend op: ", blend, blend <= 1 ? " (" : "", blend <= 1 ? kBlendOps[blend] : "", blend <= 1 ? ")" : ""),
                 chunk);

  if (width == 0 || height == 0) ctx.AddMessage(result, SevError, "Frame width and height must be greater than 0.", chunk);
  if (width > kMaxField || height > kMaxField || x > kMaxField || y > kMaxField)
    ctx.AddMessage(result, SevError, "Frame size or offset exceeds 2^31-1.", chunk);
  const int64_t imageWidth = st.ImageHeader.Width, imageHeight = st.ImageHeader.Height;
  if (int64_t{x} + width > imageWidth)
    ctx.AddMessage(result, SevError,
                   Join("Frame exceeds the image width (x offset + width = ", int64_t{x} + width, " > ", imageWidth, ")."), chunk);
  if (int64_t{y} + height > imageHeight)
    ctx.AddMessage(result, SevError,
                   Join("Frame exceeds the image height (y offset + height = ", int64_t{y} + height, " > ", imageHeight, ")."),
                   chunk);
  if (dispose > 2) ctx.AddMessage(result, SevError, Join("Unknown dispose op ", dispose, "."), chunk);
  if (blend > 1) ctx.AddMessage(result, SevError, Join("Unknown blend op ", blend, "."), chunk);

  const int64_t frameNumber = a.FcTLCount;
  a.FcTLCount += 1;
  if (!ctx.ChunkSeen(Known("IDAT"))) {
    // Before the image data: the IDAT image is frame 0, and this chunk describes it.
    if (frameNumber > 0)
      ctx.AddMessage(result, SevError, "Only one fcTL chunk may come before the image data.", chunk);
    else if (x != 0 || y != 0 || width != static_cast<uint32_t>(imageWidth) || height != static_cast<uint32_t>(imageHeight))
      ctx.AddMessage(result, SevError,
                     "The fcTL chunk before the image data describes it as frame 0: offsets must be 0 and the size that "
                     "of the image.",
                     chunk);
  } else if (width > 0 && height > 0 && width <= kMaxField && height <= kMaxField) {
    a.FrameControl = &chunk;
    a.FrameWidth = static_cast<int32_t>(width);
    a.FrameHeight = static_cast<int32_t>(height);
    a.FrameNumber = frameNumber;
  } else {
    a.FrameControl = nullptr;
    a.Orphans = true;  // the frame's data cannot be judged without a size
  }
  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidatefdAT(CheckContext& ctx, tChunk& chunk) {
  ApngState& a = ctx.State.Apng;
  Verdict result;
  if (!a.Animated)
    ctx.AddMessage(result, SevError, "fdAT chunk without an acTL chunk before the image data (the file is not animated).",
                   chunk);
  if (chunk.Length < kSequenceBytes) {
    ctx.AddMessage(result, SevError, "Illegal chunk length (should be at least 4 bytes).", chunk);
    ctx.CheckCrc(chunk);
    return result;
  }
  uint8_t d[kSequenceBytes];
  if (!ctx.ReadData(d, kSequenceBytes, chunk)) return StopValue;
  CheckSequence(ctx, chunk, result, BigEndian32(d));
  ctx.AddMessage(result, SevInfo, Join("frame data: ", chunk.Length - kSequenceBytes, " bytes"), chunk);
  if (a.FrameControl != nullptr) {
    a.FrameParts.emplace_back(BigEndian32(d), &chunk);
  } else if (!a.Orphans && ctx.ChunkSeen(Known("IDAT"))) {
    ctx.AddMessage(result, SevError, "fdAT chunk without an fcTL chunk for its frame.", chunk);
  }
  ctx.CheckCrc(chunk);
  return result;
}

void JudgeEarlyFrameControl(CheckContext& ctx) {
  ApngState& a = ctx.State.Apng;
  if (a.EarlyFrameControl == nullptr) return;
  if (!a.Animated) Flag(ctx, SevError, kStrayFrameControl, *a.EarlyFrameControl);
  a.EarlyFrameControl = nullptr;
}

void FinishAnimation(CheckContext& ctx) {
  ApngState& a = ctx.State.Apng;
  JudgeEarlyFrameControl(ctx);
  FinishFrame(ctx);
  // On the last record: a streaming view may have written the acTL record out long ago.
  if (a.Animated && a.NumFrames != static_cast<uint64_t>(a.FcTLCount) && ctx.State.LastChunk != nullptr)
    Flag(ctx, SevError,
         Join("Number of frames in the acTL chunk (", a.NumFrames, ") differs from the number of fcTL chunks (",
              a.FcTLCount, ")."),
         *ctx.State.LastChunk);
}

}  // namespace quillet
