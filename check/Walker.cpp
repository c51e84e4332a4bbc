#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/CheckContext.h"
#include "check/CheckRun.h"
#include "engine/Crc32.h"
#include "engine/Format.h"
#include "validators/KnownChunks.h"

namespace quillet {

namespace {

bool IsAsciiLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
uint8_t AsciiUpper(uint8_t b) { return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - 0x20) : b; }

constexpr const char* kLineBreak = "\r\n";

// For each known entry, the fixed text of its contents line ("contents: " and its description),
// or -1 when it has none and the line is copied.
constexpr auto kContentsLines = [] {
  std::array<int, KnownChunkTable.size()> lines{};
  constexpr std::string_view kPrefix = "contents: ";
  for (std::size_t i = 0; i < KnownChunkTable.size(); ++i) {
    lines[i] = -1;
    for (std::size_t t = 0; t < std::size(FixedTexts); ++t)
      if (FixedTexts[t].starts_with(kPrefix) && FixedTexts[t].substr(kPrefix.size()) == KnownChunkTable[i].Description)
        lines[i] = static_cast<int>(t);
  }
  return lines;
}();

// "IDAT chunks" for a type that comes in runs, "PLTE chunk" for one that comes once.
std::string TypeNoun(const KnownChunk& entry) {
  return std::string(entry.Name) + (entry.Repeatable ? " chunks" : " chunk");
}

// "2, 3 and 6" for the bits 2, 3 and 6.
std::string ColorTypeList(uint8_t mask) {
  std::string text;
  int remaining = 0;
  for (int t = 0; t < 8; ++t) remaining += (mask >> t) & 1;
  for (int t = 0; t < 8; ++t) {
    if (((mask >> t) & 1) == 0) continue;
    text += static_cast<char>('0' + t);
    --remaining;
    if (remaining > 1) text += ", ";
    if (remaining == 1) text += " and ";
  }
  return text;
}

// The entry's colour-type and order rules, each broken one an error on the chunk.
void CheckPlacement(CheckContext& ctx, std::size_t entry, tChunk& chunk, Verdict& worst) {
  const KnownChunk& known = KnownChunkTable[entry];
  const CheckState& st = ctx.State;
  const uint8_t colorType = st.ImageHeader.ColorType;
  if (known.ColorTypes != 0 && (colorType >= 8 || ((known.ColorTypes >> colorType) & 1) == 0))
    ctx.AddMessage(worst, SevError,
                   Join(known.Name, " chunk is allowed for color types ", ColorTypeList(known.ColorTypes), " only."), chunk);
  for (std::size_t r = 0; r < MaxOrderRules; ++r) {
    const OrderRule& rule = known.Rules[r];
    const KnownType other = RuleTargets[entry][r];
    switch (rule.Kind) {
      case Order::None:
        return;
      case Order::Before:
        if (ctx.ChunkSeen(other))
          ctx.AddMessage(worst, SevError, Join(known.Name, " chunk must be before ", TypeNoun(KnownEntry(other)), "."), chunk);
        break;
      case Order::After:
      case Order::AfterForPalette:
        if ((rule.Kind == Order::After || colorType == 3) && !ctx.ChunkSeen(other))
          ctx.AddMessage(worst, SevError, Join(known.Name, " chunk must be after ", TypeNoun(KnownEntry(other)), "."), chunk);
        break;
      case Order::NotBetweenIdats:
        // Known only once the next IDAT chunk comes: see FlagChunksBetweenIdats.
        break;
    }
  }
}

// A second IDAT run has begun: the chunks since the last IDAT chunk of the first run that must
// not stand between IDAT chunks get their error now (the IDAT chunk itself gets the classic
// "must be consecutive" error from its validator).
void FlagChunksBetweenIdats(CheckContext& ctx, tChunk& current) {
  const CheckState& st = ctx.State;
  if (st.LastIdatChunk == nullptr) return;
  for (tChunk* c = st.LastIdatChunk->Next; c != nullptr && c != &current; c = c->Next) {
    const int entry = FindKnownChunk(c->ChunkType.data(), ctx.Png3);
    if (entry < 0) continue;
    const KnownChunk& known = KnownChunkTable[static_cast<std::size_t>(entry)];
    for (const OrderRule& rule : known.Rules)
      if (rule.Kind == Order::NotBetweenIdats) {
        ctx.AddMessage(SevError, Join(known.Name, " chunk must not be between IDAT chunks."), *c);
        LowerWorst(SevError, *c);
      }
  }
}

}  // namespace

