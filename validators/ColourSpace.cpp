// sRGB (standard colour space), cICP (video code points), mDCV (mastering display) and cLLI
// (content light level), and the rules between the colour chunks. PNG Third Edition mode only.
#include "validators/ColourSpace.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "validators/ChunkData.h"
#include "validators/KnownChunks.h"
#include "validators/Validators.h"

namespace quillet {

namespace {

// gAMA and cHRM as sRGB defines them (stored values, times 100000).
constexpr int32_t kSrgbGamma = 45455;
// Same order as StoredChromaticities, which ValidatecHRM fills as the file gives it: x and y of
// the white point, then of red, green and blue. The arrays are compared whole, so another order
// here would make correct values fail.
constexpr std::array<int32_t, 8> kSrgbChromaticities = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};

// Every "4-byte unsigned" field of PNG holds at most this.
constexpr uint32_t kPngUint32Max = 0x7FFFFFFFu;

// Indexed by the intent byte; the array's size is also the upper bound that ValidatesRGB tests, so
// 3 has a name and 4 is an error.
constexpr std::array<std::string_view, 4> kIntents = {"perceptual", "relative colorimetric", "saturation",
                                                       "absolute colorimetric"};

// ITU-T H.273 colour primaries; empty: reserved.
std::string_view PrimariesName(uint8_t code) {
  // Codes in the gaps, such as 3, fall to the default like those above 22. Code 2 does have a
  // name, so ValidatecICP can tell "unspecified" (a notice) from reserved (a warning).
  switch (code) {
    case 1: return "BT.709, sRGB";
    case 2: return "unspecified";
    case 4: return "BT.470 System M";
    case 5: return "BT.470 System B, G; BT.601 625 lines";
    case 6: return "BT.601 525 lines, SMPTE 170M";
    case 7: return "SMPTE 240M";
    case 8: return "generic film";
    case 9: return "BT.2020, BT.2100";
    case 10: return "SMPTE ST 428-1, CIE XYZ";
    case 11: return "SMPTE RP 431-2, DCI-P3";
    case 12: return "SMPTE EG 432-1, Display P3";
    case 22: return "EBU Tech. 3213-E";
    default: return {};
  }
}

// ITU-T H.273 transfer characteristics; empty: reserved.
std::string_view TransferName(uint8_t code) {
  switch (code) {
    case 1: return "BT.709";
    case 2: return "unspecified";
    case 4: return "BT.470 System M, gamma 2.2";
    case 5: return "BT.470 System B, G, gamma 2.8";
    case 6: return "BT.601";
    case 7: return "SMPTE 240M";
    case 8: return "linear";
    case 9: return "logarithmic 100:1";
    case 10: return "logarithmic 316.2:1";
    case 11: return "IEC 61966-2-4, xvYCC";
    case 12: return "BT.1361";
    case 13: return "IEC 61966-2-1, sRGB";
    case 14: return "BT.2020 10-bit";
    case 15: return "BT.2020 12-bit";
    case 16: return "SMPTE ST 2084, PQ";
    case 17: return "SMPTE ST 428-1";
    case 18: return "ARIB STD-B67, HLG";
    default: return {};
  }
}

// Reads exactly `size` bytes when the chunk has them; a shorter chunk (already a length error)
// gives an empty result and nothing decoded. False when a read failed.
bool ReadFixed(CheckContext& ctx, tChunk& chunk, std::string& data, std::size_t size) {
  data.clear();
  // An empty result with a true return is the callers' sign to skip decoding while still doing
  // their state updates and CRC check. A longer chunk is decoded from its first bytes.
  if (chunk.Remaining < static_cast<int32_t>(size)) return true;
  return ReadChunkData(ctx, chunk, data, size);
}

// The draft chunk names of mDCV and cLLI, before the Third Edition gave them their final case.
void CheckDraftName(CheckContext& ctx, tChunk& chunk, Verdict& result, std::string_view registered) {
  // The name has no effect on the decoding: both callers go on to check the data in the same way
  // after the warning.
  const std::string type = TypeText(chunk);
  if (type != registered)
    ctx.AddMessage(result, SevWarning,
                   Join("Outdated chunk name ", type, " (a draft name); the registered name is ", registered, "."),
                   chunk);
}

// A luminance in units of 0.0001 cd/m^2.
std::string Luminance(CheckContext& ctx, uint32_t value) {
  // One unit is the last of the four decimals, so nothing is rounded away: 1 shows as 0.0001 and
  // 10000000 as 1000.0000.
  return Join(Fixed(value / 10000.0, 4, ctx.Regional.DecimalSeparator), " cd/m^2").String();
}

}  // namespace

