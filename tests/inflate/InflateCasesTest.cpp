// Hand-made streams for the block formats, the table rules, every result code and the left-over
// input, each row run with whole-buffer reads and with one byte per read.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "BitWriter.h"
#include "DynamicHeader.h"
#include "Harness.h"

namespace kestrane::test {
namespace {

Bytes Stored(bool final, const Bytes& data, uint16_t nlenXor = 0) {
  BitWriter w;
  const auto len = static_cast<uint16_t>(data.size());
  w.Bits(final, 1)                                  // BFINAL
      .Bits(0, 2)                                   // BTYPE: stored
      .Align()
      .Bits(len, 16)                                // LEN
      .Bits(static_cast<uint16_t>(~len ^ nlenXor), 16)  // NLEN
      .Raw(data);
  return w.Get();
}

Bytes Repeat(char c, std::size_t n) { return Bytes(n, static_cast<uint8_t>(c)); }
Bytes Plus(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Case {
  const char* Shows;
  Bytes Stream;
  uint16_t Result;
  std::optional<std::string> Output = std::nullopt;  // exact output, when checked
  std::vector<std::size_t> Writes = {};              // OutCount of each write, when given
  int InCount = -1;                                  // checked when not -1
  std::string Tail = "";                             // first left-over bytes in InData
  uint16_t WindowSize = 32768;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  auto fixed = [](bool final = true) {
    BitWriter w;
    w.Bits(final, 1).Bits(1, 2);  // BFINAL, BTYPE: fixed
    return w;
  };

  {
    BitWriter w = fixed();
    w.FixedLiteral('A').FixedLiteral(256);  // 'A', end of block
    cases.push_back({"fixed block: one literal and end of block", w.Get(), 0, "A", {1}, 0});
  }
  cases.push_back({"stored LEN 5, NLEN 0xFFFA", Stored(true, Str("hello")), 0, "hello", {5}, 0});
  cases.push_back({"stored NLEN not the complement of LEN", Stored(true, Str("hello"), 1), 1, ""});
  {
    BitWriter w;
    w.Bits(1, 1).Bits(3, 2);  // BFINAL, BTYPE 3
    cases.push_back({"block type 3 as the first block", w.Get(), 2, "", {}});
  }
  cases.push_back({"empty final stored block, three bytes after it", Plus(Stored(true, {}), Str("xyz")), 0, "", {}, 3, "xyz"});
  cases.push_back({"stream followed by exactly four bytes", Plus(Stored(true, Str("data")), Str("WXYZ")), 0, "data", {4}, 4,
                   "WXYZ"});
  {
    BitWriter w = fixed();
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz")) w.FixedLiteral(static_cast<unsigned>(c));
    w.FixedLiteral(256).Raw(Str("WXYZ"));  // end of block; the four bytes follow
    cases.push_back({"four bytes after a stream the fast path reads ahead into", w.Get(), 0,
                     "abcdefghijklmnopqrstuvwxyz", {26}, 4, "WXYZ"});
  }
  cases.push_back({"output an exact multiple of the window: no final flush",
                   Plus(Plus(Stored(false, Repeat('a', 1000)), Stored(false, Repeat('a', 500))),
                        Stored(true, Repeat('b', 548))), 0,
                   std::string(1500, 'a') + std::string(548, 'b'), {1024, 1024}, 0, "", 1024});
  {
    BitWriter w = fixed();
    w.FixedLiteral('a')
        .FixedLiteral(285)      // length 258
        .FixedDistance(0)       // distance 1
        .FixedLiteral(256);     // end of block
    cases.push_back({"distance 1, length 258 after one literal", w.Get(), 0, std::string(259, 'a'), {259}, 0});
  }
  {
    BitWriter w = fixed();
    w.FixedLiteral('a')
        .FixedLiteral(257)      // length 3
        .FixedDistance(1)       // distance 2: one byte more than there is
        .FixedLiteral(256);
    cases.push_back({"distance farther back than the bytes produced", w.Get(), 1, ""});
  }
  {
    BitWriter w;
    w.Raw(Stored(false, Repeat('s', 2000)));
    w.Bits(1, 1).Bits(1, 2)    // BFINAL, BTYPE: fixed
        .FixedLiteral(257)     // length 3
        .FixedDistance(20)     // distance 1025 + extra
        .Bits(0, 9)            // extra bits: distance 1025
        .FixedLiteral(256);
    cases.push_back({"distance farther back than a 1024-byte window", w.Get(), 1, std::nullopt, {}, -1, "", 1024});
    cases.push_back({"the same distance with a 4096-byte window", w.Get(), 0, std::string(2003, 's'), {2003}, 0, "", 4096});
  }
  {
    // Word copies may write past a short match; the history a window back must survive that.
    Bytes expect(1100);
    for (std::size_t i = 0; i < expect.size(); ++i) expect[i] = static_cast<uint8_t>(i * 7 % 251);
    BitWriter w;
    w.Raw(Stored(false, Bytes(expect.begin(), expect.begin() + 600)));  // each shorter than the window
    w.Raw(Stored(false, Bytes(expect.begin() + 600, expect.end())));
    w.Bits(1, 1).Bits(1, 2)                        // BFINAL, BTYPE: fixed
        .FixedLiteral(257)                         // length 3
        .FixedDistance(13).Bits(3, 5)              // distance 97 + 3
        .FixedLiteral(264)                         // length 10
        .FixedDistance(19).Bits(255, 8);           // distance 769 + 255 = 1024, the whole window
    for (int k = 0; k < 30; ++k) w.FixedLiteral('z');
    w.FixedLiteral(256);
    for (auto [length, distance] : {std::pair<std::size_t, std::size_t>{3, 100}, {10, 1024}})
      for (std::size_t k = 0; k < length; ++k) expect.push_back(expect[expect.size() - distance]);
    expect.insert(expect.end(), 30, 'z');
    cases.push_back({"a match a whole window back, right after a short match", w.Get(), 0,
                     std::string(expect.begin(), expect.end()), {1024, 1100 + 13 + 30 - 1024}, 0, "", 1024});
  }
  {
    BitWriter w = fixed();
    w.FixedLiteral(286);  // stands for no symbol
    cases.push_back({"fixed literal/length symbol 286", w.Get(), 1, ""});
    BitWriter v = fixed();
    v.FixedLiteral('a').FixedLiteral(257).FixedDistance(30);  // distance symbol 30
    cases.push_back({"fixed distance symbol 30", v.Get(), 1, ""});
  }
  {
    // Truncation: the last byte, which holds the end of block, is missing.
    BitWriter w = fixed();
    w.FixedLiteral('a').FixedLiteral(257).FixedDistance(0).FixedLiteral(200);  // 32 bits: a, "aaa", 0xC8
    EXPECT_EQ(w.BitLength(), 32u);
    const Bytes cut = w.Get();
    w.FixedLiteral(256);
    cases.push_back({"complete stream ending exactly at the input's end", w.Get(), 0, "aaaa\xC8", {5}, 0});
    cases.push_back({"end of block lost: zero filler must not end the stream", cut, 5, "", {}, 0});
    Bytes stored = Stored(true, Str("hello"));
    stored.pop_back();
    cases.push_back({"stored data cut short", stored, 5, "", {}, 0});
    cases.push_back({"stream cut inside the block header", {0x05}, 5, "", {}, 0});
  }
  {
    BitWriter w;
    DynamicHeader(w, true, Lengths(257, {{'a', 1}, {256, 1}}), {0});
    w.Code(0, 1).Code(0, 1).Code(1, 1);  // 'a', 'a', end of block
    cases.push_back({"dynamic block without distance codes, literals only", w.Get(), 0, "aa", {2}, 0});
  }
  {
    BitWriter w;
    DynamicHeader(w, true, Lengths(258, {{'a', 1}, {256, 2}, {257, 2}}), {0});
    w.Code(0, 1).Code(3, 2);  // 'a', length 3 with no distance code
    cases.push_back({"dynamic block without distance codes, with a length code", w.Get(), 1, ""});
  }
  {
    const auto lit = Lengths(258, {{257, 1}, {'a', 2}, {256, 2}});  // codes: 257 '0', 'a' '10', 256 '11'
    BitWriter w;
    DynamicHeader(w, true, lit, {1});
    w.Code(2, 2).Code(0, 1).Code(0, 1).Code(3, 2);  // 'a', length 3, distance 1 (code '0'), end
    cases.push_back({"single distance code of length 1", w.Get(), 0, "aaaa", {4}, 0});
    BitWriter v;
    DynamicHeader(v, true, lit, {1});
    v.Code(2, 2).Code(0, 1).Code(1, 1);  // 'a', length 3, the unused distance pattern '1'
    cases.push_back({"the unused pattern of a one-code distance set", v.Get(), 1, ""});
  }
  {
    BitWriter w;
    DynamicHeader(w, true, Lengths(257, {{'a', 2}, {256, 2}}), {0});
    cases.push_back({"literal/length set incomplete: two codes of length 2", w.Get(), 1, ""});
    BitWriter v;
    DynamicHeader(v, true, Lengths(257, {{'a', 1}, {'b', 1}, {256, 1}}), {0});
    cases.push_back({"literal/length set over-subscribed: three codes of length 1", v.Get(), 2, ""});
    BitWriter u;
    DynamicHeader(u, true, Lengths(257, {{'a', 1}, {256, 1}}), {2, 2, 2, 2, 2});
    cases.push_back({"distance set over-subscribed", u.Get(), 2, ""});
  }
  {
    BitWriter w;
    w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);  // BFINAL, dynamic, HLIT, HDIST, HCLEN 4
    w.Bits(1, 3).Bits(1, 3).Bits(1, 3).Bits(0, 3);              // symbols 16, 17, 18 of length 1
    cases.push_back({"code-length code over-subscribed", w.Get(), 2, ""});
    BitWriter v;
    v.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);
    v.Bits(2, 3).Bits(2, 3).Bits(0, 3).Bits(0, 3);              // symbols 16, 17 of length 2
    cases.push_back({"code-length code incomplete", v.Get(), 1, ""});
    BitWriter u;
    u.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);
    u.Bits(0, 3).Bits(0, 3).Bits(0, 3).Bits(0, 3);              // no code-length codes at all
    cases.push_back({"code-length code empty", u.Get(), 1, ""});
  }
  {
    BitWriter w;
    w.Bits(1, 1).Bits(2, 2).Bits(30, 5).Bits(0, 5);  // HLIT 30: 287 literal/length codes
    w.Bits(0, 4).Bits(0, 12);
    cases.push_back({"more than 286 literal/length codes", w.Get(), 1, ""});
    BitWriter v;
    v.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(30, 5);  // HDIST 30: 31 distance codes
    v.Bits(0, 4).Bits(0, 12);
    cases.push_back({"more than 30 distance codes", v.Get(), 1, ""});
    // The same with lengths and data that would decode but for the counts, and plenty of input
    // after them, which the decoder reads the header from in words.
    BitWriter x, y;
    DynamicHeader(x, true, Lengths(287, {{'a', 1}, {256, 1}}), Lengths(1, {}));
    x.Code(0, 1).Code(1, 1).Raw(Bytes(40, 0x5A));
    cases.push_back({"more than 286 literal/length codes, more input after them", x.Get(), 1, ""});
    DynamicHeader(y, true, Lengths(257, {{'a', 1}, {256, 1}}), Lengths(31, {}));
    y.Code(0, 1).Code(1, 1).Raw(Bytes(40, 0x5A));
    cases.push_back({"more than 30 distance codes, more input after them", y.Get(), 1, ""});
  }
  {
    // Code-length symbols 0..14 and 16: a repeat as the very first symbol repeats length 0.
    const std::vector<unsigned> cl = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16};
    std::vector<ClOp> ops = {{16, 3, 2}};  // repeat the previous length 6 times: symbols 0..5 get 0
    for (unsigned s = 6; s < 257; ++s) ops.push_back({s == 'a' || s == 256 ? 1u : 0u});
    ops.push_back({0});  // the one distance length
    BitWriter w;
    DynamicHeader(w, true, 257, 1, cl, ops);
    w.Code(0, 1).Code(1, 1);  // 'a', end of block
    cases.push_back({"repeat code 16 as the first code length", w.Get(), 0, "a", {1}, 0});

