#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "engine/Crc32.h"
#include "engine/LogView.h"
#include "report/Labels.h"
#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

// A walk that reaches the end of the file without a checked IEND chunk adds one error to the
// last chunk, after its own messages (the CRC line); the run still completes.
TEST(CheckRun, MissingIendIsOneErrorOnTheLastChunk) {
  const struct {
    const char* Shows;
    Bytes File;
    int Rows;
    int ErrorCount;
  } cases[] = {
      {"IHDR alone", PngBuilder().Signature().Ihdr(1, 1, 8, 0).Get(), 1, 1},
      {"cut after IDAT: no image data analysis either", PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("IDAT", {0}).Get(),
       2, 1},
      {"an unknown critical chunk last", PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("ABCD").Get(), 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shows);
    auto out = CheckBytes(c.File);
    EXPECT_TRUE(out.Result.Completed);
    ASSERT_EQ(out.ChunkRows(), c.Rows);
    const tChunk& last = out.Chunk(c.Rows);
    const std::vector<std::string> texts = Texts(last);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.back(), "E:Missing IEND chunk.");
    EXPECT_EQ(texts[texts.size() - 2].rfind("I:CRC ok (", 0), 0u);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "E:Missing IEND chunk."), 1);
    EXPECT_EQ(last.WorstSeverity(), SevError);  // the grid's severity column shows it
    EXPECT_TRUE(last.CrcMatched());
    for (int n = 1; n < c.Rows; ++n) EXPECT_EQ(Texts(out.Chunk(n)).back().rfind("I:CRC ok (", 0), 0u);
    EXPECT_EQ(out.Ctx->State.ErrorCount, c.ErrorCount);
    EXPECT_EQ(out.View->ErrorsLabel, std::to_string(c.ErrorCount));
    EXPECT_EQ(out.View->ErrorsImage, Icon::Error);
    EXPECT_TRUE(out.View->FatalMessages.empty());
  }
}

// The bare signature: one row stands for the chunk that is not there, with the cells of a chunk
// whose header could not be read.
TEST(CheckRun, SignatureOnlyFileHasOneRowForTheMissingIend) {
  auto out = CheckBytes(PngBuilder().Signature().Get());
  EXPECT_TRUE(out.Result.Completed);
  ASSERT_EQ(out.ChunkRows(), 1);
  EXPECT_EQ(out.View->Cell(0, 1), " 1");
  EXPECT_EQ(out.View->Cell(1, 1), " ????");
  EXPECT_EQ(out.View->Cell(2, 1), " ?");
  EXPECT_EQ(out.View->Cell(5, 1), "");
  EXPECT_EQ(Texts(out.Chunk(1)), (std::vector<std::string>{"I:*** Chunk #1:", "E:Missing IEND chunk."}));
  EXPECT_EQ(out.Chunk(1).Status, 0);  // error, CRC not verified
  EXPECT_EQ(out.Ctx->State.ChunkCount, 0);
  EXPECT_EQ(out.View->ErrorsLabel, "1");
  EXPECT_EQ(out.View->WarningsLabel, "0");
  EXPECT_EQ(out.View->ErrorsImage, Icon::Error);
  EXPECT_EQ(out.View->WarningsImage, Icon::Ok);
  EXPECT_TRUE(out.View->FatalMessages.empty());
  // Every log view shows it.
  for (uint16_t mask : {MaskCompleteLog, MaskErrorsOnly, MaskErrorsWarnings, MaskChunkDetails})
    EXPECT_EQ(BuildLogLines(&out.Chunk(1), mask), (std::vector<std::string>{"*** Chunk #1:", "Error: Missing IEND chunk."}))
        << mask;
}

// A walk that stops early is reported by its fatal text alone: the chunk it stopped in may have
// been IEND itself.
TEST(CheckRun, NoMissingIendAfterAFatalStop) {
  auto out = CheckBytes(PngBuilder().Signature().Ihdr(1, 1, 8, 0).Iend().Truncate(2).Get());
  EXPECT_EQ(out.Result.FatalText, "Premature EOF, or read error!");
  ASSERT_EQ(out.ChunkRows(), 2);
  for (int n = 1; n <= 2; ++n)
    for (const std::string& text : Texts(out.Chunk(n))) EXPECT_NE(text, "E:Missing IEND chunk.");
}

struct FatalCase {
  const char* Name;
  Bytes File;
  std::string Fatal;
  std::string Size;
};

