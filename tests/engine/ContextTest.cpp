// The record operations every validator relies on.
#include <gtest/gtest.h>

#include "engine/Chunk.h"
#include "engine/Crc32.h"
#include "engine/LogView.h"
#include "validators/KnownChunks.h"
#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

// Exercises the operations that act on one record, then the log lines built from a chain of
// records. Each test makes its own context or record, so none depends on another. ReadData moves
// the file position, the bytes remaining and the running CRC together, AddMessage appends to the
// record and counts in the context's State, and BuildLogLines later filters those messages by a
// mask.
TEST(Context, ReadDataPastTheEndReadsWhatIsLeft) {
  TempFile tmp({1, 2, 3, 4, 5, 6});
  CheckContext ctx;
  ASSERT_TRUE(ctx.CheckedFile.Open(tmp.Path()));
  tChunk chunk;
  chunk.Remaining = 2;
  chunk.Crc = CrcPreset;
  uint8_t buf[4] = {};
  // Four bytes are asked for but the chunk has two left: those two are read and enter the CRC, and
  // the false result comes without a message.
  EXPECT_FALSE(ctx.ReadData(buf, 4, chunk));
  EXPECT_EQ(chunk.Remaining, 0);
  EXPECT_EQ(ctx.CheckedFile.Position(), 2);
  EXPECT_EQ(chunk.Crc, CrcUpdateBytewise(CrcPreset, buf, 2));
  EXPECT_TRUE(chunk.Messages.empty());
  EXPECT_FALSE(ctx.ReadData(buf, 1, chunk));  // nothing read
  EXPECT_EQ(ctx.CheckedFile.Position(), 2);

  chunk.Remaining = 10;  // more than the file holds: a short read is reported
  // Four bytes are left in the file for the eight wanted. Here the file ends, not the chunk, so an
  // error is added and Remaining stays at 10.
  EXPECT_FALSE(ctx.ReadData(buf, 8, chunk));
  ASSERT_EQ(Texts(chunk), std::vector<std::string>{"E:Premature end of file, or read error."});
  EXPECT_EQ(chunk.Remaining, 10);
  EXPECT_EQ(ctx.State.ErrorCount, 1);
}

TEST(Context, AddMessageCountsAndLowersOnlyTheCallersWorst) {
  CheckContext ctx;
  tChunk chunk;
  Verdict worst;
  ctx.AddMessage(worst, SevNotice, "n", chunk);
  ctx.AddMessage(worst, SevInfo, "i", chunk);
  // A lower severity value is the worse one, so the later info leaves the notice standing.
  EXPECT_EQ(worst.Worst, SevNotice);
  EXPECT_EQ(ctx.State.ErrorCount + ctx.State.WarningCount, 0);
  worst = Verdict::Of(SevError);
  ctx.AddMessage(worst, SevError, "e", chunk);
  ctx.AddMessage(worst, SevWarning, "w", chunk);
  EXPECT_EQ(worst.Worst, SevError);
  EXPECT_EQ(ctx.State.ErrorCount, 1);
  EXPECT_EQ(ctx.State.WarningCount, 1);
  EXPECT_EQ(chunk.Status, 0);  // the record's Status is the walker's business

  // These are messages 4 and 5, after the four above: 255 characters are kept whole, 300 are cut
  // to 255.
  ctx.AddMessage(SevInfo, std::string(255, 'x'), chunk);
  ctx.AddMessage(SevInfo, std::string(300, 'y'), chunk);
  EXPECT_EQ(chunk.Messages[4].Text.size(), 255u);
  EXPECT_EQ(chunk.Messages[5].Text, std::string(255, 'y'));
}

TEST(Context, CheckLengthReportsTheExpectedLength) {
  CheckContext ctx;
  tChunk chunk;
  chunk.Length = 12;
  EXPECT_TRUE(ctx.CheckLength(12, chunk));
  EXPECT_FALSE(ctx.CheckLength(13, chunk));
  EXPECT_EQ(Texts(chunk), std::vector<std::string>{"E:Illegal chunk length (should be 13 bytes)."});
}