    const std::vector<unsigned> zeros = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 18};
    std::vector<ClOp> over;
    for (unsigned s = 0; s < 250; ++s) over.push_back({s == 'a' ? 1u : 0u});
    over.push_back({18, 0, 7});  // 11 zeros where only 8 lengths are left
    BitWriter v;
    DynamicHeader(v, true, 257, 1, zeros, over);
    cases.push_back({"repeat running past the declared lengths", v.Get(), 1, ""});

    // The same faults where plenty of input follows them, which the decoder reads in words.
    std::vector<ClOp> far = {{18, 127, 7}, {18, 127, 7}, {18, 127, 7}};  // 414 zeros of 258
    BitWriter x;
    DynamicHeader(x, true, 257, 1, zeros, far);
    x.Raw(Bytes(40, 0x5A));
    cases.push_back({"repeat running past the declared lengths, more input after it", x.Get(), 1, ""});

    BitWriter y;
    y.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(19 - 4, 4);
    for (unsigned symbol : ClOrder) y.Bits(symbol == 0 ? 1 : 0, 3);  // one code-length code: 0
    y.Bits(0, 10).Bits(1, 1).Raw(Bytes(40, 0xA5));  // ten lengths 0, then the unused pattern
    cases.push_back({"code-length pattern of no code in a one-code set, more input after it", y.Get(), 1, ""});

    // A repeat of a nonzero length that runs from the literal/length lengths on into the
    // distance lengths: both sets get their share of it, and both are complete only so.
    const std::vector<unsigned> cl16 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18};
    const std::vector<ClOp> across = {
        {18, 86, 7},            // symbols 0..96: length 0
        {2},                    // 'a': 2
        {18, 127, 7},           // 98..235: 0
        {18, 8, 7},             // 236..254: 0
        {2},                    // 255: 2
        {16, 3, 2}};            // six more 2s: 256 and 257, then distance symbols 0..3
    BitWriter z;
    DynamicHeader(z, true, 258, 4, cl16, across);
    // Codes of two bits: 'a' 00, 255 01, 256 10, 257 11; distance symbols 0..3 00..11.
    z.Code(0, 2).Code(3, 2).Code(0, 2).Code(1, 2).Code(2, 2);  // 'a', length 3 distance 1, 0xFF, end
    cases.push_back({"repeat of a length from the literal/length into the distance lengths", z.Get(), 0, "aaaa\xFF", {5}, 0});
  }
  return cases;
}