class FatalCases : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalCases, ShowTheTextAndCountOneMoreError) {
  const FatalCase& c = GetParam();
  auto out = CheckBytes(c.File);
  EXPECT_FALSE(out.Result.Completed);
  EXPECT_EQ(out.View->FatalMessages, std::vector<std::string>{c.Fatal});
  EXPECT_EQ(out.Result.FatalText, c.Fatal);
  EXPECT_EQ(out.View->SizeLabel, c.Size);
  EXPECT_EQ(out.View->ErrorsLabel, "1");
  EXPECT_EQ(out.View->ErrorsImage, Icon::Error);
  EXPECT_EQ(out.View->WarningsLabel, "");
  EXPECT_EQ(out.View->WarningsImage, Icon::Cleared);
  EXPECT_EQ(out.View->RowCount(), 2u);  // header and one empty row
  for (int col = 0; col < GridColumns; ++col) EXPECT_EQ(out.View->Cell(col, 1), "");
}

INSTANTIATE_TEST_SUITE_P(
    CheckRun, FatalCases,
    ::testing::Values(FatalCase{"ThreeBytes", {0x89, 'P', 'N'}, "Premature EOF, or read error!", "3"},
                      FatalCase{"OtherFormat", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
                                "Not a PNG file (file signature mismatch)!", "10"}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(CheckRun, WalkerStopKeepsRowsUpToTheFailingChunk) {
  auto out = CheckBytes(PngBuilder().Signature().Chunk("abcd").RawChunk(0x80000000u, Str("efgh"), Bytes(8, 0), 0).Get());
  EXPECT_EQ(out.Result.FatalText, "Premature EOF, or read error!");
  ASSERT_EQ(out.ChunkRows(), 2);
  EXPECT_EQ(out.View->Cell(0, 2), " 2");
  EXPECT_EQ(out.View->Cell(1, 2), " efgh");
  EXPECT_EQ(out.View->Cell(2, 2), " ?");  // every negative length
  EXPECT_EQ(out.View->Cell(5, 2), "");
  // errors: the illegal length plus the run's own
  EXPECT_EQ(out.View->ErrorsLabel, std::to_string(out.Ctx->State.ErrorCount + 1));
  EXPECT_EQ(out.View->WarningsLabel, "");
}

TEST(CheckRun, TwelveChunksGiveThirteenRows) {
  PngBuilder b;
  b.Signature();
  for (int i = 0; i < 12; ++i) b.Chunk("abcd", Bytes(static_cast<std::size_t>(i), 1));
  auto out = CheckBytes(b.Get());
  ASSERT_EQ(out.View->RowCount(), 13u);
  EXPECT_EQ(out.View->Cell(0, 12), " 12");
  EXPECT_EQ(out.View->Cell(2, 12), " 11");
  EXPECT_EQ(out.View->Cell(5, 12), "Unknown ancillary chunk");
  EXPECT_EQ(out.View->WarningsLabel, "12");
  EXPECT_EQ(out.View->WarningsImage, Icon::Warning);
  EXPECT_EQ(out.View->ErrorsLabel, "1");  // no IEND
  EXPECT_EQ(out.View->ErrorsImage, Icon::Error);
  // the chunk list links the records in file order
  int n = 0;
  for (const tChunk* c = out.Ctx->State.FirstChunk; c != nullptr; c = c->Next) EXPECT_EQ(c->Number, ++n);
  EXPECT_EQ(n, 12);
}

TEST(CheckRun, UnopenableFileKeepsThePreviousResults) {
  CheckContext ctx;
  RecordWindow view;
  GridReset(ctx, view);
  TempFile good(PngBuilder().Signature().Chunk("ABCD").Get());
  CheckFile(ctx, view, good.Path());  // two errors: unknown critical chunk, no IEND
  ASSERT_EQ(view.ErrorsLabel, "2");
  const std::string size = view.SizeLabel;

  auto result = CheckFile(ctx, view, good.Path() + ".missing");
  EXPECT_EQ(result.FatalText, "Can't access file!");
  EXPECT_EQ(view.FileLabel, good.Path() + ".missing");
  EXPECT_EQ(view.SizeLabel, size);
  ASSERT_EQ(view.RowCount(), 2u);
  EXPECT_NE(view.Record(1), nullptr);
  EXPECT_EQ(view.ErrorsLabel, "3");  // the previous total plus one

  // a directory cannot be checked either
  EXPECT_EQ(CheckFile(ctx, view, ::testing::TempDir()).FatalText, "Can't access file!");
}

TEST(CheckRun, EveryRunStartsFromAClearedState) {
  CheckContext ctx;
  RecordWindow view;
  GridReset(ctx, view);
  TempFile first(PngBuilder().Signature().Ihdr(1000, 1000, 8, 6, 1).Chunk("PLTE", Bytes(30, 0)).Iend().Get());
  CheckFile(ctx, view, first.Path());
  TempFile second(PngBuilder().Signature().Iend().Get());
  auto result = CheckFile(ctx, view, second.Path());
  EXPECT_TRUE(result.Completed);
  ASSERT_EQ(view.RowCount(), 2u);
  auto texts = Texts(*view.Record(1));
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "E:This chunk type must not appear more than once."), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "E:File contains data after IEND chunk."), 0);
  EXPECT_EQ(ctx.State.ImageDataSize, 0);
  EXPECT_EQ(ctx.State.ImageHeader.Width, 0);
  EXPECT_EQ(ctx.State.PaletteEntries, 0);
  EXPECT_EQ(ctx.State.ChunkCount, 1);
}