// Rank 0 is cICP, 1 is iCCP and 2 is sRGB, matching the index in both arrays below. The callers
// here set their own seen flag only after this call. At most one message results: either the
// highest-ranking earlier chunk that overrides this one, or the list of earlier chunks that this
// one overrides.
void NotePrecedence(CheckContext& ctx, tChunk& chunk, Verdict& result, int rank) {
  const CheckState& st = ctx.State;
  const bool seen[3] = {st.CicpSeen, st.IccpSeen, st.SrgbSeen};
  constexpr std::string_view kNames[3] = {"cICP", "iCCP", "sRGB"};
  for (int higher = 0; higher < rank; ++higher) {
    if (seen[higher]) {
      ctx.AddMessage(result, SevInfo, Join("The ", kNames[higher], " chunk before takes precedence over this one."),
                     chunk);
      // The first hit is the strongest, so sRGB after both cICP and iCCP names only cICP. What
      // ranks lower is not listed, since this chunk is itself overridden.
      return;
    }
  }
  std::string lower;
  auto add = [&](std::string_view name) { lower += (lower.empty() ? "" : ", ") + std::string(name); };
  for (int r = rank + 1; r < 3; ++r)
    if (seen[r]) add(kNames[r]);
  // gAMA and cHRM rank below all three, so they are listed for any rank. A cICP chunk after iCCP
  // and gAMA reports "iCCP, gAMA".
  if (ctx.ChunkSeen(Known("gAMA"))) add("gAMA");
  if (ctx.ChunkSeen(Known("cHRM"))) add("cHRM");
  if (!lower.empty())
    ctx.AddMessage(result, SevInfo, Join("This chunk takes precedence over the earlier ", lower, "."), chunk);
}

void NoteColourPair(CheckContext& ctx, tChunk& chunk, bool otherSeen) {
  CheckState& st = ctx.State;
  // Keeps the first chunk that completed the iCCP and sRGB pair, so that the warning can be placed
  // on it later. Once the rules at the image data have run, nothing would use or clear the
  // pointer, so it is no longer set.
  if (otherSeen && st.SecondOfIccpSrgb == nullptr && !st.ColourRulesDone) st.SecondOfIccpSrgb = &chunk;
}

// Stays silent until both the sRGB flag and the gamma value are known. The match must be exact: a
// stored 45454 is already an error. The message goes on the chunk passed in, which need not be the
// gAMA chunk.
void CheckGammaAgainstSrgb(CheckContext& ctx, tChunk& chunk, Verdict& result) {
  const CheckState& st = ctx.State;
  if (st.SrgbSeen && st.StoredGammaKnown && st.StoredGamma != kSrgbGamma)
    ctx.AddMessage(result, SevError,
                   Join("gAMA value ", st.StoredGamma, " does not match the sRGB chunk (must be ", kSrgbGamma, ")."),
                   chunk);
}

// Works for either order of the two chunks: ValidatesRGB calls it for an earlier cHRM, and
// ValidatecHRM calls it after storing its own values. The known flag is set only once all eight
// values were read, so a short cHRM chunk is not compared.
void CheckChromaticitiesAgainstSrgb(CheckContext& ctx, tChunk& chunk, Verdict& result) {
  const CheckState& st = ctx.State;
  if (st.SrgbSeen && st.StoredChromaticitiesKnown && st.StoredChromaticities != kSrgbChromaticities)
    ctx.AddMessage(result, SevError,
                   "cHRM values do not match the sRGB chunk (must be 31270 32900 64000 33000 30000 60000 15000 6000).",
                   chunk);
}

