/*
 * Builds small PNG files around tEXt and zTXt chunks, runs the checker over them and compares the
 * messages left on those chunks. Expected texts are plain strings with a severity letter in front,
 * such as E: or W:, and most lists are compared whole, so wording, order and absence of extra
 * messages count. The tEXt cases come first and settle how text is echoed and counted; the zTXt
 * cases add the compression header, inflating and the Adler-32. The last two tests hold their own
 * context, because they look at state kept between runs and set a memory limit.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/PngBuilder.h"

namespace quillet::test {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;  // texts with zero bytes: "K\0x"s

// Gives the message for one echoed piece of text: abc becomes I:"abc". The keyword is echoed in
// the same form, so it serves for both.
std::string Quote(const std::string& s) { return "I:\"" + s + "\""; }

// One tEXt chunk and its complete report. The file around it is the same for the whole table, so a
// new case needs just another row.
struct TextCase {
  // Printed by SCOPED_TRACE when a check in this row fails, since the loop gives no other hint
  // which row it was.
  const char* Shows;
  // Keyword, zero byte and text together. Being a std::string, it can hold zero bytes, provided
  // the literal carries the s suffix; without it the data would end at the first zero.
  std::string Data;  // the whole chunk data
  Lines Expected;    // the validator's messages
  // The highest severity on the chunk, listed apart from the messages because the checker keeps it
  // as a value of its own.
  uint16_t Worst;
};

// Walks the edges of the keyword and line limits. The limit for both is 79 characters: the echo
// shows at most 79 per line, while the counts give the true length. A control or zero byte is
// echoed as an asterisk and counts as a character, so ab, CR, LF gives a longest line of 3. The
// line feed ends the line and counts in the bytes of text, but not in the line length.
TEST(Text, TextChunks) {
  // Six characters over the limit, so the echoed 79 and the reported 85 can't be confused.
  const std::string kw85(85, 'k');
  const std::string line100(100, 'x');
  // Message order is part of the expectation. In the keyword part the count comes first, then the
  // echo, then the complaint; in the text part the echo comes first and the totals follow it. With
  // no text, one line replaces heading, echo and totals.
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
  // The rows share no context: CheckBytes gets a fresh file for each, and the row's name goes into
  // failure output.
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.Shows);
    // The chunk stands straight after the signature, which is row 0, so it is row 1. The missing
    // IHDR doesn't disturb the result, as the test looks at this chunk alone.
    auto out = CheckBytes(PngBuilder().Signature().Chunk("tEXt", Str(c.Data)).Iend().Get());
    EXPECT_TRUE(out.Result.Completed);
    // BodyTexts leaves out the closing CRC message, which Texts still has; that is why no row
    // lists it and the CRC is asked for separately below.
    EXPECT_EQ(BodyTexts(out.Chunk(1)), c.Expected);
    EXPECT_EQ(out.Chunk(1).WorstSeverity(), c.Worst);
    EXPECT_TRUE(out.Chunk(1).CrcMatched());
  }
}

// A text longer than one read block is echoed whole and in order.
TEST(Text, LongTextAcrossReadBlocks) {
  // Grows to 70002 bytes: 3000 numbered lines take 28890 bytes, then 571 filler lines of 72 bytes
  // bring it past 70000.
  std::string text;
  // The numbers make the lines distinct, so a lost, doubled or swapped line would show up at a
  // fixed index.
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\n";
  while (text.size() < 70000) text += "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456\n";
  auto out = CheckBytes(PngBuilder().Signature().Chunk("tEXt", Str("K\0"s + text)).Iend().Get());
  const Lines body = BodyTexts(out.Chunk(1));
  std::size_t lines = 0;
  // Adds 1 for a line feed and 0 otherwise. The text ends in a line feed, so this count equals the
  // number of echoed lines, here 3571.
  for (char ch : text) lines += ch == '\n';
  // keyword (2), "contents:", one line per line feed, bytes, longest line.
  ASSERT_EQ(body.size(), 3 + lines + 2);
  // Indexes 0 to 2 hold the keyword count, the keyword and the heading, so the echo starts at 3.
  EXPECT_EQ(body[3], Quote("line 0"));
  EXPECT_EQ(body[3 + 2999], Quote("line 2999"));
  EXPECT_EQ(body[body.size() - 2], "I:" + std::to_string(text.size()) + " bytes of text");
  // The filler lines are the longest, at 71 characters. That is below 80, so no line is split and
  // no warning upsets the size checked above.
  EXPECT_EQ(body.back(), "I:longest line: 71 characters");
}

// A zlib stream (RFC 1950) of the text; the default level gives the header 789C.
Bytes Zlib(const std::string& text, int level = Z_DEFAULT_COMPRESSION) {
  // compressBound gives the largest size the stream can need. compress2 then overwrites size with
  // the length it really used, and the buffer is cut to that before it is returned.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  Bytes out(size);
  const int rc = compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                           static_cast<uLong>(text.size()), level);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and won't compile in a
  // function that returns Bytes.
  EXPECT_EQ(rc, Z_OK);
  out.resize(size);
  return out;
}

// Computes the expected checksum with zlib itself. The inner call with a null pointer yields the
// starting value 1, so an empty text gives 00000001.
uint32_t Adler(const std::string& text) {
  return static_cast<uint32_t>(
      adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// Eight upper-case digits with leading zeros, as the messages print them; the ninth byte of the
// buffer is for the terminating zero.
std::string Hex8(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

// Keyword "K", compression method 0, then the given bytes.
Bytes Ztxt(const Bytes& stream) { return Cat({Str("K"s), {0, 0}, stream}); }

const Lines kKeywordK = {"I:keyword: 1 characters", Quote("K")};
const Lines kMethod0 = {"I:compression method 0 (deflate/32K)"};
// Holds for streams made at zlib's default level. Other levels change the second header byte, so
// tests that vary the level can't use these lines.
const Lines kHeader789C = {"I:CMF/FLG: 789C (hex)", "I:CMF: Sliding window size: 32768 bytes",
                           "I:FLG: default compression (2, 3=max.)"};

// Appends the lists in the order given, so that a test spells out just the lines that differ from
// the usual start.
Lines Join(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The four conditions that leave a zTXt chunk undecompressed: the error and the CRC check, then
// the chunk is reported like any other (worst severity error, cells written) and the walk goes
// on, so that a CRC error in the image data behind it is still found.
TEST(Text, ZtxtThatCannotBeDecompressedIsReportedAndTheWalkGoesOn) {
  // The rows stop one step later each time: after the keyword, at the method, at the two header
  // bytes, and at the data. In the last one four bytes follow the header, which is just the size
  // of an Adler-32 and leaves nothing to inflate.
  const struct {
    const char* Shows;
    Bytes Data;
    Lines Expected;
  } cases[] = {
      {"ends after the keyword", Str("K\0"s), Join({kKeywordK, {"E:Missing compression type byte."}})},
      {"compression method 1", Str("K\0\x01\x78\x9C\0\0\0\0\0"s),
       Join({kKeywordK, {"E:Unknown compression method 1."}})},
      {"ends after the method byte", Str("K\0\0"s), Join({kKeywordK, kMethod0, {"E:Missing CMF/FLG bytes."}})},
      {"one header byte", Str("K\0\0\x78"s), Join({kKeywordK, kMethod0, {"E:Missing CMF/FLG bytes."}})},
      {"header and only four more bytes", Str("K\0\0\x78\x9C\x03\0\0\0"s),
       Join({kKeywordK, kMethod0, kHeader789C, {"E:Too few bytes left (invalid compressed data)."}})},
  };
  // Two bytes are the whole of a 1 x 1 grey image at 8 bits: the filter byte and one pixel. The
  // data itself is valid, so the damaged CRC is the one error the IDAT chunk adds.
  const Bytes imageData = Zlib(std::string(2, '\0'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shows);
    auto out = CheckBytes(
        PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("zTXt", c.Data).ChunkBadCrc("IDAT", imageData).Iend().Get());
    EXPECT_TRUE(out.Result.Completed);
    // An undecompressible text must stay a finding on its chunk and not turn into a fatal message.
    EXPECT_TRUE(out.View->FatalMessages.empty());
    // IHDR, zTXt, IDAT and IEND; the signature isn't counted. It is an ASSERT because the rows
    // read below must exist.
    ASSERT_EQ(out.ChunkRows(), 4);
    const tChunk& chunk = out.Chunk(2);
    EXPECT_EQ(BodyTexts(chunk), c.Expected);
    EXPECT_EQ(Texts(chunk).back().rfind("I:CRC ok (", 0), 0u);  // the CRC was still checked
    EXPECT_TRUE(chunk.CrcMatched());
    EXPECT_EQ(chunk.WorstSeverity(), SevError);
    // The arguments are column, then row. Filled cells show that the row was completed although
    // the text was given up; the leading space belongs to the cell's text.
    EXPECT_EQ(out.View->Cell(1, 2), " zTXt");
    EXPECT_EQ(out.View->Cell(2, 2), " " + std::to_string(c.Data.size()));
    EXPECT_EQ(out.View->Cell(5, 2), "Compressed textual data");
    const Lines idat = Texts(out.Chunk(3));
    EXPECT_EQ(std::count_if(idat.begin(), idat.end(), [](const std::string& t) { return t.rfind("E:CRC fails", 0) == 0; }),
              1);
    // One error from the zTXt and one from the IDAT CRC. A higher count would mean that one fault
    // was reported twice.
    EXPECT_EQ(out.Ctx->State.ErrorCount, 2);
  }
}

// Fixes the full order of a good zTXt report: header, echo, inflate verdict, totals, checksum. The
// seven bytes include the line feed, and the second line is echoed although nothing ends it.
TEST(Text, ZtxtShortTextWholeLog) {
  auto out = CheckBytes(PngBuilder().Signature().Chunk("zTXt", Ztxt(Zlib("abc\ndef"))).Iend().Get());
  EXPECT_TRUE(out.Result.Completed);
  EXPECT_EQ(BodyTexts(out.Chunk(1)),
            Join({kKeywordK, kMethod0, kHeader789C,
                  {"I:contents:", Quote("abc"), Quote("def"), "I:inflate successful", "I:7 bytes decompressed",
                   "I:longest line: 3 characters", "I:Adler32 check ok (" + Hex8(Adler("abc\ndef")) + ")."}}));
  EXPECT_EQ(out.Chunk(1).WorstSeverity(), SevInfo);
}

// A text of `length` bytes in lines of varying length below 80.
std::string SampleText(std::size_t length) {
  // Every 61st character is a line feed, so a full line has 60 letters and only the last may be
  // shorter. Lines stay below 80, which keeps warnings out of the reports.
  std::string text;
  for (std::size_t i = 0; text.size() < length; ++i)
    text += (i % 61 == 60) ? '\n' : static_cast<char>('a' + (i * 7 + i / 61) % 26);
  return text;
}

// Valid streams of many sizes and levels, including sizes around the 32 KiB window and the
// 65528-byte input buffer, decode completely and echo the text exactly.
TEST(Text, ZtxtValidStreamsOfManyLengths) {
  // 60, 61 and 62 end just before, on and just after the first line feed. 0 checks an empty text
  // in a valid stream.
  const std::size_t lengths[] = {0, 1, 2, 3, 60, 61, 62, 200, 1000, 4096, 32767, 32768, 32769, 65535, 65536, 100000, 250000};
  // Level 0 stores the bytes uncompressed, so the large texts also make streams longer than one
  // input buffer; the higher levels exercise the compressed block types.
  for (int level : {0, 1, 6, 9}) {
    for (std::size_t length : lengths) {
      SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(length) + " bytes");
      const std::string text = SampleText(length);
      auto out = CheckBytes(PngBuilder().Signature().Chunk("zTXt", Ztxt(Zlib(text, level))).Iend().Get());
      EXPECT_TRUE(out.Result.Completed);
      const Lines body = BodyTexts(out.Chunk(1));
      // The last four messages of a clean report. The longest line is the text length up to 60: 3
      // bytes give 3, 1000 bytes give 60, none gives 0.
      const Lines tail = {"I:inflate successful", "I:" + std::to_string(length) + " bytes decompressed",
                          "I:longest line: " + std::to_string(length == 0 ? 0 : std::min<std::size_t>(length, 60)) +
                              " characters",
                          "I:Adler32 check ok (" + Hex8(Adler(text)) + ")."};
      ASSERT_GE(body.size(), tail.size());
      EXPECT_EQ(Lines(body.end() - 4, body.end()), tail);
      // The echo lines, joined by line feeds, give the text back.
      auto first = std::find(body.begin(), body.end(), "I:contents:");
      // The heading appears exactly when there is text to echo.
      EXPECT_EQ(first != body.end(), length != 0);
      std::string echoed;
      if (first != body.end()) {
        for (auto it = first + 1; it != body.end() - 4; ++it) {
          ASSERT_EQ(it->rfind("I:\"", 0), 0u) << *it;
          // Strips the three characters I:" in front and the quote at the end: a message of 7
          // characters, I:"abc", leaves 3, from index 3.
          echoed += it->substr(3, it->size() - 4) + "\n";
        }
      }
      // The loop above ends every line with a line feed, also the last. A text of 60 bytes has
      // none there and gets one; a text of 61 bytes already ends in one.
      std::string expected = text;
      if (!expected.empty() && expected.back() != '\n') expected += '\n';
      EXPECT_EQ(echoed, expected);
      EXPECT_EQ(out.Chunk(1).WorstSeverity(), SevInfo);
    }
  }
}

TEST(Text, ZtxtFaultsAfterTheHeader) {
  const Bytes good = Zlib("abc");
  // The last four bytes of a zlib stream are its Adler-32. Splitting them off lets a case put
  // bytes between the data and the checksum, or swap the checksum.
  const Bytes body(good.begin(), good.end() - 4), adler(good.end() - 4, good.end());
  const std::string abcAdler = Hex8(Adler("abc"));
  const Lines abcText = {"I:contents:", Quote("abc")};
  // In the block type 3 case, 0x07 is binary 111: last block, type 3. Nothing is inflated, so the
  // computed Adler-32 is the starting value 1, and the stored 1 matches it. In the stored block
  // case, 0x64 0x00 announces 100 bytes and 0x9B 0xFF is the complement, but six follow; the block
  // fails as a whole, so its a and b aren't counted and 00000001 is compared with the checksum of
  // abc.
  const struct {
    const char* Shows;
    Bytes Stream;
    // Starts at the stream header; the loop puts the keyword and method lines in front.
    Lines Expected;
  } cases[] = {
      {"two spare bytes before the Adler-32, which is still compared", Cat({body, {0xAA, 0xBB}, adler}),
       Join({kHeader789C, abcText,
             {"E:Inflate: invalid data (2 bytes left).", "I:3 bytes decompressed", "I:longest line: 3 characters",
              "I:Adler32 check ok (" + abcAdler + ")."}})},
      {"spare bytes past the first input buffer all count; the Adler-32 is the last four bytes",
       Cat({body, Bytes(70000, 0x55), adler}),
       Join({kHeader789C, abcText,
             {"E:Inflate: invalid data (70000 bytes left).", "I:3 bytes decompressed", "I:longest line: 3 characters",
              "I:Adler32 check ok (" + abcAdler + ")."}})},
      {"wrong Adler-32", Cat({body, Be32(0x12345678)}),
       Join({kHeader789C, abcText,
             {"I:inflate successful", "I:3 bytes decompressed", "I:longest line: 3 characters",
              "E:Adler32 check fails (computed: " + abcAdler + ", stored: 12345678)."}})},
      {"block type 3", Cat({{0x78, 0x9C, 0x07}, Be32(1)}),
       Join({kHeader789C,
             {"E:Inflate: invalid data (errorcode 2).", "I:0 bytes decompressed", "I:longest line: 0 characters",
              "I:Adler32 check ok (00000001)."}})},
      {"input ends inside a stored block of 100 bytes", Cat({{0x78, 0x9C, 0x01, 0x64, 0x00, 0x9B, 0xFF, 'a', 'b'}, adler}),
       Join({kHeader789C,
             {"E:Inflate: invalid data (errorcode 5).", "I:0 bytes decompressed", "I:longest line: 0 characters",
              "E:Adler32 check fails (computed: 00000001, stored: " + abcAdler + ")."}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shows);
    auto out = CheckBytes(PngBuilder().Signature().Chunk("zTXt", Ztxt(c.Stream)).Iend().Get());
    EXPECT_TRUE(out.Result.Completed);
    EXPECT_EQ(BodyTexts(out.Chunk(1)), Join({kKeywordK, kMethod0, c.Expected}));
    EXPECT_EQ(out.Chunk(1).WorstSeverity(), SevError);
    // The builder computes the CRC over the faulty data, so a damaged stream must not be mistaken
    // for a damaged chunk.
    EXPECT_TRUE(out.Chunk(1).CrcMatched());
  }
}

TEST(Text, ZtxtTextReportsAndOwnTextState) {
  // The tEXt before it has a long line, a zero byte and a control character; the zTXt's report
  // counts only its own text.
  const std::string ztxtText = "a\tb\0c"s + std::string(85, 'z');
  // The zTXt text is 5 + 85 = 90 characters, zero byte and tab included. Its first echoed line
  // takes the 5 and 74 of the z, 79 in all, and the other 11 go on the next.
  auto out = CheckBytes(PngBuilder()
                            .Signature()
                            .Chunk("tEXt", Str("T\0"s + std::string(100, 'x') + "\0\x01"s))
                            .Chunk("zTXt", Ztxt(Zlib(ztxtText)))
                            .Chunk("zTXt", Ztxt(Zlib("ok")))
                            .Iend()
                            .Get());
  EXPECT_TRUE(out.Result.Completed);
  EXPECT_EQ(BodyTexts(out.Chunk(2)),
            Join({kKeywordK, kMethod0, kHeader789C,
                  {"I:contents:", Quote("a*b*c" + std::string(74, 'z')), Quote(std::string(11, 'z')),
                   "I:inflate successful", "I:90 bytes decompressed", "E:Text contains one or more zero byte(s).",
                   "W:Text contains control character(s).", "I:longest line: 90 characters",
                   "W:Lines should be less than 80 characters long.",
                   "I:Adler32 check ok (" + Hex8(Adler(ztxtText)) + ")."}}));
  EXPECT_EQ(out.Chunk(2).WorstSeverity(), SevError);
  // The short text after the faulty one gets a clean report: a zero flag, control flag or longest
  // line of 90 left over from the chunk before would show here.
  EXPECT_EQ(BodyTexts(out.Chunk(3)),
            Join({kKeywordK, kMethod0, kHeader789C,
                  {"I:contents:", Quote("ok"), "I:inflate successful", "I:2 bytes decompressed",
                   "I:longest line: 2 characters", "I:Adler32 check ok (" + Hex8(Adler("ok")) + ")."}}));
  EXPECT_EQ(out.Chunk(3).WorstSeverity(), SevInfo);
}

// A second run on the same context starts from a cleared text and decompression state: nothing
// of the first file's text, and no reference to its destroyed records.
TEST(Text, NextRunStartsFromClearedTextState) {
  CheckContext ctx;
  RecordView view;
  // Called once, before the first run. The second run has no reset from the test, so the clearing
  // has to happen within CheckFile.
  GridReset(ctx, view);
  {
    TempFile first(PngBuilder().Signature().Chunk("tEXt", Str("T\0a\0"s + std::string(90, 'x'))).Get());
    ASSERT_TRUE(CheckFile(ctx, view, first.Path()).Completed);
    // Makes sure the first run really left something behind; otherwise the checks at the end would
    // pass without proving anything.
    ASSERT_TRUE(ctx.State.TextHasZero);
  }
  // Has no text chunk, so nothing in this run would overwrite leftovers by chance.
  TempFile second(PngBuilder().Signature().Iend().Get());
  ASSERT_TRUE(CheckFile(ctx, view, second.Path()).Completed);
  EXPECT_EQ(ctx.State.SourceChunk, nullptr);
  EXPECT_TRUE(ctx.State.TextLine.empty());
  EXPECT_EQ(ctx.State.LineLength, 0);
  EXPECT_EQ(ctx.State.LongestLine, 0);
  EXPECT_FALSE(ctx.State.TextHasZero);
  EXPECT_FALSE(ctx.State.TextHasControl);
}

// A few kilobytes of zTXt that expand to a million empty lines: the chunk keeps its lines up to
// the memory limit, then one notice in place of the rest (the limit guards memory; the file is
// not at fault), and the text is still read to its end: its size, line count and Adler-32 cover
// all of it. The check goes on to IEND.
TEST(Ztxt, ExpansionBeyondTheMemoryLimitCutsTheEchoAndTheCountsCoverAll) {
  // The findings sit at the far end, beyond the cut: the last line is 100 letters and a zero byte,
  // 101 characters, and the total is 1000101 bytes. They can be reported only if the text is read
  // on after the echo stops.
  std::string text(1000000, '\n');
  text += std::string(100, 'x') + '\0';
  TempFile tmp(PngBuilder().Signature().Chunk("zTXt", Ztxt(Zlib(text, 9))).Iend().Get());
  CheckContext ctx;
  // 4 MiB, too little for a million messages. It must be set before CheckFile runs.
  ctx.MessageMemoryLimit = 4u << 20;
  RecordView view;
  GridReset(ctx, view);
  CheckResult result = CheckFile(ctx, view, tmp.Path());
  EXPECT_TRUE(result.Completed) << result.FatalText;
  // Signature, zTXt and IEND. The records are dereferenced below, so the test stops here if a row
  // is missing.
  ASSERT_EQ(view.RowCount(), 3u);
  const tChunk& ztxt = *view.Record(1);
  EXPECT_LE(ztxt.MessageMemory(), ctx.MessageMemoryLimit);
  const std::vector<std::string> texts = Texts(ztxt);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string("N:") + ChunkTextCutText), 1);
  auto has = [&texts](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  // A different notice from the one counted above; the text's own cut must be enough to keep the
  // chunk within its limit.
  EXPECT_FALSE(has(std::string("N:") + ChunkOutputCutText));
  // These come after the echo, so they also show that the cut leaves room for the messages that
  // follow it.
  for (const char* summary : {"I:1000101 bytes decompressed", "E:Text contains one or more zero byte(s).",
                              "I:longest line: 101 characters", "W:Lines should be less than 80 characters long."})
    EXPECT_TRUE(has(summary)) << summary;
  char adler[40];
  // Passing 1 starts the checksum directly at its initial value, the same result as the Adler
  // helper gives. The l in the format matches zlib's unsigned long.
  std::snprintf(adler, sizeof adler, "I:Adler32 check ok (%08lX).",
                adler32(1, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  EXPECT_TRUE(has(adler));
  EXPECT_EQ(ztxt.WorstSeverity(), SevError);  // the zero byte, not the cut
  EXPECT_EQ(ctx.State.ErrorCount, 2);  // the zero byte and IEND's missing image data
  EXPECT_EQ(TypeText(*view.Record(2)), "IEND");
}

}  // namespace
}  // namespace quillet::test