bool RecordPinned(const CheckContext& ctx, const tChunk& record) {
  if (!ctx.Png3) return false;
  const CheckState& st = ctx.State;
  if (st.Apng.FrameControl != nullptr && record.Number >= st.Apng.FrameControl->Number) return true;
  // Records that a rule judged at the image data reports on.
  if (&record == st.SecondOfIccpSrgb || &record == st.MdcvChunk || &record == st.Apng.EarlyFrameControl ||
      &record == st.Idot.Chunk)
    return true;
  if (st.IdatCount == 0) return false;
  if (&record == st.LastIdatChunk) return true;  // the chunks between IDAT runs are found from it
  const int entry = FindKnownChunk(record.ChunkType.data(), true);
  if (entry < 0) return false;
  for (const OrderRule& rule : KnownChunkTable[static_cast<std::size_t>(entry)].Rules)
    if (rule.Kind == Order::NotBetweenIdats) return true;
  return false;
}

bool WalkChunk(CheckContext& ctx, tChunk& chunk) {
  CheckState& st = ctx.State;
  Verdict worst;
  const int64_t position = ctx.CheckedFile.Position();
  const int64_t bytesLeft = ctx.FileSize - position;
  // Where the data would start, eight bytes after the length field, until the header is read:
  // a record whose header could not be read still says where in the file it is.
  chunk.DataPos = position + 8;

  ctx.AddRecordLine(RecordLine::Heading, chunk);
  if (position < 0) {
    ctx.AddMessage(worst, SevError, "Serious I/O error.", chunk);
    return false;
  }
  if (bytesLeft <= 0) {
    ctx.AddMessage(worst, SevInfo, "End of file.", chunk);
    return false;
  }
  if (ctx.ChunkSeen(Known("IEND"))) {
    ctx.AddMessage(worst, SevError, "File contains data after IEND chunk.", chunk);
    if (!ctx.AskContinue("File contains data after IEND chunk!")) return false;
  }
  ++st.ChunkCount;

  uint8_t field[4];
  if (!ctx.ReadExact(field, 4, chunk)) return false;
  chunk.Remaining = static_cast<int32_t>(BigEndian32(field));
  chunk.Length = chunk.Remaining;
  if (!ctx.ReadExact(field, 4, chunk)) return false;
  std::memcpy(chunk.ChunkType.data(), field, 4);

  if (!st.CrcTypeKnown || st.CrcType != chunk.ChunkType) {
    st.CrcType = chunk.ChunkType;
    st.CrcAfterType = CrcUpdate(CrcPreset, chunk.ChunkType.data(), 4);
    st.CrcTypeKnown = true;
  }
  chunk.Crc = st.CrcAfterType;
  chunk.DataPos = ctx.CheckedFile.Position();

  ctx.AddRecordLine(RecordLine::TypeLine, chunk);
  ctx.AddRecordLine(RecordLine::Properties, chunk);
  if (IsReservedSet(chunk)) ctx.AddMessage(worst, SevWarning, Fixed("Reserved bit is 1."), chunk);

  // The length must leave room for the 8 header bytes and the 4 CRC bytes. The comparison is
  // signed, so a length with bit 31 set passes it and is caught below.
  if (int64_t{chunk.Length} > bytesLeft - 12) {
    ctx.AddMessage(worst, SevError, "Chunk length exceeds file size.", chunk);
    return false;
  }
  if (chunk.Length < 0) {
    ctx.AddMessage(worst, SevError, "Illegal chunk length (bit 31 is 1).", chunk);
    return false;
  }
  chunk.Remaining = chunk.Length;

  bool allLetters = true;
  for (uint8_t b : chunk.ChunkType) allLetters = allLetters && IsAsciiLetter(b);
  if (!allLetters) {
    ctx.AddMessage(worst, SevError, "Chunk name contains illegal characters.", chunk);
    if (!ctx.AskContinue(std::string("Chunk name contains illegal characters!") + kLineBreak +
                         "Note that a standard PNG decoder" + kLineBreak + "is recommended to give up now."))
      return false;
  }

  const int entry = FindKnownChunk(chunk.ChunkType.data(), ctx.Png3);
  st.CurrentIsIdat = false;

  if (entry < 0) {
    if (!ctx.Png3 && st.Png3OnlyTypes.size() < 8 && FindKnownChunk(chunk.ChunkType.data(), true) >= 0 &&
        std::find(st.Png3OnlyTypes.begin(), st.Png3OnlyTypes.end(), chunk.ChunkType) == st.Png3OnlyTypes.end())
      st.Png3OnlyTypes.push_back(chunk.ChunkType);
    if (IsCritical(chunk)) {
      st.ContentsText = "Unknown critical chunk";
      ctx.AddMessage(worst, SevError, Fixed("Unknown critical chunk."), chunk);
      if (!ctx.AskContinue(st.ContentsText + "!" + kLineBreak + "Note that a standard PNG decoder" + kLineBreak +
                           "would give up now."))
        return false;
      if (IsSafeToCopy(chunk)) ctx.AddMessage(worst, SevError, "Critical chunk is safe-to-copy.", chunk);
    } else {
      st.ContentsText = "Unknown ancillary chunk";
      ctx.AddMessage(worst, SevNotice, Fixed("Unknown ancillary chunk."), chunk);
    }
    for (const KnownChunk& known : KnownChunkTable) {
      if (known.Png3Only && !ctx.Png3) continue;
      bool same = true;
      for (std::size_t i = 0; i < 4; ++i)
        same = same && AsciiUpper(chunk.ChunkType[i]) == AsciiUpper(static_cast<uint8_t>(known.Name[i]));
      if (same) {
        ctx.AddMessage(worst, SevWarning,
                       "Name may conflict with public chunk \"" + std::string(known.Name) +
                           "\", possibly misspelled chunk name.",
                       chunk);
        break;
      }
    }
    if (!ctx.CheckCrc(chunk)) return false;
  } else {
    const auto index = static_cast<std::size_t>(entry);
    const KnownChunk& known = KnownChunkTable[index];
    st.ContentsText = known.Description;
    if (kContentsLines[index] >= 0)
      ctx.AddMessage(worst, SevInfo, FixedText{static_cast<uint8_t>(kContentsLines[index])}, chunk);
    else
      ctx.AddMessage(worst, SevInfo, Join("contents: ", st.ContentsText), chunk);
    if (st.Seen[index] && !known.Repeatable)
      ctx.AddMessage(worst, SevError, "This chunk type must not appear more than once.", chunk);
    if (known.ColorTypes != 0 || known.Rules[0].Kind != Order::None) CheckPlacement(ctx, index, chunk, worst);
    if (ctx.Png3 && index == Known("IDAT").Index && ctx.ChunkSeen(Known("IDAT")) && !st.PreviousWasIdat)
      FlagChunksBetweenIdats(ctx, chunk);
    const Verdict verdict = known.Validate(ctx, chunk);
    // A run ends when a known chunk of another type follows (unknown chunks do not end it); its
    // hook runs once that chunk has been checked, reports on the run's own records and leaves
    // the file position as it was.
    if (st.OpenRun >= 0 && st.OpenRun != entry) {
      const RunEnd hook = KnownChunkTable[static_cast<std::size_t>(st.OpenRun)].EndOfRun;
      st.OpenRun = -1;
      hook(ctx);
    }
    if (known.EndOfRun != nullptr) st.OpenRun = entry;
    st.PreviousWasIdat = st.CurrentIsIdat;
    if (verdict.Stop) return false;
    st.Seen[index] = true;
    worst.Lower(verdict);
  }

  chunk.Status = static_cast<uint16_t>((chunk.Status & 1u) | ((worst.Worst & 3u) << 1));
  return true;
}

}  // namespace quillet