// Bytes in memory are checked as the same bytes in a file are, truncated ones too; only the
// date, which a memory source does not have, is left empty.
TEST(CheckRun, BytesInMemoryCheckLikeTheFile) {
  const Bytes files[] = {
      PngBuilder().Signature().Ihdr(4, 4, 8, 2).Chunk("IDAT", Bytes(20, 0x11)).Iend().Get(),
      PngBuilder().Signature().Ihdr(4, 4, 8, 2).ChunkBadCrc("tEXt", Str("a\0b")).Iend().Truncate(5).Get(),
      PngBuilder().Signature().Truncate(3).Get(),
      Bytes{},
  };
  for (const Bytes& file : files) {
    auto fromFile = CheckBytes(file);
    CheckContext ctx;
    RecordWindow view;
    GridReset(ctx, view);
    ctx.CheckedFile.OpenMemory(file.data(), file.size());
    CheckResult result = CheckOpenFile(ctx, view, "memory");
    EXPECT_EQ(result.Completed, fromFile.Result.Completed);
    EXPECT_EQ(result.FatalText, fromFile.Result.FatalText);
    EXPECT_EQ(view.SizeLabel, fromFile.View->SizeLabel);
    EXPECT_EQ(view.ErrorsLabel, fromFile.View->ErrorsLabel);
    EXPECT_EQ(view.DateLabel, "");
    ASSERT_EQ(view.RowCount(), fromFile.View->RowCount());
    for (std::size_t r = 1; r < view.RowCount(); ++r) {
      ASSERT_EQ(view.Record(r) == nullptr, fromFile.View->Record(r) == nullptr);
      if (view.Record(r) == nullptr) continue;  // the empty row of a file without chunks
      EXPECT_EQ(Texts(*view.Record(r)), Texts(*fromFile.View->Record(r))) << "row " << r;
    }
  }
}

TEST(CheckRun, DateLabelLeavesOutMidnight) {
  RegionalSettings regional;
  EXPECT_EQ(FormatFileDate(regional, {2026, 12, 22, 0, 0, 0}), "2026-12-22");
  EXPECT_EQ(FormatFileDate(regional, {2026, 12, 22, 0, 0, 1}), "2026-12-22 00:00:01");
  regional.ShortDate = [](const LocalDateTime& t) { return std::to_string(t.Day) + "." + std::to_string(t.Month) + "."; };
  regional.LongTime = [](const LocalDateTime& t) { return std::to_string(t.Hour) + "h"; };
  EXPECT_EQ(FormatFileDate(regional, {2026, 3, 4, 5, 6, 7}), "4.3. 5h");
}

// Files are checked on several threads at once, each with its own context, with the same result
// as one after another.
TEST(CheckRun, ContextsOnTwoThreadsDoNotInterfere) {
  PngBuilder a, b;
  a.Signature();
  b.Signature();
  for (int i = 0; i < 300; ++i) {
    a.Chunk("abcd", Bytes(static_cast<std::size_t>(i), 3));
    b.ChunkBadCrc("ABcD", Bytes(static_cast<std::size_t>(i % 7), 5));
  }
  auto summary = [](const CheckOutcome& o) {
    std::vector<std::string> all;
    for (std::size_t r = 1; r < o.View->RowCount(); ++r)
      for (const auto& t : Texts(*o.View->Record(r))) all.push_back(t);
    return all;
  };
  const auto expectA = summary(CheckBytes(a.Get()));
  const auto expectB = summary(CheckBytes(b.Get()));
  std::vector<std::string> gotA, gotB;
  for (int round = 0; round < 5; ++round) {
    std::thread ta([&] { gotA = summary(CheckBytes(a.Get())); });
    std::thread tb([&] { gotB = summary(CheckBytes(b.Get())); });
    ta.join();
    tb.join();
    EXPECT_EQ(gotA, expectA);
    EXPECT_EQ(gotB, expectB);
  }
}