// These rules have to wait for the image data because a later cICP chunk can still settle them: it
// lifts the iCCP and sRGB warning and gives mDCV the companion it needs. Only the first call does
// the work; the flag makes later ones return at once.
void CheckColourChunksAtImageData(CheckContext& ctx, tChunk& chunk, Verdict& result) {
  CheckState& st = ctx.State;
  if (st.ColourRulesDone) return;
  st.ColourRulesDone = true;
  // Each finding goes on the chunk its rule is about, whose record is kept open until now
  // (RecordPinned); the image data chunk takes it only when that record is gone.
  auto place = [&](tChunk* about, Severity severity, std::string_view text) {
    // The result passed in belongs to the image data chunk, so a finding about an earlier chunk
    // leaves it alone and lowers the worst severity on that chunk's own record.
    if (about != nullptr) {
      ctx.AddMessage(severity, text, *about);
      LowerWorst(severity, *about);
    } else {
      ctx.AddMessage(result, severity, text, chunk);
    }
  };
  // P3 #11sRGB: sRGB should not appear together with iCCP (cICP overrides both).
  if (st.IccpSeen && st.SrgbSeen && !st.CicpSeen)
    place(st.SecondOfIccpSrgb, SevWarning, "Both iCCP and sRGB chunks are present; sRGB should not appear with iCCP.");
  // P3 11.3.2.7: a cICP chunk must accompany mDCV.
  if (st.MdcvSeen && !st.CicpSeen)
    place(st.MdcvChunk, SevError, "mDCV chunk without a cICP chunk; mastering display data needs cICP.");
  // The records need not stay open beyond this point, so no pointer to them may be kept. With
  // ColourRulesDone set, NoteColourPair and ValidatemDCV do not set them again.
  st.SecondOfIccpSrgb = nullptr;
  st.MdcvChunk = nullptr;
}