// Chunk types are named by their table entries, resolved when compiling (a misspelt name does
// not compile, so no run can ask about an unknown type).
TEST(Context, ChunkSeenReadsTheFlagOfTheNamedEntry) {
  CheckContext ctx;
  // Ties the literal 2 in the next line to IDAT; a reordered table stops the build here.
  static_assert(Known("IDAT").Index == 2);
  ctx.State.Seen[2] = true;
  EXPECT_TRUE(ctx.ChunkSeen(Known("IDAT")));
  EXPECT_FALSE(ctx.ChunkSeen(Known("IEND")));
}

TEST(Chunk, PropertyBitsSwapsAndLowerWorst) {
  tChunk chunk;
  // Each property is the case of one letter, lower case meaning the bit is set: of b, K, g and D
  // only the first and third are, so the chunk is ancillary, public, reserved and unsafe to copy.
  chunk.ChunkType = {'b', 'K', 'g', 'D'};
  EXPECT_FALSE(IsCritical(chunk));
  EXPECT_FALSE(IsPrivate(chunk));
  EXPECT_TRUE(IsReservedSet(chunk));
  EXPECT_FALSE(IsSafeToCopy(chunk));
  EXPECT_EQ(TypeText(chunk), "bKgD");

  uint32_t l = 0x11223344;
  SwapLong(l);
  EXPECT_EQ(l, 0x44332211u);
  int32_t s = static_cast<int32_t>(0xFFFFFF80u);
  SwapLong(s);
  EXPECT_EQ(s, static_cast<int32_t>(0x80FFFFFFu));
  uint16_t w = 0xABCD;
  SwapWord(w);
  EXPECT_EQ(w, 0xCDAB);

  // Status keeps the severity above bit 0, and LowerWorst must leave that bit alone. The final 1
  // is severity 0 with the bit still set.
  chunk.Status = (SevNotice << 1) | 1;
  LowerWorst(SevInfo, chunk);
  LowerWorst(SevNotice, chunk);
  EXPECT_EQ(chunk.Status, (SevNotice << 1) | 1);
  LowerWorst(SevError, chunk);
  EXPECT_EQ(chunk.Status, 1);
}

// Errors in chunks 2 and 5 only: each group is introduced by its chunk line, separated once.
TEST(LogView, FilteredViewsIntroduceGroupsAndSeparateThemOnce) {
  CheckContext ctx;
  std::vector<std::unique_ptr<tChunk>> records;
  for (int n = 1; n <= 5; ++n) {
    // The vector owns the records while the chain from FirstChunk links them, so it must outlive
    // every view built below.
    records.push_back(ctx.CreateRecord());
    tChunk& c = *records.back();
    ctx.AddMessage(SevInfo, "*** Chunk #" + std::to_string(n) + ":", c);
    ctx.AddMessage(SevNotice, "note " + std::to_string(n), c);
    if (n == 2 || n == 5) ctx.AddMessage(SevError, "bad " + std::to_string(n), c);
  }
  const tChunk* first = ctx.State.FirstChunk;
  EXPECT_EQ(BuildLogLines(first, MaskErrorsOnly),
            (std::vector<std::string>{"*** Chunk #2:", "Error: bad 2", LogSeparator, "*** Chunk #5:", "Error: bad 5"}));
  EXPECT_TRUE(BuildLogLines(first, MaskWarningsOnly).empty());
  // This mask shows the given record alone; the chain behind it is not followed.
  EXPECT_EQ(BuildLogLines(records[1].get(), MaskChunkDetails),
            (std::vector<std::string>{"*** Chunk #2:", "note 2", "Error: bad 2"}));
  auto complete = BuildLogLines(first, MaskCompleteLog);
  // Two lines for each of five records, two errors and four separators between the groups: 16
  // lines.
  EXPECT_EQ(complete.size(), 5u * 2 + 2 + 4);
  EXPECT_EQ(complete[2], LogSeparator);
  EXPECT_EQ(complete.back(), "Error: bad 5");
}

}  // namespace
}  // namespace quillet::test
