// Byte safety of everything the command line writes.
#include <gtest/gtest.h>

#include "report/Text.h"

namespace quillet {
namespace {

struct TextCase {
  std::string In, Out;
};

TEST(CliText, Latin1BecomesUtf8) {
  EXPECT_EQ(Latin1ToUtf8("abc"), "abc");
  EXPECT_EQ(Latin1ToUtf8("\xE9\xFF\xA0"), "\xC3\xA9\xC3\xBF\xC2\xA0");
  EXPECT_EQ(Latin1ToUtf8(std::string("\x00\x1B", 2)), std::string("\x00\x1B", 2));  // JSON escapes these
}

TEST(CliText, DisplayTextEscapesEveryControlAndKeepsLatin1Letters) {
  const TextCase cases[] = {
      {"plain text", "plain text"},
      {std::string("a\x00z", 3), "a\\x00z"},
      {"\x1B[31mred", "\\x1B[31mred"},
      {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
      {"\x7F", "\\x7F"},
      {"\x80\x9B\x9F", "\\x80\\x9B\\x9F"},   // C1 controls
      {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},  // first printable Latin-1 byte on
  };
  for (const TextCase& c : cases) EXPECT_EQ(DisplayText(c.In), c.Out) << c.In;
}

TEST(CliText, PromptTextKeepsItsLineBreaks) {
  EXPECT_EQ(DisplayPromptText("Unknown critical chunk!\r\nNote that\nx\ry\x1B"),
            "Unknown critical chunk!\nNote that\nx\\x0Dy\\x1B");
}

TEST(CliText, DisplayNamePassesUtf8AndEscapesControlsAndBrokenBytes) {
  const TextCase cases[] = {
      {"/tmp/b\xC3\xA9"
       "b\xC3\xA9.png",
       "/tmp/b\xC3\xA9"
       "b\xC3\xA9.png"},
      {"a\nb", "a\\x0Ab"},
      {"\xC2\x9B" "2J", "\\xC2\\x9B2J"},  // U+009B, a C1 control in UTF-8
      {"x\x9By", "x\\x9By"},                // a lone byte that is no UTF-8
      {"\xE9t\xE9", "\\xE9t\\xE9"},         // Latin-1 name bytes
      {"\xC0\xAF", "\\xC0\\xAF"},           // overlong form
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // surrogate
      {"end\xE2\x82", "end\\xE2\\x82"},     // cut sequence
  };
  for (const TextCase& c : cases) EXPECT_EQ(DisplayName(c.In), c.Out) << c.In;
}

TEST(CliText, JsonKeepsNoRawDelOrC1) {
  EXPECT_EQ(EscapeJsonControls("{\"t\":\"a\x7F\xC2\x85\xC2\x9F\xC2\xA0\xC3\xA9\"}"),
            "{\"t\":\"a\\u007f\\u0085\\u009f\xC2\xA0\xC3\xA9\"}");
}

}  // namespace
}  // namespace quillet
