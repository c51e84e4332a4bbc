// Colour decisions, coloured lines and the progress line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cli/Color.h"
#include "cli/Progress.h"
#include "tests/cli/CliHarness.h"

namespace quillet::cli::test {
namespace {

// Checks when output is coloured, that colour goes by the kind of a line and not by the file name
// it quotes, and how the progress line reads. UseColor and ProgressLine are called directly, with
// plain values. The file-name test goes the whole way: Sample's bytes are written under an awkward
// name, RunCli checks that file, and Count tallies the escape sequences in the captured output.
TEST(CliColor, WhenToColour) {
  struct Case {
    ColorMode Mode;
    bool Terminal;
    const char* NoColor;
    const char* Term;
    bool Colour;
  };
  // Always and Never each get a row in which terminal, NoColor and Term all point the other way;
  // only Auto weighs them.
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

Bytes Sample(const std::string& name) {
  // Binary mode keeps the bytes as stored. A file that cannot be opened gives empty Bytes, not an
  // error.
  std::ifstream in(std::string(QUILLET_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Matches do not overlap: "aa" is found twice in "aaaa". The part must not be empty, or the search
// would never advance.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Colour goes by what is written, never by what a written line looks like: a file name that
// looks like a summary's fatal text, counts, a log prefix or a heading takes no colour.
TEST(CliColor, HostileFileNamesTakeNoColour) {
  const char* const names[] = {
      "y fatal=\"z.png",      "a errors=5 warnings=3.png", "Error: x.png", "Warning: x.png",
      "*** Chunk #1:.png",    "n\n*** Chunk #1:.png",      "e\x1B[1;31m.png", " errors=1 fatal=\".png",
  };
  const std::string red = "\x1B[1;31m", yellow = "\x1B[1;33m", bold = "\x1B[1m";
  for (const char* name : names) {
    const quillet::test::TempFile good(Sample("good.png"), name);
    const CliResult quiet = RunCli({"-q", "--color=always", good.Path()});
    EXPECT_EQ(quiet.Out.find('\x1B'), std::string::npos) << name << ": " << quiet.Out;
    const CliResult text = RunCli({"--color=always", good.Path()});
    // The part before the first blank line, or the whole output if there is none.
    const std::string labels = text.Out.substr(0, text.Out.find("\n\n"));
    EXPECT_EQ(labels.find('\x1B'), std::string::npos) << name << ": " << labels;
    EXPECT_EQ(Count(text.Out, red) + Count(text.Out, yellow), 0u) << name;
    // A name that itself holds "*** Chunk #" adds one match without a heading, so its own matches
    // are subtracted.
    EXPECT_EQ(Count(text.Out, bold), Count(text.Out, "*** Chunk #") - Count(std::string(name), "*** Chunk #")) << name;

    // A damaged file under the same name: exactly its counts and its error lines are coloured.
    const quillet::test::TempFile bad(Sample("crc-error.png"), name);
    const CliResult badQuiet = RunCli({"-q", "--color=always", bad.Path()});
    EXPECT_EQ(Count(badQuiet.Out, red), 1u) << name << ": " << badQuiet.Out;
    EXPECT_NE(badQuiet.Out.find(red + "errors=1\x1B[0m warnings=0\n"), std::string::npos) << name << ": " << badQuiet.Out;
    const CliResult badText = RunCli({"--color=always", bad.Path()});
    // An error line left uncoloured matches "\nError: " and raises the right side; red on anything
    // else raises the left.
    EXPECT_EQ(Count(badText.Out, red), Count(badText.Out, "\nError: ") + Count(badText.Out, red + "Error:")) << name;
    EXPECT_EQ(Count(badText.Out, red + "Error:\x1B[0m "), 1u) << name << ": " << badText.Out;
  }
}

// With nothing done there is no rate and no estimate. 120 files in 3 s are 40 a second, so the
// other 4880 take 122 s, shown as 2:02; 9999 s are shown with hours.
TEST(CliProgress, Line) {
  EXPECT_EQ(ProgressLine(0, 5000, 0.0), "quillet-cli: 0/5000 files");
  EXPECT_EQ(ProgressLine(120, 5000, 3.0), "quillet-cli: 120/5000 files, 40 files/s, 2:02 left");
  EXPECT_EQ(ProgressLine(1, 10000, 1.0), "quillet-cli: 1/10000 files, 1 files/s, 2:46:39 left");
}

}  // namespace
}  // namespace quillet::cli::test
