/*
 * Runs one table row of a validator test: builds a small PNG around the chunk, checks it and
 * compares the record found with the row.
 */
#include "tests/support/ChunkCase.h"

#include <gtest/gtest.h>

namespace quillet::test {

// Searches from the end, so a chunk of the same type in `Before` is not taken for the checked one.
const tChunk* LastOfType(const CheckOutcome& out, std::string_view type) {
  for (int n = out.ChunkRows(); n >= 1; --n) {
    const auto& record = out.View->Record(static_cast<std::size_t>(n));
    if (record && TypeText(*record) == type) return record;
  }
  return nullptr;
}

void CheckChunkCase(const ChunkCase& c) {
  SCOPED_TRACE(c.Shows);
  auto out = CheckBytes(
      PngBuilder().Signature().Ihdr(1, 1, c.BitDepth, c.ColorType).Raw(c.Before).Chunk(c.Type, c.Data).Iend().Get(),
      {true, c.Separator});
  EXPECT_TRUE(out.Result.Completed);
  const tChunk* checked = LastOfType(out, c.Type);
  // Must stop here on failure, because the lines below dereference the pointer.
  ASSERT_NE(checked, nullptr) << "no " << c.Type << " chunk";
  EXPECT_EQ(BodyTexts(*checked), c.Expected);
  EXPECT_EQ(checked->WorstSeverity(), c.Worst);
  EXPECT_TRUE(checked->CrcMatched());
}

Bytes ChunkBytes(std::string_view type, const Bytes& data) { return PngBuilder().Chunk(type, data).Get(); }

Bytes Plte(int entries) { return ChunkBytes("PLTE", Bytes(static_cast<std::size_t>(entries) * 3, 0)); }

Bytes Idat() { return ChunkBytes("IDAT", {0x78, 0x9C}); }

}  // namespace quillet::test
