/*
 * Checks one chunk per call from the current file position: it reads and reports length and type,
 * then runs the validator found for the type, or only the CRC check when the type is unknown. A
 * result of false means the walk cannot go on, because of the end of the file, a failed read, an
 * impossible length, a declined prompt or a validator's stop. The context's state carries the seen
 * types and the image data flag from call to call, so chunks have to come in file order on one
 * context.
 */
#include <cctype>
#include <cstring>

#include "engine/CheckContext.h"
#include "engine/CheckRun.h"
#include "engine/Crc32.h"
#include "engine/Format.h"
#include "engine/KnownChunks.h"
#include "zlibcheck/ImageData.h"

namespace quillet {

namespace {

bool IsAsciiLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
bool IsAsciiDigit(uint8_t b) { return b >= '0' && b <= '9'; }
uint8_t AsciiUpper(uint8_t b) { return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - 0x20) : b; }

// Letters and digits as they are, any other byte as "[XXh]".
void AppendTypeDisplay(Join& out, const tChunk& chunk) {
  // The type is shown before its letters are checked, so any byte can turn up here: 49 44 00 54
  // comes out as ID[00h]T.
  for (uint8_t b : chunk.ChunkType) {
    if (IsAsciiLetter(b) || IsAsciiDigit(b)) {
      out.Append(static_cast<char>(b));
    } else {
      out.Append('[');
      out.Append(HexField{b, 2});
      out.Append("h]");
    }
  }
}

constexpr const char* kLineBreak = "\r\n";

}  // namespace

bool WalkChunk(CheckContext& ctx, tChunk& chunk) {
  CheckState& st = ctx.State;
  uint16_t worst = SevInfo;
  const int64_t position = ctx.CheckedFile.Position();
  // Taken before the header is read, so the length check below still has to allow for the header:
  // with 20 bytes left, a length of 8 passes and 9 is refused.
  const int64_t bytesLeft = ctx.FileSize - position;

  ctx.AddMessage(worst, SevInfo, Join("*** Chunk #", chunk.Number, ":"), chunk);
  if (position < 0) {
    ctx.AddMessage(worst, SevError, "Serious I/O error.", chunk);
    return false;
  }
  if (bytesLeft <= 0) {
    ctx.AddMessage(worst, SevInfo, "End of file.", chunk);
    return false;
  }
  // Tested after the end of file, so a file that stops right behind IEND gets no error.
  if (ctx.ChunkSeen("IEND")) {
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

  // The PNG CRC covers the type and the data but not the length field, so it starts from the four
  // type bytes.
  chunk.Crc = CrcUpdate(CrcPreset, chunk.ChunkType.data(), 4);
  chunk.DataPos = ctx.CheckedFile.Position();

  {
    Join type("chunk type \"");
    AppendTypeDisplay(type, chunk);
    type.Append("\", length: ");
    type.Append(chunk.Length);
    type.Append(" bytes");
    ctx.AddMessage(worst, SevInfo, type, chunk);
  }
  ctx.AddMessage(worst, SevInfo,
                 Join("properties: ", IsCritical(chunk) ? "critical, " : "ancillary, ",
                      IsPrivate(chunk) ? "private, " : "public, ", IsSafeToCopy(chunk) ? "safe" : "unsafe",
                      " to copy"),
                 chunk);
  if (IsReservedSet(chunk)) ctx.AddMessage(worst, SevWarning, "Reserved bit is 1.", chunk);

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
  // Set again after the header reads, so that the validator or CRC check starts with the full data
  // length.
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
  // Cleared for each chunk, so it is true after validation only if this chunk's validator set it.
  st.CurrentIsIdat = false;

  if (entry < 0) {
    if (IsCritical(chunk)) {
      st.ContentsText = "Unknown critical chunk";
      ctx.AddMessage(worst, SevError, Join(st.ContentsText, "."), chunk);
      if (!ctx.AskContinue(st.ContentsText + "!" + kLineBreak + "Note that a standard PNG decoder" + kLineBreak +
                           "would give up now."))
        return false;
      if (IsSafeToCopy(chunk)) ctx.AddMessage(worst, SevError, "Critical chunk is safe-to-copy.", chunk);
    } else {
      st.ContentsText = "Unknown ancillary chunk";
      ctx.AddMessage(worst, SevNotice, Join(st.ContentsText, "."), chunk);
    }
    const int candidates = ctx.Png3 ? ClassicChunkCount + Png3ChunkCount : ClassicChunkCount;
    for (int index = 0; index < candidates; ++index) {
      const KnownChunk& known = KnownChunkEntry(index);
      bool same = true;
      // Compares without regard to case, so iDAT is reported as a possible misspelling of IDAT.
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
    const KnownChunk& known = KnownChunkEntry(entry);
    st.ContentsText = known.Description;
    ctx.AddMessage(worst, SevInfo, Join("contents: ", st.ContentsText), chunk);
    if (st.Seen[static_cast<std::size_t>(entry)] && !known.Repeatable)
      ctx.AddMessage(worst, SevError, "This chunk type must not appear more than once.", chunk);
    const uint16_t result = known.Validate(ctx, chunk);
    // The first known chunk after a run of IDAT chunks triggers the analysis, even if its own
    // validator asks to stop. Unknown chunks leave PreviousWasIdat as it is.
    if (!st.CurrentIsIdat && st.PreviousWasIdat) AnalyseImageData(ctx);
    st.PreviousWasIdat = st.CurrentIsIdat;
    if (result == StopValue) return false;
    // Marked only after validation, so the duplicate test above and the validator itself see
    // earlier chunks alone.
    st.Seen[static_cast<std::size_t>(entry)] = true;
    if (result < worst) worst = result;
  }

  // Keeps bit 0 and stores the worst severity, where a lower number is graver, in bits 1 and 2:
  // status 1 with worst 1 gives 3.
  chunk.Status = static_cast<uint16_t>((chunk.Status & 1u) | ((worst & 3u) << 1));
  return true;
}

}  // namespace quillet