// Positions beyond 2 GiB: a sparse file with two chunks of 1.1 GiB of zeros and a small one.
TEST(CheckRun, FileLargerThanTwoGibibytes) {
  const uint32_t big = 1100u * 1024u * 1024u;
  std::vector<uint8_t> zeros(1 << 20, 0);
  uint32_t reg = CrcUpdate(CrcPreset, reinterpret_cast<const uint8_t*>("abcd"), 4);
  for (uint32_t done = 0; done < big; done += static_cast<uint32_t>(zeros.size())) reg = CrcUpdate(reg, zeros.data(), zeros.size());
  const uint32_t bigCrc = CrcFinal(reg);

  TempFile tmp({});
  {
    std::fstream f(tmp.Path(), std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    auto put = [&f](const Bytes& bytes) { f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())); };
    put(PngBuilder().Signature().Get());
    for (int i = 0; i < 2; ++i) {
      put(Cat({Be32(big), Str("abcd")}));
      f.seekp(big, std::ios::cur);  // a hole reads as zeros
      put(Be32(bigCrc));
    }
    put(PngBuilder().Chunk("tail", Str("end.")).Get());
  }
  CheckContext ctx;
  RecordWindow view;
  GridReset(ctx, view);
  auto result = CheckFile(ctx, view, tmp.Path());
  EXPECT_TRUE(result.Completed) << result.FatalText;
  ASSERT_EQ(view.RowCount(), 4u);
  EXPECT_EQ(view.SizeLabel, std::to_string(8 + 2 * (12 + int64_t{big}) + 16));
  for (int r = 1; r <= 3; ++r) EXPECT_TRUE(view.Record(static_cast<std::size_t>(r))->CrcMatched()) << r;
  EXPECT_GT(view.Record(3)->DataPos, int64_t{1} << 31);
}

}  // namespace
}  // namespace quillet::test

namespace quillet::test {
namespace {

// The memory limit is one chunk's: a file of many chunks is checked to its end however small the
// limit, and only a chunk whose own messages pass it loses the rest of them.
TEST(CheckRun, TheMemoryLimitCutsOnlyTheChunkThatPassesIt) {
  PngBuilder b;
  b.Signature();
  for (int i = 0; i < 2000; ++i) b.Chunk("abcd");
  b.Chunk("tEXt", Str(std::string("Comment") + '\0' + std::string(300, 'x')));
  b.Iend();
  TempFile tmp(b.Get());
  CheckContext unlimited;
  RecordView whole;
  GridReset(unlimited, whole);
  ASSERT_TRUE(CheckFile(unlimited, whole, tmp.Path()).Completed);

  CheckContext ctx;
  ctx.MessageMemoryLimit = 300;  // an unknown chunk's messages fit, the text's lines do not all
  RecordView view;
  GridReset(ctx, view);
  CheckResult result = CheckFile(ctx, view, tmp.Path());
  EXPECT_TRUE(result.Completed) << result.FatalText;
  ASSERT_EQ(view.RowCount(), 2003u);
  for (std::size_t row : {1u, 2000u, 2002u}) {
    EXPECT_FALSE(view.Record(row)->OutputCut()) << row;
    EXPECT_EQ(Texts(*view.Record(row)), Texts(*whole.Record(row))) << row;
  }
  const tChunk& text = *view.Record(2001);
  EXPECT_TRUE(text.OutputCut());
  std::vector<std::string> texts = Texts(text);
  const std::vector<std::string> all = Texts(*whole.Record(2001));
  ASSERT_LT(texts.size(), all.size());
  // Its messages up to the text's own cut are those of the whole check.
  const auto echoCut = std::find(texts.begin(), texts.end(), std::string("N:") + ChunkTextCutText);
  ASSERT_NE(echoCut, texts.end());
  const auto kept = echoCut - texts.begin();
  EXPECT_EQ(std::vector<std::string>(texts.begin(), echoCut), std::vector<std::string>(all.begin(), all.begin() + kept));
  // The limit guards memory and is no fault of the file: a notice, no error counted.
  EXPECT_EQ(texts.back(), std::string("N:") + ChunkOutputCutText);
  EXPECT_EQ(text.WorstSeverity(), SevWarning);  // its line of 300 characters, not the cut
  EXPECT_TRUE(text.CrcMatched());  // the check of the chunk went on to its end
  EXPECT_EQ(ctx.State.ErrorCount, unlimited.State.ErrorCount);
}

}  // namespace
}  // namespace quillet::test