TEST(InflateCases, EachRowWithWholeAndBytewiseReads) {
  for (const Case& c : Cases()) {
    for (std::size_t piece : {SIZE_MAX, std::size_t{1}}) {
      SCOPED_TRACE(std::string(c.Shows) + (piece == 1 ? " (one byte per read)" : ""));
      InflateOptions o;
      o.WindowSize = c.WindowSize;
      o.Piece = piece;
      const InflateRun run = Inflate(c.Stream, o);
      EXPECT_EQ(run.Result, c.Result);
      if (c.Output) {
        EXPECT_EQ(Text(run.Output), *c.Output);
      }
      if (!c.Writes.empty() || (c.Output && c.Output->empty())) {
        EXPECT_EQ(run.Writes, c.Writes);
      }
      if (c.InCount >= 0) {
        // Whole reads hand over everything; one-byte reads stop where the decoder stops asking.
        EXPECT_EQ(run.Consumed(), c.Stream.size() - static_cast<std::size_t>(c.InCount));
        if (piece == SIZE_MAX) {
          EXPECT_EQ(run.InCount, c.InCount);
          EXPECT_EQ(std::string(run.Tail, run.Tail + c.Tail.size()), c.Tail);
        }
      }
      EXPECT_TRUE(run.Freed);
      EXPECT_TRUE(run.StateConsistent);
      EXPECT_FALSE(run.ReadAfterEnd);
      if (c.Result == INFL_INPUT_ENDED) {
        EXPECT_FALSE(run.WriteAfterEnd);
      }
    }
  }
}

}  // namespace
}  // namespace kestrane::test
