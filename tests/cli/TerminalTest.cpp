// Colour decisions, coloured lines and the progress line.
#include <gtest/gtest.h>

#include "cli/Color.h"
#include "cli/Progress.h"

namespace quillet::cli::test {
namespace {

TEST(CliColor, WhenToColour) {
  struct Case {
    ColorMode Mode;
    bool Terminal;
    const char* NoColor;
    const char* Term;
    bool Colour;
  };
  // Auto needs a terminal, a NoColor that is null or empty, and a Term other than dumb; a null
  // Term still gives colour. Always and Never decide alone, whatever the other three say.
  const Case cases[] = {
      {ColorMode::Auto, true, nullptr, "xterm", true},   {ColorMode::Auto, false, nullptr, "xterm", false},
      {ColorMode::Auto, true, "1", "xterm", false},      {ColorMode::Auto, true, "", "xterm", true},  // empty: unset
      {ColorMode::Auto, true, nullptr, "dumb", false},   {ColorMode::Auto, true, nullptr, nullptr, true},
      {ColorMode::Always, false, "1", "dumb", true},     {ColorMode::Never, true, nullptr, "xterm", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UseColor(c.Mode, c.Terminal, c.NoColor, c.Term), c.Colour)
        << static_cast<int>(c.Mode) << c.Terminal << (c.NoColor ? c.NoColor : "-") << (c.Term ? c.Term : "-");
}

TEST(CliColor, LinesAreColouredWholeEvenWhenTheyComeInPieces) {
  LineColorizer text(false);
  // Nothing comes out until the line is complete, since its label may still be cut: Err and or:
  // join here.
  EXPECT_EQ(text.Apply("Err"), "");
  // A label counts only at the start of a line, so the Error: after File: stays plain.
  EXPECT_EQ(text.Apply("or: CRC fails.\nWarning: x\nFile: Error: in a name\n"),
            "\x1B[1;31mError:\x1B[0m CRC fails.\n\x1B[1;33mWarning:\x1B[0m x\nFile: Error: in a name\n");
  EXPECT_EQ(text.Apply("*** Chunk #2:\n"), "\x1B[1m*** Chunk #2:\x1B[0m\n");
  EXPECT_EQ(text.Apply("Warning: no line end"), "");
  // Finish hands out the held line without adding a line end, and leaves nothing for a second
  // call.
  EXPECT_EQ(text.Finish(), "\x1B[1;33mWarning:\x1B[0m no line end");
  EXPECT_EQ(text.Finish(), "");

  LineColorizer summary(true);
  EXPECT_EQ(summary.Apply("a.png: chunks=7 errors=0 warnings=0\n"), "a.png: chunks=7 errors=0 warnings=0\n");
  // The errors=1 in the file name stays plain; only the real fields are coloured, and zero counts
  // are not.
  EXPECT_EQ(summary.Apply("b errors=1.png: chunks=7 errors=10 warnings=2 fatal=\"Premature EOF, or read error!\"\n"),
            "b errors=1.png: chunks=7 \x1B[1;31merrors=10\x1B[0m \x1B[1;33mwarnings=2\x1B[0m "
            "\x1B[1;31mfatal=\"Premature EOF, or read error!\"\x1B[0m\n");
}

TEST(CliProgress, Line) {
  EXPECT_EQ(ProgressLine(0, 5000, 0.0), "quillet-cli: 0/5000 files");
  // 120 files in 3 s make 40 files/s; the 4880 left take 122 s, or 2:02.
  EXPECT_EQ(ProgressLine(120, 5000, 3.0), "quillet-cli: 120/5000 files, 40 files/s, 2:02 left");
  EXPECT_EQ(ProgressLine(1, 10000, 1.0), "quillet-cli: 1/10000 files, 1 files/s, 2:46:39 left");
}

}  // namespace
}  // namespace quillet::cli::test
