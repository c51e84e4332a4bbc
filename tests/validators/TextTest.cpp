#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;  // texts with zero bytes: "K\0x"s

std::string Quote(const std::string& s) { return "I:\"" + s + "\""; }

struct TextCase {
  const char* Shows;
  std::string Data;  // the whole chunk data
  Lines Expected;    // the validator's messages
  uint16_t Worst;
};

TEST(Text, TextChunks) {
  const std::string kw85(85, 'k');
  const std::string line100(100, 'x');
  const TextCase cases[] = {
      {"keyword and a short text", "Title\0abc"s,
       {"I:keyword: 5 characters", Quote("Title"), "I:contents:", Quote("abc"), "I:3 bytes of text",
        "I:longest line: 3 characters"},
       SevInfo},
      {"no zero byte: all of it is keyword", "abc",
       {"E:Keyword not terminated by a zero byte.", "I:keyword: 3 characters", Quote("abc"), "I:no text (empty)"},
       SevError},
      {"only the zero byte", "\0"s,
       {"I:keyword: 0 characters", "E:Keyword must contain at least one character.", "I:no text (empty)"}, SevError},
      {"keyword of 79 characters is fine", std::string(79, 'k') + "\0"s,
       {"I:keyword: 79 characters", Quote(std::string(79, 'k')), "I:no text (empty)"}, SevInfo},
      {"keyword of 80 characters", std::string(80, 'k') + "\0"s,
       {"I:keyword: 80 characters", Quote(std::string(79, 'k')), "E:Keyword must be less than 80 characters long.",
        "I:no text (empty)"},
       SevError},
      {"keyword of 85 characters: count in full, 79 shown", kw85 + "\0a"s,
       {"I:keyword: 85 characters", Quote(std::string(79, 'k')), "E:Keyword must be less than 80 characters long.",
        "I:contents:", Quote("a"), "I:1 bytes of text", "I:longest line: 1 characters"},
       SevError},
      {"keyword longer than the scan block; the text behind it stays text", std::string(256, 'k') + "\0ab"s,
       {"I:keyword: 256 characters", Quote(std::string(79, 'k')), "E:Keyword must be less than 80 characters long.",
        "I:contents:", Quote("ab"), "I:2 bytes of text", "I:longest line: 2 characters"},
       SevError},
      {"control characters in the keyword, line feed included; 160 is printable",
       "a\tb\nc\x7F\x9F\xA0\0"s,
       {"I:keyword: 8 characters", Quote("a*b*c**\xA0"), "W:Keyword contains control characters.",
        "I:no text (empty)"},
       SevWarning},
      {"CR LF line ends: CR shown and counted", "K\0ab\r\ncd\r\n"s,
       {"I:keyword: 1 characters", Quote("K"), "I:contents:", Quote("ab*"), Quote("cd*"),
        "W:Text contains control character(s).", "I:8 bytes of text", "I:longest line: 3 characters"},
       SevWarning},
      {"100-character line: 79 and 21 shown, 100 counted", "K\0"s + line100,
       {"I:keyword: 1 characters", Quote("K"), "I:contents:", Quote(std::string(79, 'x')), Quote(std::string(21, 'x')),
        "I:100 bytes of text", "I:longest line: 100 characters", "W:Lines should be less than 80 characters long."},
       SevWarning},
      {"79-character line then a line feed: one display line", "K\0"s + std::string(79, 'x') + "\n",
       {"I:keyword: 1 characters", Quote("K"), "I:contents:", Quote(std::string(79, 'x')), "I:80 bytes of text",
        "I:longest line: 79 characters"},
       SevInfo},
      {"80-character line", "K\0"s + std::string(80, 'x'),
       {"I:keyword: 1 characters", Quote("K"), "I:contents:", Quote(std::string(79, 'x')), Quote("x"),
        "I:80 bytes of text", "I:longest line: 80 characters", "W:Lines should be less than 80 characters long."},
       SevWarning},
      {"empty line between two lines", "K\0a\n\nb"s,
       {"I:keyword: 1 characters", Quote("K"), "I:contents:", Quote("a"), Quote(""), Quote("b"), "I:4 bytes of text",
        "I:longest line: 1 characters"},
       SevInfo},
      {"trailing line feed adds no empty line", "K\0ab\n"s,
       {"I:keyword: 1 characters", Quote("K"), "I:contents:", Quote("ab"), "I:3 bytes of text",
        "I:longest line: 2 characters"},
       SevInfo},
      {"text of one line feed", "K\0\n"s,
       {"I:keyword: 1 characters", Quote("K"), "I:contents:", Quote(""), "I:1 bytes of text",
        "I:longest line: 0 characters"},
       SevInfo},
      {"zero bytes and control characters in the text", "K\0a\0b\x1B"s,
       {"I:keyword: 1 characters", Quote("K"), "I:contents:", Quote("a*b*"),
        "E:Text contains one or more zero byte(s).", "W:Text contains control character(s).", "I:4 bytes of text",
        "I:longest line: 4 characters"},
       SevError},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.Shows);
    auto out = CheckBytes(PngBuilder().Signature().Chunk("tEXt", Str(c.Data)).Iend().Get());
    EXPECT_TRUE(out.Result.Completed);
    EXPECT_EQ(BodyTexts(out.Chunk(1)), c.Expected);
    EXPECT_EQ(out.Chunk(1).WorstSeverity(), c.Worst);
    EXPECT_TRUE(out.Chunk(1).CrcMatched());
  }
}

// A text longer than one read block is echoed whole and in order.
TEST(Text, LongTextAcrossReadBlocks) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\n";
  while (text.size() < 70000) text += "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456\n";
  auto out = CheckBytes(PngBuilder().Signature().Chunk("tEXt", Str("K\0"s + text)).Iend().Get());
  const Lines body = BodyTexts(out.Chunk(1));
  std::size_t lines = 0;
  for (char ch : text) lines += ch == '\n';
  // keyword (2), "contents:", one line per line feed, bytes, longest line.
  ASSERT_EQ(body.size(), 3 + lines + 2);
  EXPECT_EQ(body[3], Quote("line 0"));
  EXPECT_EQ(body[3 + 2999], Quote("line 2999"));
  EXPECT_EQ(body[body.size() - 2], "I:" + std::to_string(text.size()) + " bytes of text");
  EXPECT_EQ(body.back(), "I:longest line: 71 characters");
}

}  // namespace
}  // namespace quillet::test
