// sPLT: a suggested palette. Its name (keyword rules, distinct among the sPLT chunks of the
// file), its sample depth, whole entries and frequencies that never increase. PNG Third Edition
// mode only.
#include <algorithm>
#include <string>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "engine/Wrap.h"
#include "validators/ChunkData.h"
#include "validators/Keyword.h"
#include "validators/Validators.h"

namespace quillet {

// Reads the chunk strictly front to back: name, depth byte, then the entries in blocks through the
// shared ReadBuffer. Each part locates the next, so an unterminated name, a missing depth or an
// illegal one ends the decoding early, still with CheckCrc; a failed read returns StopValue
// without it. Names collect in the check state's PaletteNames, which is how a later sPLT chunk
// finds its duplicate.
Verdict ValidatesPLT(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  CheckState& st = ctx.State;

  NameField field;
  if (!ReadZeroTerminated(ctx, chunk, field)) return StopValue;
  const std::string& name = field.Bytes;
  ctx.AddMessage(result, SevInfo, Join("palette name: \"", ShownLatin1(name), "\""), chunk);
  for (const KeywordFinding& f : KeywordFaults(name))
    ctx.AddMessage(result, SevError, KeywordFaultText(f, "Palette name"), chunk);
  if (!field.Terminated) {
    ReportUnterminated(ctx, chunk, result, "Palette name", field);
    ctx.CheckCrc(chunk);
    return result;
  }
  // Compares the exact bytes. Names with keyword faults are entered too, so a second empty name
  // also counts as a duplicate.
  if (std::find(st.PaletteNames.begin(), st.PaletteNames.end(), name) != st.PaletteNames.end())
    ctx.AddMessage(result, SevError, Join("Palette name \"", ShownLatin1(name), "\" is used by an earlier sPLT chunk."),
                   chunk);
  else
    st.PaletteNames.push_back(name);

  if (chunk.Remaining <= 0) {
    ctx.AddMessage(result, SevError, "Missing sample depth byte.", chunk);
    ctx.CheckCrc(chunk);
    return result;
  }
  uint8_t depth = 0;
  if (!ctx.ReadData(&depth, 1, chunk)) return StopValue;
  ctx.AddMessage(result, SevInfo, Join("sample depth: ", depth), chunk);
  if (depth != 8 && depth != 16) {
    ctx.AddMessage(result, SevError, "Sample depth must be 8 or 16.", chunk);
    ctx.CheckCrc(chunk);
    return result;
  }

  // Entries: red, green, blue, alpha (1 or 2 bytes each), then a 2-byte frequency.
  const int32_t entrySize = depth == 8 ? 6 : 10;
  // Rounds down: 20 bytes at depth 8 give 3 entries with 2 bytes over. The remainder is an error,
  // yet the 3 whole entries are still checked.
  const int32_t entries = chunk.Remaining / entrySize;
  ctx.AddMessage(result, SevInfo, Join("entries: ", entries), chunk);
  if (chunk.Remaining % entrySize != 0)
    ctx.AddMessage(result, SevError,
                   Join("Palette data (", chunk.Remaining, " bytes) is not a whole number of ", entrySize, "-byte entries."),
                   chunk);
  // Blocks of whole entries, so that no entry straddles two reads.
  const int32_t perBlock = ReadBufferSize / entrySize;
  // Above any 16-bit frequency, so the first entry never fails and the message below never names
  // entry -1.
  uint32_t previous = 0xFFFFFFFFu;
  int32_t index = 0;
  bool orderReported = false;
  while (index < entries) {
    const int32_t take = std::min(perBlock, entries - index);
    if (!ctx.ReadData(ctx.ReadBuffer.data(), static_cast<uint16_t>(take * entrySize), chunk)) return StopValue;
    for (int32_t i = 0; i < take; ++i, ++index) {
      const uint8_t* e = ctx.ReadBuffer.data() + i * entrySize;
      // The frequency is the last two bytes of the entry: offset 4 at depth 8, offset 8 at depth
      // 16.
      const uint32_t frequency = BigEndian16(e + entrySize - 2);
      // Equal neighbours pass. For 5, 3, 4 the message names entry 2 with 4 and entry 1 with 3;
      // later increases stay silent, so a badly ordered palette gives one error.
      if (frequency > previous && !orderReported) {
        ctx.AddMessage(result, SevError,
                       Join("Frequencies must not increase (entry ", index, " has ", frequency, ", entry ", index - 1,
                            " has ", previous, ")."),
                       chunk);
        orderReported = true;
      }
      previous = frequency;
    }
  }
  ctx.CheckCrc(chunk);
  return result;
}

}  // namespace quillet
