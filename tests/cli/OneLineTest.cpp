// --oneline: one line per file with the verdict, the image's facts and the first error.
#include <gtest/gtest.h>

#include "tests/cli/CliHarness.h"
#include "tests/support/PngBuilder.h"

namespace quillet::cli::test {
namespace {

using quillet::test::Be32;
using quillet::test::Bytes;
using quillet::test::Cat;
using quillet::test::PngBuilder;
using quillet::test::TempFile;

// One batch covers four outcomes: a good file, a file that is read to its end but has an error,
// one that stops part of the way, and one that cannot be opened.
TEST(CliOneLine, VerdictFactsAndTheFirstError) {
  const std::string samples = QUILLET_SOURCE_DIR "/samples/";
  const CliResult run = RunCli({"--oneline", "--color=never", samples + "good.png", samples + "crc-error.png", samples + "truncated.png",
                                samples + "no-such.png"});
  // For the truncated file the line joins the chunk's own message with the text of the fatal stop.
  // The file that cannot be opened has no chunk to name and no image facts, so its line goes from
  // the path straight to the reason.
  EXPECT_EQ(run.Out,
            "OK: " + samples + "good.png (16x16, 24-bit RGB, non-interlaced, 15.2%)\n"
            "ERROR: " + samples + "crc-error.png (16x16, 24-bit RGB, non-interlaced, 15.2%): tEXt chunk #4 at offset 70: "
            "CRC fails (computed: D21F6190, stored: D21F6090).\n"
            "ERROR: " + samples + "truncated.png (16x16, 24-bit RGB, non-interlaced, 20.4%): IDAT chunk #6 at offset 121: "
            "Chunk length exceeds file size. Premature EOF, or read error!\n"
            "ERROR: " + samples + "no-such.png: Can't access file! (No such file or directory)\n");
  // The stops are in the lines, not on stderr; the totals line still follows a batch.
  EXPECT_EQ(run.Err, "quillet-cli: 4 files, 2 with errors, 0 with warnings, 2 ended early\n");
  // The groups in the totals overlap: the truncated file counts both as a file with errors and as
  // ended early. An early end gives 2, which wins over the 1 for errors.
  EXPECT_EQ(run.Status, 2);
}

TEST(CliOneLine, WarningsCountsAndFilesWithoutHeader) {
  // An interlaced 8-bit grey image whose image data is missing: the file is larger than its
  // pixels, so the compression is negative.
  const Bytes noData = PngBuilder().Signature().Ihdr(4, 4, 8, 0, 1).Iend().Get();
  TempFile a(noData, "a.png");
  const Bytes noHeader = PngBuilder().Signature().Chunk("gAMA", Be32(45455)).Iend().Get();
  TempFile b(noHeader, "b.png");
  TempFile c(quillet::test::Str("not a PNG file at all"), "c.png");
  // Without --no-totals a batch of three files would add a totals line to stderr, and the check
  // for an empty Err below would fail.
  const CliResult run = RunCli({"--oneline", "--no-totals", a.Path(), b.Path(), c.Path()});
  std::vector<std::string> lines;
  // A piece counts as a line only when a newline ends it, so three lines also prove that the last
  // one is terminated.
  for (std::size_t at = 0, end; (end = run.Out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(run.Out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 3u) << run.Out;
  // The file has 8 signature bytes, 25 for IHDR and 12 for IEND, 45 in all, against 4 x 4 = 16
  // bytes of pixels: 1 - 45/16 = -181.25%, shown as -181.3%. IEND starts at 8 + 25 = 33.
  EXPECT_EQ(lines[0], "ERROR: " + a.Path() + " (4x4, 8-bit greyscale, interlaced, -181.3%): IEND chunk #2 at offset 33: "
                      "Missing IDAT chunk(s); no image data.") << run.Out;
  // Searching backwards from position 0 can match only at the start, so this compares a prefix and
  // leaves the wording of the error open.
  EXPECT_EQ(lines[1].rfind("ERROR: " + b.Path() + " (no image header): ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "ERROR: " + c.Path() + ": Not a PNG file (file signature mismatch)!");
  EXPECT_EQ(run.Err, "");
  // One warning, no error: the verdict is OK and the warning is counted.
  const CliResult anim = RunCli({"--oneline", QUILLET_SOURCE_DIR "/samples/anim.png"});
  EXPECT_EQ(anim.Out, "OK: " QUILLET_SOURCE_DIR "/samples/anim.png (128x64, 32-bit RGB+alpha, non-interlaced, 98.0%, 1 warning)\n");
  EXPECT_EQ(anim.Status, 0);
  // --oneline is refused beside another output format. 64 is the usual status for wrong usage
  // (EX_USAGE).
  EXPECT_EQ(RunCli({"--oneline", "--json", "x.png"}).Status, 64);
  EXPECT_EQ(RunCli({"--oneline", "-q", "x.png"}).Status, 64);
}

}  // namespace
}  // namespace quillet::cli::test

namespace quillet::cli::test {
namespace {

TEST(CliShow, APalettesEntriesAndTheTextChunksAlone) {
  using quillet::test::Str;
  const Bytes text = Cat({Str("Title"), {0}, Str("line one\nline two")});
  // Six PLTE bytes make two entries of three, the most that a bit depth of 1 can address.
  const Bytes file = PngBuilder().Signature().Ihdr(1, 1, 1, 3).Chunk("PLTE", {255, 0, 0, 0, 128, 255}).Chunk("tEXt", text)
                         .Chunk("IDAT", {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01}).Iend().Get();
  TempFile png(file, "p.png");
  const CliResult palette = RunCli({"--show=palette", "--no-totals", png.Path(), QUILLET_SOURCE_DIR "/samples/good.png"});
  // A file without a palette still gets a line, so the reader of a batch can tell it from one that
  // was skipped.
  EXPECT_EQ(palette.Out, png.Path() + ": PLTE chunk #2, 2 entries\n"
                         "    0: (255,  0,  0) = #FF0000\n"
                         "    1: (  0,128,255) = #0080FF\n" QUILLET_SOURCE_DIR "/samples/good.png: no PLTE chunk\n");
  // The option's value may also be an argument of its own. The line feed inside the text starts a
  // new quoted line instead of being printed within the quotes.
  const CliResult texts = RunCli({"--show", "text", png.Path()});
  EXPECT_EQ(texts.Out, png.Path() + ":\ntEXt chunk #3 \"Title\":\n  \"line one\"\n  \"line two\"\n");
  // From standard input too.
  const CliResult piped = RunCli({"--show=palette", "-"}, std::string(file.begin(), file.end()));
  // The name for standard input is the "-" of the command line.
  EXPECT_EQ(piped.Out.substr(0, piped.Out.find('\n')), "-: PLTE chunk #2, 2 entries");
  EXPECT_EQ(RunCli({"--show=colors", png.Path()}).Status, 64);
  EXPECT_EQ(RunCli({"--show=text", "--json", png.Path()}).Status, 64);
}

}  // namespace
}  // namespace quillet::cli::test
