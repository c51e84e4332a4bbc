// The shared text syntaxes: keyword rules, UTF-8 (fed whole and byte by byte), the log form of
// UTF-8 text, language tags and the ASCII floating-point numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "report/Text.h"
#include "validators/Keyword.h"

namespace quillet {
namespace {

using Lines = std::vector<std::string>;

// Renders the findings through KeywordFaultText, so one list comparison covers the kind, the
// offset, the wording and the order of the messages. An accepted keyword gives an empty list.
Lines KeywordMessages(std::string_view keyword, std::string_view subject = "Keyword") {
  Lines out;
  for (const KeywordFinding& f : KeywordFaults(keyword)) out.push_back(KeywordFaultText(f, subject));
  return out;
}

TEST(Keyword, Rules) {
  struct Case {
    std::string Keyword;
    Lines Expected;
  };
  // The literals need care: "no\xA0" is cut before "break" because b is a hex digit and would join
  // the escape, and the keyword with a zero byte is built with its length 3, since a plain C
  // string would end at the zero. In the long last keyword the bytes 01h and 02h stand at offsets
  // 3 and 4 and the no-break spaces at 5 and 7; one message per kind names the first of them.
  const Case cases[] = {
      {"Title", {}},
      {"Creation Time", {}},
      {std::string(79, 'k'), {}},
      {"Caf\xE9 \xA1\xFF~", {}},  // Latin-1 letters and the edges of the printable ranges
      {"", {"Keyword must contain at least one character."}},
      {std::string(80, 'k'), {"Keyword must be less than 80 characters long."}},
      {"a\tb", {"Keyword contains a byte that is not printable Latin-1 (09h at offset 1)."}},
      {"a\x7F", {"Keyword contains a byte that is not printable Latin-1 (7Fh at offset 1)."}},
      {"a\x9F", {"Keyword contains a byte that is not printable Latin-1 (9Fh at offset 1)."}},
      {std::string("a\0b", 3), {"Keyword contains a byte that is not printable Latin-1 (00h at offset 1)."}},
      {"no\xA0" "break", {"Keyword contains a no-break space (A0h at offset 2)."}},
      {" Title", {"Keyword must not begin with a space."}},
      {"Title ", {"Keyword must not end with a space."}},
      {"Creation  Time", {"Keyword must not contain consecutive spaces (at offset 8)."}},
      {" ", {"Keyword must not begin with a space.", "Keyword must not end with a space."}},
      // every kind at once, each reported once, in a fixed order
      {"  a\x01\x02\xA0 \xA0  " + std::string(80, 'z') + " ",
       {"Keyword must be less than 80 characters long.",
        "Keyword contains a byte that is not printable Latin-1 (01h at offset 3).",
        "Keyword contains a no-break space (A0h at offset 5).", "Keyword must not begin with a space.",
        "Keyword must not end with a space.", "Keyword must not contain consecutive spaces (at offset 0)."}},
  };
  for (const Case& c : cases) EXPECT_EQ(KeywordMessages(c.Keyword), c.Expected) << '"' << c.Keyword << '"';
  EXPECT_EQ(KeywordMessages(" sRGB", "Profile name"), Lines{"Profile name must not begin with a space."});
}

struct Utf8Case {
  std::string Bytes;
  Utf8Fault Fault;  // of the first fault
  std::size_t Offset;
  // Counts faulty sequences, not bytes: C0 AF is one overlong form and counts 1, while FF FE are
  // two invalid bytes and count 2.
  std::size_t Faults;
  std::string Shown;  // DisplayUtf8
};

const Utf8Case kUtf8Cases[] = {
    {"plain ASCII", Utf8Fault::None, 0, 0, "plain ASCII"},
    {"caf\xC3\xA9", Utf8Fault::None, 0, 0, "caf\xE9"},
    {"\xE2\x98\xBA smile", Utf8Fault::None, 0, 0, "\\u{263A} smile"},
    {"\xF0\x9F\x98\x80", Utf8Fault::None, 0, 0, "\\u{1F600}"},
    {"\xF4\x8F\xBF\xBF", Utf8Fault::None, 0, 0, "\\u{10FFFF}"},
    {"\xEF\xBB\xBF", Utf8Fault::None, 0, 0, "\\u{FEFF}"},
    {"\xC5\x82" "\xC4\x99", Utf8Fault::None, 0, 0, "\\u{0142}\\u{0119}"},
    {"a\\u{263A}", Utf8Fault::None, 0, 0, "a\\\\u{263A}"},  // a literal backslash never reads as an escape
    {"tab\there\xC2\x85", Utf8Fault::None, 0, 0, "tab*here*"},
    {"\xC0\xAF", Utf8Fault::Overlong, 0, 1, "\\x{C0}\\x{AF}"},
    {"ab\xE0\x80\xAF", Utf8Fault::Overlong, 2, 1, "ab\\x{E0}\\x{80}\\x{AF}"},
    {"\xF0\x82\x82\xAC", Utf8Fault::Overlong, 0, 1, "\\x{F0}\\x{82}\\x{82}\\x{AC}"},
    {"\xED\xA0\x80", Utf8Fault::Surrogate, 0, 1, "\\x{ED}\\x{A0}\\x{80}"},
    {"\xED\xBF\xBF", Utf8Fault::Surrogate, 0, 1, "\\x{ED}\\x{BF}\\x{BF}"},
    {"\xF4\x90\x80\x80", Utf8Fault::AboveMaximum, 0, 1, "\\x{F4}\\x{90}\\x{80}\\x{80}"},
    {"\xF7\xBF\xBF\xBF", Utf8Fault::AboveMaximum, 0, 1, "\\x{F7}\\x{BF}\\x{BF}\\x{BF}"},
    {"x\xE2\x98", Utf8Fault::Truncated, 1, 1, "x\\x{E2}\\x{98}"},                  // cut by the end
    {"\xE2\x98" "a", Utf8Fault::Truncated, 0, 1, "\\x{E2}\\x{98}a"},               // cut by ASCII
    {"\xC3\xE2\x98\xBA", Utf8Fault::Truncated, 0, 1, "\\x{C3}\\u{263A}"},          // cut by a new lead byte
    {"a\x80" "b", Utf8Fault::StrayContinuation, 1, 1, "a\\x{80}b"},
    {"\xFF\xFE", Utf8Fault::InvalidByte, 0, 2, "\\x{FF}\\x{FE}"},
    {"ok\xC0\xAF\xED\xA0\x80", Utf8Fault::Overlong, 2, 2, "ok\\x{C0}\\x{AF}\\x{ED}\\x{A0}\\x{80}"},
};

TEST(Utf8, FaultsAndDisplay) {
  for (const Utf8Case& c : kUtf8Cases) {
    SCOPED_TRACE(c.Shown);
    const Utf8Summary s = CheckUtf8(c.Bytes);
    EXPECT_EQ(s.Faults, c.Faults);
    // The first fault is compared just when one is expected; for valid text the count of 0 says
    // enough.
    if (c.Faults > 0) {
      EXPECT_EQ(s.First.Fault, c.Fault);
      EXPECT_EQ(s.First.Offset, c.Offset);
    }
    EXPECT_EQ(DisplayUtf8(c.Bytes), c.Shown);
    // Every byte of the display form is printable ASCII or Latin-1, so no front end garbles it.
    for (char ch : DisplayUtf8(c.Bytes)) {
      // Plain char may be signed: E9h would then be negative and fail both range tests, so the
      // byte is made unsigned first.
      const auto b = static_cast<uint8_t>(ch);
      EXPECT_TRUE((b >= 0x20 && b <= 0x7E) || b >= 0xA0) << int(b);
    }
  }
}

// Fed one byte at a time across the decoder the events are those of the whole string.
TEST(Utf8, ByteByByteMatchesWhole) {
  for (const Utf8Case& c : kUtf8Cases) {
    std::string shown;
    Utf8Decoder decoder;
    // Builds the display form by hand from the events, with the two append functions; the result
    // must equal what DisplayUtf8 gives for the whole string in the same table row.
    auto take = [&](const Utf8Event& ev) {
      if (ev.Fault == Utf8Fault::None)
        AppendDisplayCodePoint(shown, ev.CodePoint);
      else
        AppendDisplayFault(shown, ev);
    };
    for (char ch : c.Bytes) decoder.Feed(static_cast<uint8_t>(ch), take);
    // Needed for input that stops inside a sequence: after E2 98 the decoder still waits for a
    // third byte, and it is the end of the text that makes this a truncated form.
    decoder.Finish(take);
    EXPECT_EQ(shown, c.Shown);
  }
}

// What the terminal front end makes of the log form: the Latin-1 letters become their UTF-8
// forms and the escapes stay as they are, so the text reads back as the file has it. (The
// desktop program shows the Latin-1 bytes themselves.)
TEST(Utf8, DisplayFormThroughTheTerminalFrontEnd) {
  EXPECT_EQ(quillet::DisplayText(DisplayUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\xBA \xF0\x9F\x98\x80 \xC0\xAF")),
            "Gr\xC3\xBC\xC3\x9F" "e \\u{263A} \\u{1F600} \\x{C0}\\x{AF}");
}

TEST(Utf8, Messages) {
  EXPECT_EQ(Utf8FaultText(CheckUtf8("ab\xC0\xAF").First),
            "Text is not valid UTF-8: overlong form (C0 AF) at offset 2.");
  EXPECT_EQ(Utf8FaultText(CheckUtf8("\xED\xA0\x80").First, "Translated keyword"),
            "Translated keyword is not valid UTF-8: surrogate code point (ED A0 80) at offset 0.");
  EXPECT_EQ(Utf8FaultText(CheckUtf8("\xE2\x98").First), "Text is not valid UTF-8: incomplete sequence (E2 98) at offset 0.");
  // The length 4 keeps the embedded zero byte and what follows it in the string. The zero byte is
  // reported through HasNul and does not set HasControl.
  const Utf8Summary nul = CheckUtf8(std::string("a\0b\n", 4));
  EXPECT_TRUE(nul.HasNul);
  EXPECT_FALSE(nul.HasControl);  // line feed is fine
  EXPECT_TRUE(CheckUtf8("a\rb").HasControl);
}

TEST(LanguageTag, Syntax) {
  struct Case {
    std::string Tag;
    LanguageTagFault Fault;
    std::size_t Offset;
  };
  // An empty tag is accepted. The offset is that of the bad character or the start of the subtag
  // at fault: in "en-US-a" the last subtag starts at 6. An empty subtag at the end gives the
  // length, so "en-" gives 3. Subtags may have at most 8 characters, hence the nine letters in the
  // LongSubtag row. Tags beginning with i- pass just as whole known names: i-klingon does,
  // i-unknown does not.
  const Case cases[] = {
      {"", LanguageTagFault::None, 0},
      {"en", LanguageTagFault::None, 0},
      {"EN-us", LanguageTagFault::None, 0},
      {"zh-Hant-TW", LanguageTagFault::None, 0},
      {"zh-min-nan", LanguageTagFault::None, 0},
      {"sr-Latn-RS", LanguageTagFault::None, 0},
      {"es-419", LanguageTagFault::None, 0},
      {"de-CH-1901", LanguageTagFault::None, 0},
      {"sl-rozaj-biske", LanguageTagFault::None, 0},
      {"en-a-bbb-x-a-ccc", LanguageTagFault::None, 0},
      {"x-whatever", LanguageTagFault::None, 0},
      {"i-klingon", LanguageTagFault::None, 0},
      {"art-lojban", LanguageTagFault::None, 0},
      {"en_US", LanguageTagFault::BadCharacter, 2},
      {"en US", LanguageTagFault::BadCharacter, 2},
      {"-en", LanguageTagFault::EmptySubtag, 0},
      {"en-", LanguageTagFault::EmptySubtag, 3},
      {"en--US", LanguageTagFault::EmptySubtag, 3},
      {"en-abcdefghi", LanguageTagFault::LongSubtag, 3},
      {"e", LanguageTagFault::NotWellFormed, 0},
      {"123", LanguageTagFault::NotWellFormed, 0},
      {"en-US-a", LanguageTagFault::NotWellFormed, 6},  // extension without a subtag
      {"en-x", LanguageTagFault::NotWellFormed, 3},     // private use without a subtag
      {"en-US-ab", LanguageTagFault::NotWellFormed, 6},
      {"i-unknown", LanguageTagFault::NotWellFormed, 0},
  };
  for (const Case& c : cases) {
    const LanguageTagResult r = CheckLanguageTag(c.Tag);
    EXPECT_EQ(r.Fault, c.Fault) << c.Tag;
    EXPECT_EQ(r.Offset, c.Offset) << c.Tag;
  }
  EXPECT_EQ(LanguageTagFaultText(CheckLanguageTag("en_US"), "en_US"),
            "Language tag \"en_US\" is not well-formed: a character other than a letter, digit or hyphen at offset 2.");
}

TEST(AsciiFloat, Syntax) {
  struct Case {
    std::string Text;
    bool Valid;
    double Value;  // when valid
    std::size_t Offset;  // when not
  };
  // The offset is where reading stopped. If it equals the length, the number ended too soon, as
  // with "1e" (2) or "+" (1); a smaller one points at the unexpected character, as the comma in
  // "1,5" (1). Spaces, hex notation and inf are refused, and a digit is needed on at least one
  // side of the point.
  const Case cases[] = {
      {"1", true, 1.0, 0},        {"-2.5", true, -2.5, 0},   {"+.5", true, 0.5, 0},   {"1.", true, 1.0, 0},
      {"1e3", true, 1000.0, 0},   {"1E+3", true, 1000.0, 0}, {"2.5e-1", true, 0.25, 0}, {"007", true, 7.0, 0},
      {"0.0254", true, 0.0254, 0},
      {"", false, 0, 0},          {"+", false, 0, 1},        {".", false, 0, 1},      {"1e", false, 0, 2},
      {"1e+", false, 0, 3},       {"e5", false, 0, 0},       {" 1", false, 0, 0},     {"1 ", false, 0, 1},
      {"1,5", false, 0, 1},       {"0x10", false, 0, 1},     {"inf", false, 0, 0},    {"1.2.3", false, 0, 3},
      {"--1", false, 0, 1},
  };
  for (const Case& c : cases) {
    const FloatResult r = ParseAsciiFloat(c.Text);
    EXPECT_EQ(r.Valid, c.Valid) << c.Text;
    if (c.Valid)
      EXPECT_DOUBLE_EQ(r.Value, c.Value) << c.Text;
    else
      EXPECT_EQ(r.Offset, c.Offset) << c.Text;
  }
  // Numbers beyond the range of double still give a value: too large an exponent gives infinity,
  // too small a one gives 0, so a caller that needs a finite positive number has to test the value
  // itself.
  EXPECT_TRUE(std::isinf(ParseAsciiFloat("1e999").Value));
  EXPECT_EQ(ParseAsciiFloat("1e-999").Value, 0.0);
  // The wording depends on the offset: at the end of the text, inside it, or in an empty text.
  EXPECT_EQ(FloatFaultText(ParseAsciiFloat("1e"), "1e", "Width"), "Width is not a valid number (\"1e\" ends too soon).");
  EXPECT_EQ(FloatFaultText(ParseAsciiFloat("1,5"), "1,5", "Height"),
            "Height is not a valid number (\"1,5\", unexpected character at offset 1).");
  EXPECT_EQ(FloatFaultText(ParseAsciiFloat(""), "", "Width"), "Width is empty (a number is required).");
}

}  // namespace
}  // namespace quillet