Verdict ValidatesRGB(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  // A wrong length lowers the verdict but does not end the check: an overlong chunk still has its
  // intent decoded, and an empty one still counts as seen.
  if (!ctx.CheckLength(1, chunk)) result.Lower(SevError);
  std::string data;
  if (!ReadFixed(ctx, chunk, data, 1)) return StopValue;
  if (!data.empty()) {
    const uint8_t intent = ByteAt(data, 0);
    if (intent < kIntents.size())
      ctx.AddMessage(result, SevInfo, Join("rendering intent: ", intent, " (", kIntents[intent], ")"), chunk);
    else
      ctx.AddMessage(result, SevError, Join("Unknown rendering intent ", intent, " (must be 0 to 3)."), chunk);
  }
  // Rank 2 is the lowest of the three, so only gAMA and cHRM can be reported as overridden here.
  NotePrecedence(ctx, chunk, result, 2);
  NoteColourPair(ctx, chunk, ctx.State.IccpSeen);
  // Must be set before the two comparisons below, which do nothing while SrgbSeen is false.
  ctx.State.SrgbSeen = true;
  if (ctx.ChunkSeen(Known("gAMA"))) CheckGammaAgainstSrgb(ctx, chunk, result);
  if (ctx.ChunkSeen(Known("cHRM"))) CheckChromaticitiesAgainstSrgb(ctx, chunk, result);
  // Comes last because it takes the data that the reads above left, such as the extra bytes of an
  // overlong chunk.
  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidatecICP(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  if (!ctx.CheckLength(4, chunk)) result.Lower(SevError);
  std::string data;
  if (!ReadFixed(ctx, chunk, data, 4)) return StopValue;
  if (!data.empty()) {
    const uint8_t primaries = ByteAt(data, 0), transfer = ByteAt(data, 1), matrix = ByteAt(data, 2),
                  range = ByteAt(data, 3);
    const std::string_view p = PrimariesName(primaries), t = TransferName(transfer);
    // The value is shown even when it is reserved; the judgement follows as a separate message, so
    // the log has both.
    ctx.AddMessage(result, SevInfo, Join("color primaries: ", primaries, " (", p.empty() ? "reserved" : p, ")"), chunk);
    if (p.empty())
      ctx.AddMessage(result, SevWarning, Join("Color primaries ", primaries, " are reserved."), chunk);
    else if (primaries == 2)
      ctx.AddMessage(result, SevNotice, "Color primaries are unspecified; decoders cannot use them.", chunk);
    ctx.AddMessage(result, SevInfo, Join("transfer function: ", transfer, " (", t.empty() ? "reserved" : t, ")"), chunk);
    if (t.empty())
      ctx.AddMessage(result, SevWarning, Join("Transfer function ", transfer, " is reserved."), chunk);
    else if (transfer == 2)
      ctx.AddMessage(result, SevNotice, "Transfer function is unspecified; decoders cannot use it.", chunk);
    ctx.AddMessage(result, SevInfo, Join("matrix coefficients: ", matrix), chunk);
    if (matrix != 0)
      ctx.AddMessage(result, SevError, "Matrix coefficients must be 0 (PNG samples are RGB, not YCbCr).", chunk);
    // The flag is a whole byte, so values from 2 to 255 are possible and get the error instead of
    // a description.
    if (range <= 1)
      ctx.AddMessage(result, SevInfo, Join("video full range flag: ", range, range == 1 ? " (full range)" : " (narrow range)"),
                     chunk);
    else
      ctx.AddMessage(result, SevError, Join("Illegal video full range flag ", range, " (must be 0 or 1)."), chunk);
  }
  NotePrecedence(ctx, chunk, result, 0);
  // Set even when the chunk was too short to decode: the rules at the image data ask only whether
  // a cICP chunk was present.
  ctx.State.CicpSeen = true;
  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidatemDCV(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  CheckDraftName(ctx, chunk, result, "mDCV");
  // Only the first mDCV chunk is remembered, and only while the check at the image data is still
  // to come, since that check is what clears the pointer. It happens before the length check, so a
  // malformed chunk also falls under the cICP rule.
  if (!ctx.State.MdcvSeen && !ctx.State.ColourRulesDone) ctx.State.MdcvChunk = &chunk;
  ctx.State.MdcvSeen = true;
  if (!ctx.CheckLength(24, chunk)) result.Lower(SevError);
  std::string data;
  if (!ReadFixed(ctx, chunk, data, 24)) return StopValue;
  if (!data.empty()) {
    constexpr std::string_view kLabels[4] = {"  Red", "Green", " Blue", "White point"};
    const char sep = ctx.Regional.DecimalSeparator;
    for (std::size_t i = 0; i < 4; ++i) {
      // Each point takes four bytes, x then y: blue (i = 2) lies at offsets 8 and 10, and the
      // white point ends at byte 15, just before the luminances.
      const uint16_t x = Be16At(data, i * 4), y = Be16At(data, i * 4 + 2);
      // One unit is 0.00002, so a stored 15635 shows as 0.31270, and five decimals are enough to
      // show every value exactly.
      ctx.AddMessage(result, SevInfo,
                     Join(kLabels[i], ": x = ", Fixed(x * 0.00002, 5, sep), ", y = ", Fixed(y * 0.00002, 5, sep)), chunk);
      // 50000 units are 1.0: no chromaticity lies beyond.
      if (x > 50000 || y > 50000)
        ctx.AddMessage(result, SevWarning, Join(kLabels[i], " chromaticity above 1.0, probably an error."), chunk);
    }
    const uint32_t maxLum = Be32At(data, 16), minLum = Be32At(data, 20);
    ctx.AddMessage(result, SevInfo, Join("maximum luminance: ", Luminance(ctx, maxLum)), chunk);
    ctx.AddMessage(result, SevInfo, Join("minimum luminance: ", Luminance(ctx, minLum)), chunk);
    // Compared unsigned, so a field with its top bit set, from 0x80000000 up, is caught rather
    // than read as negative.
    if (maxLum > kPngUint32Max || minLum > kPngUint32Max)
      ctx.AddMessage(result, SevError, "Luminance exceeds the PNG limit of 2^31-1.", chunk);
    // Equal values are warned about too, which includes a chunk with both luminances zero.
    if (minLum >= maxLum)
      ctx.AddMessage(result, SevWarning, "Minimum luminance is not below maximum luminance.", chunk);
  }
  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidatecLLI(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  CheckDraftName(ctx, chunk, result, "cLLI");
  if (!ctx.CheckLength(8, chunk)) result.Lower(SevError);
  std::string data;
  if (!ReadFixed(ctx, chunk, data, 8)) return StopValue;
  if (!data.empty()) {
    const uint32_t maxCll = Be32At(data, 0), maxFall = Be32At(data, 4);
    // Zero stands for "not known" here, so it is not shown as a luminance of 0.0000 cd/m^2.
    auto shown = [&](uint32_t v) { return v == 0 ? std::string("0 (unknown)") : Luminance(ctx, v); };
    ctx.AddMessage(result, SevInfo, Join("maximum content light level (MaxCLL): ", shown(maxCll)), chunk);
    ctx.AddMessage(result, SevInfo, Join("maximum frame-average light level (MaxFALL): ", shown(maxFall)), chunk);
    if (maxCll > kPngUint32Max || maxFall > kPngUint32Max)
      ctx.AddMessage(result, SevError, "Light level exceeds the PNG limit of 2^31-1.", chunk);
    // An unknown maximum (0) gives nothing to compare with, so a MaxFALL of 400 beside it passes.
    // Equal values pass as well, as a frame of uniform brightness has its average at its maximum.
    // Both fields share one unit, so the stored numbers are compared directly.
    if (maxCll != 0 && maxFall > maxCll)
      ctx.AddMessage(result, SevWarning, "MaxFALL exceeds MaxCLL: an average cannot exceed the maximum.", chunk);
  }
  ctx.CheckCrc(chunk);
  return result;
}

}  // namespace quillet
