// The face of KESTRANE: its exports, the control record, the refused sizes, the write refusal,
// nesting of calls and decoding on several threads at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "Harness.h"

namespace kestrane::test {
namespace {

// Compares the library's dynamic symbol table with the exact set of names, so both a missing
// export and an extra one fail.
TEST(InflateInterface, ExportsItsNamesAndNothingElse) {
  FILE* pipe = popen("nm -D --defined-only " KESTRANE_LIBRARY_PATH, "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // The name is the last column of an nm line, so everything up to the last space is dropped.
    names.insert(s.substr(s.rfind(' ') + 1));
  }
  // A failed nm would leave the set empty or partial; its exit status tells that apart from wrong
  // exports.
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names, (std::set<std::string>{"INFL_GETDLLVERSION", "INFL_GETCOPYRIGHT", "INFL_GETRECORDSIZE", "INFL_DECODEBUFFER",
                                           "INFL_READDATA", "WEP"}));
}

TEST(InflateInterface, SmallExports) {
  EXPECT_EQ(INFL_GETDLLVERSION(), 0);
  EXPECT_EQ(INFL_GETRECORDSIZE(), sizeof(INFL_RECORD));
  EXPECT_EQ(WEP(0), 1);
  const char* text = INFL_GETCOPYRIGHT();
  // The returned pointer lies five bytes inside the string, just past the marker that the Unix
  // what tool searches for, so reading backwards from it is within the text.
  EXPECT_EQ(std::string(text - 5, 5), "@(#) ");
  EXPECT_GT(std::strlen(text), 0u);
}

// Callers fill the record directly, so its layout is part of the binary interface. Exact distances
// are checked among the 16-bit fields, which are packed from InBufSize on; around pointers only
// the order is checked, since their size and padding depend on the platform.
TEST(InflateInterface, RecordKeepsTheFieldOrderWithPlatformPointers) {
  EXPECT_LT(offsetof(INFL_RECORD, WriteProc), offsetof(INFL_RECORD, InBufSize));
  EXPECT_EQ(offsetof(INFL_RECORD, WindowSize), offsetof(INFL_RECORD, InBufSize) + 2);
  EXPECT_EQ(offsetof(INFL_RECORD, Reserved), offsetof(INFL_RECORD, InBufSize) + 4);
  EXPECT_EQ(offsetof(INFL_RECORD, InCount), offsetof(INFL_RECORD, InBufSize) + 6);
  EXPECT_LT(offsetof(INFL_RECORD, InCount), offsetof(INFL_RECORD, InData));
  EXPECT_LT(offsetof(INFL_RECORD, InData), offsetof(INFL_RECORD, OutCount));
  EXPECT_LT(offsetof(INFL_RECORD, OutData), offsetof(INFL_RECORD, InBuf));
  EXPECT_LT(offsetof(INFL_RECORD, WriteProcCopy), offsetof(INFL_RECORD, WinPos));
  EXPECT_LT(offsetof(INFL_RECORD, BitBuf), offsetof(INFL_RECORD, BitCount));
  EXPECT_EQ(offsetof(INFL_RECORD, InputEnded), offsetof(INFL_RECORD, BitCount) + 1);
  EXPECT_EQ(sizeof(INFL_RECORD::InData), sizeof(void*));
}

// The stored block "abc", final.
const Bytes Abc = {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'};

TEST(InflateInterface, RefusesBufferAndWindowSizesBeforeAnyCallback) {
  struct Row {
    uint16_t InBufSize, WindowSize, Result;
  };
  // Input buffers are accepted from 1024 to 65528, both included. The windows 0 and 3000 are
  // refused, while 1 is accepted; 3000 lies between the powers of two 2048 and 4096, and 1 is
  // itself a power of two.
  for (Row row : {Row{1023, 32768, 3}, Row{65529, 32768, 3}, Row{0, 32768, 3}, Row{1024, 32768, 0},
                  Row{65528, 32768, 0}, Row{4096, 0, 3}, Row{4096, 3000, 3}, Row{4096, 1, 0}}) {
    SCOPED_TRACE(std::to_string(row.InBufSize) + " / " + std::to_string(row.WindowSize));
    InflateOptions o;
    o.InBufSize = row.InBufSize;
    o.WindowSize = row.WindowSize;
    const InflateRun run = Inflate(Abc, o);
    EXPECT_EQ(run.Result, row.Result);
    // Holds for refused sizes too: the harness starts from a zeroed record, and a refusal must
    // leave no buffer behind.
    EXPECT_TRUE(run.Freed);
    if (row.Result == 3) {
      EXPECT_EQ(run.Reads, 0u);
      EXPECT_TRUE(run.Writes.empty());
      EXPECT_EQ(run.InCount, 0);  // left as the caller set it
    } else {
      EXPECT_EQ(Text(run.Output), "abc");
    }
  }
}

// Through the window (reads shorter than it), and with the stored data handed on straight from
// the input buffer: the same writes.
TEST(InflateInterface, WriteRefusalEndsTheCallWithItsValue) {
  struct Row {
    std::size_t Piece;
    int Refuse;
    std::vector<std::size_t> Writes;
  };
  // Level 0 makes zlib store the data without compressing it, which is what allows the direct
  // route from the input buffer.
  const Bytes stream = ZlibDeflate(Bytes(5000, 'q'), 0);
  // Reads of 512 bytes cannot fill the 1024-byte window at once, while the unlimited piece brings
  // in the whole stream. In both rows the second write is refused. It is still listed, because the
  // harness records a write before answering, and the rest of the 5000 bytes is never offered.
  for (const Row& row : {Row{512, 1, {1024, 1024}}, Row{SIZE_MAX, 1, {1024, 1024}}}) {
    InflateOptions o;
    o.WindowSize = 1024;
    o.Piece = row.Piece;
    o.RefuseWrite = row.Refuse;
    o.RefuseValue = 7;
    const InflateRun run = Inflate(stream, o);
    EXPECT_EQ(run.Result, 7);
    EXPECT_EQ(run.Writes, row.Writes);
    EXPECT_TRUE(run.Freed);
  }
}

// A refused write ends the call where the window filled, whichever loop decoded its last
// bytes: the input taken up is the same whether the reads come whole (the fast loops decode up
// to the window's end, and a match may cross it) or one byte at a time (only the byte-wise
// path runs).
TEST(InflateInterface, ARefusedWriteLeavesTheInputWhereTheWindowFilled) {
  Bytes data(120000);
  std::mt19937 rng(12);
  // After the first 1001 bytes, about two in three copy a byte from 1 to 900 places back, and the
  // others are fresh values below 40. The start condition keeps the index valid: at 1001 the
  // farthest source is byte 101.
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = i > 1000 && rng() % 3 != 0 ? data[i - 1 - rng() % 900] : static_cast<uint8_t>(rng() % 40);
  for (int strategy : {0, Z_FIXED}) {
    for (uint16_t window : {uint16_t{32768}, uint16_t{1024}}) {
      // The compressor's window must not exceed the decoder's, or valid matches could reach back
      // farther than the history kept: 10 bits give 1024 bytes, 15 give 32768.
      const Bytes stream = ZlibDeflate(data, 6, strategy, window == 1024 ? 10 : 15);
      // Write 0 is the first full window. Write 3 ends at byte 4096 with the small window, but
      // with the large one it is the final partial flush: three windows make 98304 bytes, which
      // leaves 21696 of the 120000.
      for (int refuse : {0, 3}) {
        SCOPED_TRACE("strategy " + std::to_string(strategy) + " window " + std::to_string(window) + " refused write " +
                     std::to_string(refuse));
        auto run = [&](std::size_t piece) {
          InflateOptions o;
          o.WindowSize = window;
          o.RefuseWrite = refuse;
          o.Piece = piece;
          return Inflate(stream, o);
        };
        const InflateRun whole = run(SIZE_MAX), bytewise = run(1);
        EXPECT_EQ(whole.Result, 7);
        EXPECT_EQ(bytewise.Result, 7);
        EXPECT_EQ(whole.Output, bytewise.Output);
        // The raw left-over counts differ with the read size, since whole reads deliver far more
        // in advance. Delivered minus left over is the figure that must agree.
        EXPECT_EQ(whole.Consumed(), bytewise.Consumed());
        EXPECT_TRUE(whole.StateConsistent);
      }
    }
  }
}

// A record whose write callback decodes another stream on its own record every time; the
// outer decode must go on with its own state.
struct Nested {
  // Must stay the first member: the callbacks cast the record pointer back to the whole struct.
  INFL_RECORD Record;
  const Bytes* Input;
  std::size_t Position;
  Bytes Output;
  Nested* Inner;  // decoded from inside this record's callbacks
  const Bytes* InnerInput;
  int InnerRuns = 0;
  bool InnerOk = true;
};

// Hands over at most 700 bytes, fewer than the 1024 of the input buffers used here, so decodes are
// interrupted by reads more often. At the end of the input it returns 0.
uint16_t NestedRead(INFL_RECORD* r) {
  auto& n = *reinterpret_cast<Nested*>(r);
  const std::size_t k = std::min<std::size_t>({r->InCount, 700, n.Input->size() - n.Position});
  std::memcpy(r->InData, n.Input->data() + n.Position, k);
  n.Position += k;
  return static_cast<uint16_t>(k);
}

uint16_t NestedWrite(INFL_RECORD* r) {
  auto& n = *reinterpret_cast<Nested*>(r);
  n.Output.insert(n.Output.end(), r->OutData, r->OutData + r->OutCount);
  return 0;
}

// Decodes the inner stream from its beginning each time. The inner record gets the plain
// callbacks, so the nesting stops at one level.
void RunInner(Nested& n) {
  if (n.Inner == nullptr) return;
  Nested& in = *n.Inner;
  // The previous run left its final state in the record, so it is zeroed before the fields are set
  // again.
  std::memset(&in.Record, 0, sizeof in.Record);
  in.Record.ReadProc = NestedRead;
  in.Record.WriteProc = NestedWrite;
  in.Record.InBufSize = 1024;
  in.Record.WindowSize = 512;
  in.Position = 0;
  in.Output.clear();
  const uint16_t result = INFL_READDATA(&in.Record);
  // One bad run keeps the flag false, whatever later runs give.
  n.InnerOk = n.InnerOk && result == 0 && in.Output == *n.InnerInput;
  ++n.InnerRuns;
}

// The inner decode runs before the outer input is delivered, while the outer call is suspended in
// the middle of its work.
uint16_t NestedReadAndRun(INFL_RECORD* r) {
  RunInner(*reinterpret_cast<Nested*>(r));
  return NestedRead(r);
}

uint16_t NestedWriteAndRun(INFL_RECORD* r) {
  auto& n = *reinterpret_cast<Nested*>(r);
  // The outer bytes are copied before the inner decode starts, so the comparison at the end covers
  // the outer decoder's own state and not a buffer read late.
  n.Output.insert(n.Output.end(), r->OutData, r->OutData + r->OutCount);
  RunInner(n);
  return 0;
}

TEST(InflateInterface, CallbacksMayRunAnotherDecode) {
  Bytes outerData(20000);
  for (std::size_t i = 0; i < outerData.size(); ++i) outerData[i] = static_cast<uint8_t>(i * 7 / 13 + i % 5);
  Bytes innerData(3000);
  for (std::size_t i = 0; i < innerData.size(); ++i) innerData[i] = static_cast<uint8_t>(i % 251 ^ i / 300);
  const Bytes outerStream = ZlibDeflate(outerData, 6, Z_DEFAULT_STRATEGY, 10);
  const Bytes innerStream = ZlibDeflate(innerData, 9, Z_DEFAULT_STRATEGY, 9);  // distances within 512

  // Value initialization leaves Inner null and the counters at their defaults.
  Nested inner{};
  inner.Input = &innerStream;
  Nested outer{};
  outer.Input = &outerStream;
  outer.Inner = &inner;
  outer.InnerInput = &innerData;
  outer.Record.ReadProc = NestedReadAndRun;
  outer.Record.WriteProc = NestedWriteAndRun;
  outer.Record.InBufSize = 1024;
  outer.Record.WindowSize = 1024;
  EXPECT_EQ(INFL_READDATA(&outer.Record), 0);
  EXPECT_TRUE(outer.Output == outerData);
  // The 20000 bytes take 20 writes through a 1024-byte window, 19 full ones and one of 544.
  // Exceeding 20 therefore needs inner runs from the read callback as well.
  EXPECT_GT(outer.InnerRuns, 20);
  EXPECT_TRUE(outer.InnerOk);
  EXPECT_EQ(outer.Record.InBuf, nullptr);
  EXPECT_EQ(outer.Record.Window, nullptr);
}

// Each thread has its own stream, record and read size, so any state shared inside the decoder
// would show as wrong output. The streams use levels 1, 3, 5 and 7, and the reads 1000, 1333, 1666
// and 1999 bytes.
TEST(InflateInterface, ThreadsDecodeTheirOwnStreamsAtOnce) {
  std::vector<Bytes> data, streams;
  for (std::size_t t = 0; t < 4; ++t) {
    Bytes d(200000);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>((i * (t + 3)) / 17 ^ (i % (t + 5)));
    streams.push_back(ZlibDeflate(d, 1 + 2 * static_cast<int>(t)));
    data.push_back(std::move(d));
  }
  // Separate int elements can be written from different threads without a lock; the packed bits of
  // a vector of bool could not.
  std::vector<int> good(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      InflateOptions o;
      o.Piece = 1000 + t * 333;
      for (int k = 0; k < 10; ++k) {
        const InflateRun run = Inflate(streams[t], o);
        good[t] += run.Result == 0 && run.Output == data[t] && run.StateConsistent;
      }
    });
  // Joining comes before the counts are read, and before the vectors that the threads hold by
  // reference go away.
  for (auto& th : threads) th.join();
  EXPECT_EQ(good, (std::vector<int>{10, 10, 10, 10}));
}

}  // namespace
}  // namespace kestrane::test
