// tRNS (transparency), bKGD (background colour) and hIST (palette histogram): the ancillary
// chunks that refer to the image's samples or palette. Whichever of tRNS and bKGD comes second
// reports a background that is transparent, comparing its values with those the first stored;
// only whole values are compared, so a chunk cut short on either side draws no such warning.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "engine/Wrap.h"
#include "validators/KnownChunks.h"
#include "validators/Validators.h"

namespace quillet {

namespace {

constexpr int32_t kGreyLength = 2;
constexpr int32_t kRgbLength = 6;
constexpr int32_t kMaxPaletteEntries = 256;
constexpr int32_t kAlphaPerLine = 16;
constexpr uint8_t kOpaque = 255;

constexpr const char* kColorLetters[3] = {"R", "G", "B"};

// The sample limit 2^BitDepth: a value at or above it is out of range. With bit depth 16 or
// more no 16-bit value reaches it; the limit is held exactly, so that an illegal depth of 32 or
// more (already an IHDR error) cannot fold back into a small limit.
struct SampleRange {
  uint64_t Limit;
  bool Exceeds(uint16_t value) const { return value >= Limit; }
  // 2^BitDepth − 1, named in the messages; only used when a value exceeded it (BitDepth < 16).
  std::string Maximum() const { return Dec(static_cast<int64_t>(Limit - 1)); }
};

SampleRange RangeOf(uint8_t bitDepth) {
  return SampleRange{bitDepth >= 63 ? UINT64_MAX : uint64_t{1} << bitDepth};
}

// Reads one 16-bit big-endian sample; false when the read failed.
bool ReadSample(CheckContext& ctx, tChunk& chunk, uint16_t& value) {
  uint8_t data[2];
  if (!ctx.ReadData(data, 2, chunk)) return false;
  value = BigEndian16(data);
  return true;
}

// The alpha value right-aligned in three characters.
std::string AlphaField(uint8_t alpha) {
  std::string text = Dec(alpha);
  return std::string(3 - text.size(), ' ') + text;
}

// Sample bits above the bit depth: an error by the classic rules, a warning by the Third
// Edition's, whose decoders mask those bits to 0 before the value is used.
Severity RangeSeverity(const CheckContext& ctx) { return ctx.Png3 ? SevWarning : SevError; }

bool IsGrey(uint8_t colorType) { return colorType == 0 || colorType == 4; }
bool IsRgb(uint8_t colorType) { return colorType == 2 || colorType == 6; }

}  // namespace

Verdict ValidatetRNS(CheckContext& ctx, tChunk& chunk) {
  CheckState& st = ctx.State;
  Verdict result;
  st.TransparentColor = {0, 0, 0};
  st.TransparentIndices.reset();
  st.TransparentColorKnown = false;
  // A bKGD chunk too short to name its background gives nothing to compare with.
  const bool backgroundKnown = ctx.ChunkSeen(Known("bKGD")) && st.BackgroundColorKnown;
  const uint8_t colorType = st.ImageHeader.ColorType;
  const SampleRange range = RangeOf(st.ImageHeader.BitDepth);

  if (colorType == 4 || colorType == 6)
    ctx.AddMessage(result, SevError, "tRNS chunk not allowed for full alpha images (color types 4 and 6).", chunk);

  if (colorType == 3) {
    ctx.AddMessage(result, SevInfo, "number of entries: " + Dec(chunk.Length), chunk);
    int32_t count = chunk.Length;
    if (count > st.PaletteEntries) {
      ctx.AddMessage(result, SevError, "tRNS chunk contains more entries than the palette.", chunk);
      count = std::max(st.PaletteEntries, 0);
    }
    if (count > kMaxPaletteEntries) {
      ctx.AddMessage(result, SevError, "tRNS chunk contains more than 256 entries.", chunk);
      count = kMaxPaletteEntries;
    }
    if (count > 0) {
      ctx.AddMessage(result, SevInfo, "Alpha values for palette indices:", chunk);
      int32_t opaqueRun = 0;
      std::string line;
      for (int32_t i = 0; i < count; ++i) {
        uint8_t alpha = 0;
        if (!ctx.ReadData(&alpha, 1, chunk)) return StopValue;
        if (alpha == kOpaque) {
          ++opaqueRun;
        } else {
          opaqueRun = 0;
          st.TransparentIndices.set(static_cast<std::size_t>(i));
          if (backgroundKnown && st.BackgroundColor[0] == i)
            ctx.AddMessage(result, SevWarning, "Background index is transparent.", chunk);
        }
        if (i % kAlphaPerLine == 0)
          line = AlphaField(alpha);
        else
          line += " " + AlphaField(alpha);
        if (i % kAlphaPerLine == kAlphaPerLine - 1) {
          ctx.AddMessage(result, SevInfo, line, chunk);
          line.clear();
        }
      }
      if (!line.empty()) ctx.AddMessage(result, SevInfo, line, chunk);
      if (opaqueRun > 0)
        ctx.AddMessage(result, SevNotice,
                       "Hint: The last " + Dec(opaqueRun) + " " + "indices are fully opaque, thus redundant.", chunk);
    }
  } else if (IsGrey(colorType)) {
    if (!ctx.CheckLength(kGreyLength, chunk)) result.Lower(SevError);
    if (chunk.Remaining >= 2) {
      uint16_t grey = 0;
      if (!ReadSample(ctx, chunk, grey)) return StopValue;
      st.TransparentColor[0] = grey;
      st.TransparentColorKnown = true;
      ctx.AddMessage(result, SevInfo, "transparent grey level: " + Dec(grey), chunk);
      if (range.Exceeds(grey))
        ctx.AddMessage(result, RangeSeverity(ctx), "tRNS grey level exceeds maximum value " + range.Maximum() + ".", chunk);
      if (backgroundKnown && grey == st.BackgroundColor[0])
        ctx.AddMessage(result, SevWarning, "Background color is transparent.", chunk);
    }
  } else if (IsRgb(colorType)) {
    if (!ctx.CheckLength(kRgbLength, chunk)) result.Lower(SevError);
    int read = 0;
    for (; read < 3 && chunk.Remaining >= 2; ++read) {
      uint16_t level = 0;
      if (!ReadSample(ctx, chunk, level)) return StopValue;
      st.TransparentColor[static_cast<std::size_t>(read)] = level;
      ctx.AddMessage(result, SevInfo, std::string("transparent level (") + kColorLetters[read] + "): " + Dec(level), chunk);
      if (range.Exceeds(level))
        ctx.AddMessage(result, RangeSeverity(ctx), "tRNS level exceeds maximum value " + range.Maximum() + ".", chunk);
    }
    st.TransparentColorKnown = read == 3;
    if (st.TransparentColorKnown && backgroundKnown && st.TransparentColor == st.BackgroundColor)
      ctx.AddMessage(result, SevWarning, "Background color is transparent.", chunk);
  }

  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidatebKGD(CheckContext& ctx, tChunk& chunk) {
  CheckState& st = ctx.State;
  Verdict result;
  st.BackgroundColorKnown = false;
  // A palette tRNS chunk names its indices as it goes; a grey or RGB one too short to name its
  // colour gives nothing to compare with.
  const bool transparencySeen = ctx.ChunkSeen(Known("tRNS"));
  const bool transparentColorKnown = transparencySeen && st.TransparentColorKnown;
  const uint8_t colorType = st.ImageHeader.ColorType;
  const SampleRange range = RangeOf(st.ImageHeader.BitDepth);


  if (colorType == 3) {
    if (!ctx.CheckLength(1, chunk)) result.Lower(SevError);
    if (chunk.Remaining >= 1) {
      uint8_t index = 0;
      if (!ctx.ReadData(&index, 1, chunk)) return StopValue;
      ctx.AddMessage(result, SevInfo, "background color index: " + Dec(index), chunk);
      st.BackgroundColor[0] = index;
      st.BackgroundColorKnown = true;
      if (index >= st.PaletteEntries)
        ctx.AddMessage(result, SevError, "bKGD index exceeds number of palette entries.", chunk);
      if (transparencySeen && st.TransparentIndices.test(index))
        ctx.AddMessage(result, SevWarning, "Background index is transparent.", chunk);
    }
  } else if (IsGrey(colorType)) {
    if (!ctx.CheckLength(kGreyLength, chunk)) result.Lower(SevError);
    if (chunk.Remaining >= 2) {
      uint16_t grey = 0;
      if (!ReadSample(ctx, chunk, grey)) return StopValue;
      ctx.AddMessage(result, SevInfo, "background grey level: " + Dec(grey), chunk);
      st.BackgroundColor[0] = grey;
      st.BackgroundColorKnown = true;
      if (range.Exceeds(grey))
        ctx.AddMessage(result, RangeSeverity(ctx), "bKGD grey level exceeds maximum value " + range.Maximum() + ".", chunk);
      if (transparentColorKnown && grey == st.TransparentColor[0])
        ctx.AddMessage(result, SevWarning, "Background color is transparent.", chunk);
    }
  } else if (IsRgb(colorType)) {
    if (!ctx.CheckLength(kRgbLength, chunk)) result.Lower(SevError);
    int read = 0;
    for (; read < 3 && chunk.Remaining >= 2; ++read) {
      uint16_t level = 0;
      if (!ReadSample(ctx, chunk, level)) return StopValue;
      ctx.AddMessage(result, SevInfo, std::string("background color (") + kColorLetters[read] + "): " + Dec(level), chunk);
      st.BackgroundColor[static_cast<std::size_t>(read)] = level;
      if (range.Exceeds(level))
        ctx.AddMessage(result, RangeSeverity(ctx), "bKGD color exceeds maximum value " + range.Maximum() + ".", chunk);
    }
    st.BackgroundColorKnown = read == 3;
    if (st.BackgroundColorKnown && transparentColorKnown && st.BackgroundColor == st.TransparentColor)
      ctx.AddMessage(result, SevWarning, "Background color is transparent.", chunk);
  }

  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidatehIST(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  // Two bytes per palette entry, whatever the colour type; the values are not listed.
  if (!ctx.CheckLength(WrapMul(2, ctx.State.PaletteEntries), chunk)) result.Lower(SevError);
  ctx.CheckCrc(chunk);
  return result;
}

}  // namespace quillet
