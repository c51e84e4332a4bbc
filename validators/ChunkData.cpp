/*
 * Fetches chunk data through ReadData, in bulk or byte by byte up to a zero, and words the results
 * for messages. A false return means a failed read, not data that ran out.
 */
#include "validators/ChunkData.h"

#include <algorithm>

#include "engine/CheckContext.h"
#include "engine/Format.h"

namespace quillet {

bool ReadChunkData(CheckContext& ctx, tChunk& chunk, std::string& out, std::size_t cap) {
  out.clear();
  // A negative Remaining counts as zero; cast directly, -1 would become a huge unsigned length.
  const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(std::max(chunk.Remaining, 0)), cap);
  out.reserve(wanted);
  while (out.size() < wanted) {
    const auto count = static_cast<uint16_t>(std::min<std::size_t>(wanted - out.size(), ReadBufferSize));
    if (!ctx.ReadData(ctx.ReadBuffer.data(), count, chunk)) return false;
    out.append(reinterpret_cast<const char*>(ctx.ReadBuffer.data()), count);
  }
  return true;
}

bool ReadZeroTerminated(CheckContext& ctx, tChunk& chunk, NameField& field, std::size_t limit) {
  field = {};
  while (chunk.Remaining > 0 && field.Bytes.size() < limit) {
    uint8_t b = 0;
    if (!ctx.ReadData(&b, 1, chunk)) return false;
    if (b == 0) {
      field.Terminated = true;
      return true;
    }
    field.Bytes += static_cast<char>(b);
  }
  // Running out of data or reaching the limit still returns true, with Terminated false; Remaining
  // then tells ReportUnterminated which of the two it was.
  return true;
}

void ReportUnterminated(CheckContext& ctx, tChunk& chunk, Verdict& result, std::string_view what,
                        const NameField& field) {
  if (chunk.Remaining > 0)
    ctx.AddMessage(result, SevError, Join(what, " not terminated within its first ", field.Bytes.size(), " bytes."),
                   chunk);
  else
    ctx.AddMessage(result, SevError, Join(what, " not terminated by a zero byte."), chunk);
}

std::string ShownLatin1(std::string_view text, std::size_t max) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < max; ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    // Besides the codes below 0x20, DEL and the C1 controls (0x7F to 0x9F) are masked; 0xA0 and
    // above pass.
    out += (b < 0x20 || (b >= 0x7F && b <= 0x9F)) ? '*' : text[i];
  }
  if (text.size() > max) out += "...";
  return out;
}

}  // namespace quillet
