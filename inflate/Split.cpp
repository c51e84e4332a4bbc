// INFL_DECODEBUFFER in pieces (see Split.h): the pieces' tasks on the threads, the decoder
// itself resumed at a block boundary, and the confirmation and output in order on the calling
// thread.
//
// The output goes to the caller in whole rounds of the window (32768 bytes), as the decoding
// in order writes it; the bytes after the last whole round wait for the decoder resumed for
// the rest, which starts with them in its window. So the output calls, the result and the
// left-over input are the decoding in order's, whatever was decoded in pieces. Stored data,
// which the decoding in order may hand on from its input in runs of its own (and its window
// rounds start anew after them), is never decoded in pieces: a piece stops before a stored
// block, and the decoding in order takes over there.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Split.h"
#include "Stream.h"

namespace kestrane {
namespace {

// The library's piece size. A piece's first 1 to 2 MB of output take the marked decoding, about
// twice as slow as the rest, so that more pieces cost more work. Data that one piece a thread
// covers in pieces of up to 6 MB is decoded so, in one round with the fewest marked starts;
// more data in about seven pieces for four threads, so that the threads end about together, of
// 1 to 4 MB. (Measured on a 40 MB photograph: 8 threads, one 5 MB piece each, 4.6x one thread,
// against 3.5x with 3 MB pieces; 4 threads, 4 MB pieces before 3, 5 and 6 MB.)
uint64_t DefaultPieceSize(uint64_t size, unsigned threads) {
  const uint64_t each = (size + threads - 1) / threads;
  if (each <= uint64_t{6} << 20) return std::max<uint64_t>(each, uint64_t{1} << 20);
  const uint64_t even = size * 4 / (7 * uint64_t{threads});
  return std::clamp<uint64_t>(even, uint64_t{1} << 20, uint64_t{4} << 20);
}
constexpr uint16_t WindowBytes = 32768;
// The output a check value of the pieces' is kept for (INFL_BUFFER_SUM).
constexpr std::size_t SumBlock = 32768;
constexpr uint16_t PieceReadSize = 65528;
// Results of a resumed decoder's block hook; the callbacks of a piece never return them.
constexpr unsigned StopResult = 0xFF01, FullResult = 0xFF02, PastEndResult = 0xFF03, StoredResult = 0xFF04,
                   RefusedResult = 0xFF05;

// Takes output in order as a run in order confirms it; false when the caller refused it.
using HandOnProc = bool (*)(void* context, const uint8_t* data, std::size_t count);

// Output a piece keeps at most (a piece that would keep more stops at a block boundary there).
uint64_t PieceOutputCap(uint64_t pieceSize) { return std::max<uint64_t>(uint64_t{256} << 10, 16 * pieceSize); }

// The bytes of `count` symbols of the marked output: bytes[] holds every symbol's. Sixteen
// symbols at a time go straight through where none of them is a marker, as most are past the
// piece's first stretch.
void FillIn(const uint16_t* in, std::size_t count, const uint8_t* bytes, uint8_t* out) {
  std::size_t e = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; e + 16 <= count; e += 16) {
    __m128i a, b;
    std::memcpy(&a, in + e, 16);
    std::memcpy(&b, in + e + 8, 16);
    const __m128i high = _mm_srli_epi16(_mm_or_si128(a, b), 8);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) == 0xFFFF) {
      const __m128i packed = _mm_packus_epi16(a, b);
      std::memcpy(out + e, &packed, 16);
    } else {
      for (std::size_t k = e; k < e + 16; ++k) out[k] = bytes[in[k]];
    }
  }
#endif
  for (; e < count; ++e) out[e] = bytes[in[e]];
}

// A run of the decoder itself from a block boundary over the data in memory.
struct DirectRun {
  INFL_RECORD Record;  // first: the callbacks' record is the run
  const uint8_t* Data = nullptr;
  uint64_t Size = 0;
  uint64_t Position = 0;     // bytes delivered
  uint64_t StartBit = 0;
  uint64_t BufferStart = 0;  // where the first input buffer begins
  uint64_t Produced = 0;     // output of the stream before StartBit (its place in the window)
  const uint8_t* Tail = nullptr;  // the last min(Produced, 32768) bytes of it
  // A piece's run: it stops at block boundaries and keeps its output.
  bool Piece = false;
  uint64_t StopBit = UINT64_MAX;
  uint64_t Cap = UINT64_MAX;
  PieceBuffer<uint8_t>* Bytes = nullptr;
  uint64_t Skip = 0;  // bytes of the window handed on before, not kept again
  INFL_BUFFER* Job = nullptr;  // otherwise the output goes here
  uint32_t* Sum = nullptr;     // and its check value here
  bool LastStored = false;  // the block before StartBit was stored; then before LastBit
  uint64_t LastBit = 0;
  uint64_t LastOut = 0;  // output kept before LastBit
  // A run in order hands its output on at each block boundary, as far as it is kept then,
  // instead of keeping it all.
  HandOnProc HandOn = nullptr;
  void* HandOnContext = nullptr;
  uint64_t HandedOn = 0;
};
static_assert(offsetof(DirectRun, Record) == 0);

DirectRun& RunOf(INFL_RECORD* record) { return *reinterpret_cast<DirectRun*>(record); }

uint16_t ReadDirect(INFL_RECORD* record) {
  DirectRun& run = RunOf(record);
  const uint64_t left = run.Size - run.Position;
  const auto count = static_cast<uint16_t>(left < record->InCount ? left : record->InCount);
  if (count != 0) std::memcpy(record->InData, run.Data + run.Position, count);
  run.Position += count;
  return count;
}

void Keep(DirectRun& run, const uint8_t* data, std::size_t count) {
  const auto skip = static_cast<std::size_t>(std::min<uint64_t>(run.Skip, count));
  run.Skip -= skip;
  run.Bytes->insert(run.Bytes->end(), data + skip, data + count);
}

uint16_t WriteDirect(INFL_RECORD* record) {
  DirectRun& run = RunOf(record);
  if (run.Job != nullptr) {
    if (run.Sum != nullptr) *run.Sum = run.Job->SumProc(*run.Sum, record->OutData, record->OutCount);
    return run.Job->Output(run.Job->User, record->OutData, record->OutCount);
  }
  Keep(run, record->OutData, record->OutCount);
  return 0;
}

unsigned AtBlock(Stream& s) noexcept {
  DirectRun& run = RunOf(s.Record);
  if (s.FillerBits != 0) return PastEndResult;
  const uint64_t bit = (run.Position - static_cast<uint64_t>(s.InEnd - s.In)) * 8 - s.BitCount;
  const uint64_t out = s.Position() - run.Produced;
  run.LastBit = bit;
  run.LastOut = out;
  run.LastStored = s.LastBlockStored;
  // What is kept lies before this boundary, which the decoding in order reaches too.
  if (run.HandOn != nullptr && !run.Bytes->empty()) {
    if (!run.HandOn(run.HandOnContext, run.Bytes->data(), run.Bytes->size())) return RefusedResult;
    run.HandedOn += run.Bytes->size();
    run.Bytes->clear();
  }
  if (bit >= run.StopBit) return StopResult;
  // Stored data the decoding in order may hand on from its input: see the top of the file.
  const uint64_t at = (bit + 3 + 7) / 8;
  if (at + 2 > run.Size) return PastEndResult;
  auto bitAt = [&](uint64_t k) { return (run.Data[k / 8] >> (k % 8)) & 1u; };
  if (bitAt(bit + 1) == 0 && bitAt(bit + 2) == 0 &&
      (s.LastBlockStored || (run.Data[at] | unsigned{run.Data[at + 1]} << 8) >= HistoryBytes))
    return StoredResult;
  if (out > run.Cap && bit > run.StartBit) return FullResult;
  return 0;
}

void Prepare(Stream& s, void* context) noexcept {
  DirectRun& run = *static_cast<DirectRun*>(context);
  const uint64_t startByte = run.StartBit / 8;
  const unsigned shift = static_cast<unsigned>(run.StartBit % 8);
  const auto length = static_cast<unsigned>(std::min<uint64_t>(s.BufferSize, run.Size - run.BufferStart));
  std::memcpy(s.InBuf, run.Data + run.BufferStart, length);
  run.Position = run.BufferStart + length;
  s.In = s.InBuf + (startByte - run.BufferStart);
  s.InEnd = s.InBuf + length;
  s.BitBuf = 0;
  s.BitCount = 0;
  if (shift != 0) {
    s.BitBuf = *s.In++ >> shift;
    s.BitCount = 8 - shift;
  }

  const unsigned at = static_cast<unsigned>(run.Produced % s.WinSize);
  if (run.Produced < s.WinSize) {
    s.Window = s.Slots;
    std::memcpy(s.Window, run.Tail, at);
  } else {
    // The round before in the first slot, as a flush leaves it; the current one in the next.
    s.Window = s.Slots + s.WinSize;
    std::memcpy(s.Slots + at, run.Tail, s.WinSize - at);
    std::memcpy(s.Window, run.Tail + (s.WinSize - at), at);
    s.Wrapped = true;
    s.HistoryCopied = true;
  }
  s.Flushed = run.Produced - at;
  s.Out = s.Window + at;
  s.WinEnd = s.Window + s.WinSize;
  s.Record->Window = s.Window;
  s.LastBlockStored = run.LastStored;
  run.Skip = at;
  if (run.Piece) {
    run.LastBit = run.StartBit;
    s.AtBlock = AtBlock;
  }
}

void Finish(Stream& s, unsigned, void* context) noexcept {
  DirectRun& run = *static_cast<DirectRun*>(context);
  if (run.Bytes == nullptr) return;
  Keep(run, s.Window, static_cast<std::size_t>(s.Out - s.Window));
  s.Out = s.Window;  // kept: nothing left for the last flush
}

void SetUp(DirectRun& run, const uint8_t* data, uint64_t size, uint16_t readSize) {
  run.Record = INFL_RECORD{};
  run.Record.ReadProc = ReadDirect;
  run.Record.WriteProc = WriteDirect;
  run.Record.InBufSize = readSize;
  run.Record.WindowSize = WindowBytes;
  run.Data = data;
  run.Size = size;
}

unsigned Run(DirectRun& run) {
  ReadDataHooks hooks;
  hooks.Prepare = Prepare;
  hooks.Finish = Finish;
  hooks.Context = &run;
  return ReadData(&run.Record, &hooks);
}

struct PieceResult {
  Ending End = Ending::Fault;
  uint64_t EndBit = 0;
  bool LastStored = false;  // the block before EndBit was stored
};

// A piece run of the decoder itself: its output is kept in `bytes`, up to its last boundary;
// with `handOn`, handed on there at each boundary instead, what is kept in `bytes` then coming
// after what was handed on.
PieceResult RunPieceDirect(const uint8_t* data, uint64_t size, uint64_t startBit, bool lastStored, uint64_t stopBit,
                           uint64_t cap, uint64_t produced, const uint8_t* tail, PieceBuffer<uint8_t>& bytes,
                           HandOnProc handOn = nullptr, void* handOnContext = nullptr) {
  DirectRun run;
  run.LastStored = lastStored;
  SetUp(run, data, size, PieceReadSize);
  run.StartBit = startBit;
  run.BufferStart = startBit / 8;
  run.Produced = produced;
  run.Tail = tail;
  run.Piece = true;
  run.StopBit = stopBit;
  run.Cap = cap;
  const std::size_t before = handOn != nullptr ? 0 : bytes.size();
  if (handOn != nullptr) bytes.clear();
  run.Bytes = &bytes;
  run.HandOn = handOn;
  run.HandOnContext = handOnContext;
  const unsigned result = Run(run);
  PieceResult r;
  r.EndBit = run.LastBit;
  r.LastStored = run.LastStored;
  r.End = result == StopResult                            ? Ending::Stopped
          : result == FullResult                          ? Ending::Full
          : result == INFL_OK || result == StoredResult ? Ending::Final
                                                          : Ending::Fault;
  bytes.resize(before + static_cast<std::size_t>(run.LastOut - run.HandedOn));
  return r;
}

struct Piece {
  uint64_t Nominal = 0;   // byte where its search begins
  uint64_t Next = 0;      // the next piece's Nominal (or the data's size)
  bool Expected = false;  // Nominal is one of the caller's Starts
  // Results, written by the task.
  bool Found = false;
  uint64_t StartBit = 0;
  PieceResult Result;
  PieceBuffer<uint16_t> Marked;  // markers in front, then the marked output
  std::size_t MarkedCount = 0;
  PieceBuffer<uint8_t> Bytes;    // the output after the marked one
  // With INFL_BUFFER_SUM, the check values of each SumBlock bytes of the filled in marked output
  // (once ResolvedOk) and of Bytes, each from the value of no bytes.
  std::vector<uint32_t> FilledSums, BytesSums;
  // The markers filled in from the piece before's last bytes, by whichever thread finds both
  // pieces decoded; the main thread takes them only where that piece was taken as it stands.
  // They are written over the symbols, from the start of the marked output (Filled()).
  bool ResolvedOk = false;
  uint8_t* Filled() { return reinterpret_cast<uint8_t*>(Marked.data() + HistoryBytes); }
  std::vector<uint8_t> TailBytes;  // the last HistoryBytes bytes before EndBit, once TailReady
  bool OwnTail = false;            // they come from Bytes alone
  // Under the lock.
  bool Ready = false;      // decoded
  bool TailReady = false;
  bool Resolving = false;
  bool Settled = false;    // resolved, or given up
};

struct Split {
  INFL_BUFFER& Job;
  const uint8_t* Data;
  uint64_t Size;
  uint64_t Cap;
  std::vector<Piece> Pieces;
  std::size_t Window = 2;

  std::mutex Lock;
  std::condition_variable Done, Room;
  std::size_t NextTask = 1;  // piece 0 is decoded in order
  std::size_t Released = 0;
  bool Quit = false;

  // In order, on the calling thread.
  uint64_t Bit = 0;       // the last boundary reached in order
  uint64_t Produced = 0;  // output before it
  uint64_t Handed = 0;    // output handed to the caller (whole rounds)
  uint32_t Sum = 0;       // the check value of the output handed on (INFL_BUFFER_SUM)
  // The piece last taken whose TailBytes are the output's last bytes (SIZE_MAX: none): the
  // filling in of the one after it holds.
  std::size_t ChainPiece = SIZE_MAX;
  bool LastStored = false;  // the block before Bit was stored
  std::vector<uint8_t> Tail;     // the last min(Produced, 32768) bytes
  std::vector<uint8_t> Pending;  // output after the last whole round
  std::vector<uint8_t> Scratch;
  unsigned Refusal = 0;
  // Buffers of released pieces, for the next ones: their memory is mapped already.
  std::vector<PieceBuffer<uint16_t>> FreeMarked;
  std::vector<PieceBuffer<uint8_t>> FreeBytes;
  template <typename T>
  PieceBuffer<T> Reuse(std::vector<PieceBuffer<T>>& pool) {
    std::lock_guard<std::mutex> lock(Lock);
    if (pool.empty()) return {};
    PieceBuffer<T> v = std::move(pool.back());
    pool.pop_back();
    v.clear();
    return v;
  }

  explicit Split(INFL_BUFFER& job) : Job(job), Data(job.Data), Size(job.Size), Cap(0), Sum(job.Sum), Summing(kestrane::Summing(job)) {}
  const bool Summing;

  void RunTask(std::size_t j) noexcept;
  void Finished(std::size_t j);
  void Settle(std::size_t k);
  void Worker() noexcept;
  void Wait(std::size_t j);
  void Release(std::size_t j);
  void SumBlocks(const uint8_t* data, std::size_t count, std::vector<uint32_t>& sums) const;
  uint32_t SumRange(uint32_t sum, const uint8_t* data, std::size_t size, std::size_t from, std::size_t to,
                    const std::vector<uint32_t>* sums) const;
  bool Hand(const uint8_t* data, std::size_t count);
  bool Deliver(const uint8_t* data, std::size_t count, const std::vector<uint32_t>* sums = nullptr);
  bool TakePiece(Piece& p);
  bool DecodeGap(uint64_t stopBit);
  unsigned Rest();
};

void Split::RunTask(std::size_t j) noexcept {
  Piece& p = Pieces[j];
  try {
    const bool wrong = (Job.Flags & INFL_SPLIT_WRONG_GUESSES) != 0;
    const uint64_t stop = j + 1 < Pieces.size() ? p.Next * 8 : UINT64_MAX;
    MarkedRun run;
    run.Out = Reuse(FreeMarked);
    p.Bytes = Reuse(FreeBytes);
    p.BytesSums.clear();
    uint64_t from = p.Nominal * 8;
    const uint64_t to = p.Next * 8;
    bool expected = p.Expected;
    for (;;) {
      uint64_t start;
      if (expected) {
        start = from;
      } else if (wrong && j % 3 == 1) {
        start = from + 1;  // hardly ever a block start
      } else {
        start = FindDynamicHeader(Data, Size, from, to, run.Tables);
        if (wrong && j % 3 == 2 && start != UINT64_MAX) start = FindDynamicHeader(Data, Size, start + 1, to, run.Tables);
      }
      expected = false;
      if (start == UINT64_MAX) return;
      DecodeMarked(Data, Size, start, stop, static_cast<std::size_t>(Cap), run);
      // A start whose first block does not decode was no start.
      if (run.End == Ending::Fault && run.LastBit == start && !wrong) {
        from = start + 1;
        continue;
      }
      p.StartBit = start;
      break;
    }
    p.Found = true;
    p.MarkedCount = run.LastCount;
    p.Result.End = run.End;
    p.Result.EndBit = run.LastBit;
    p.Result.LastStored = run.LastStored;
    if (run.End == Ending::Clean) {
      uint8_t history[HistoryBytes];
      for (unsigned k = 0; k < HistoryBytes; ++k)
        history[k] = static_cast<uint8_t>(run.Out[run.LastCount - HistoryBytes + k]);
      const uint64_t marked = run.LastCount - HistoryBytes;
      p.Bytes.reserve(static_cast<std::size_t>(std::min<uint64_t>(Cap, (p.Next - p.Nominal) * 4)));
      // Any place past the first round will do: the output is known to be so far in.
      p.Result = RunPieceDirect(Data, Size, run.LastBit, run.LastStored, stop, Cap > marked ? Cap - marked : 0, 2 * WindowBytes,
                                history, p.Bytes);
      if (Summing) SumBlocks(p.Bytes.data(), p.Bytes.size(), p.BytesSums);
    }
    p.Marked = std::move(run.Out);
  } catch (...) {  // out of memory: the piece is decoded in order
    p.Found = false;
  }
}

void Split::Worker() noexcept {
  std::unique_lock<std::mutex> lock(Lock);
  for (;;) {
    Room.wait(lock, [&] { return Quit || NextTask >= Pieces.size() || NextTask < Released + Window; });
    if (Quit || NextTask >= Pieces.size()) return;
    const std::size_t j = NextTask++;
    lock.unlock();
    RunTask(j);
    Finished(j);
    lock.lock();
  }
}

// Piece j is decoded: its last bytes, when its own output holds them, and the markers of it
// and of the piece after it filled in where the bytes before them are known.
void Split::Finished(std::size_t j) {
  Piece& p = Pieces[j];
  if (p.Found && p.Bytes.size() >= HistoryBytes) {
    try {
      p.TailBytes.assign(p.Bytes.end() - HistoryBytes, p.Bytes.end());
      p.OwnTail = true;
    } catch (...) {
      // Without them the piece after it is filled in on the calling thread.
    }
  }
  {
    std::lock_guard<std::mutex> lock(Lock);
    p.Ready = true;
    p.TailReady = p.OwnTail;
    Done.notify_all();
  }
  Settle(j);
  if (p.OwnTail) Settle(j + 1);
}

void Split::Settle(std::size_t k) {
  std::unique_lock<std::mutex> lock(Lock);
  while (k < Pieces.size() && k > 0) {
    Piece& q = Pieces[k];
    const Piece& prev = Pieces[k - 1];
    if (!q.Ready || q.Settled || q.Resolving || !prev.TailReady) return;
    q.Resolving = true;
    lock.unlock();
    bool newTail = false;
    try {
      if (q.Found && prev.Result.EndBit == q.StartBit) {
        const std::size_t marked = q.MarkedCount - HistoryBytes;
        // Every symbol's byte in one table: the bytes themselves, then the ones before.
        uint8_t bytes[MarkerBase + HistoryBytes];
        for (unsigned v = 0; v < MarkerBase; ++v) bytes[v] = static_cast<uint8_t>(v);
        std::memcpy(bytes + MarkerBase, prev.TailBytes.data(), HistoryBytes);
        // Over the symbols, a stretch at a time: its bytes end before the next one's symbols.
        const uint16_t* in = q.Marked.data() + HistoryBytes;
        uint8_t* const out = q.Filled();
        uint8_t stretch[4096];
        static_assert(SumBlock % sizeof stretch == 0);
        q.FilledSums.clear();
        if (Summing) q.FilledSums.reserve(marked / SumBlock + 1);
        uint32_t sum = Job.Sum;
        for (std::size_t i = 0; i < marked; i += sizeof stretch) {
          const std::size_t n = std::min(marked - i, sizeof stretch);
          FillIn(in + i, n, bytes, stretch);
          std::memcpy(out + i, stretch, n);
          if (!Summing) continue;
          sum = Job.SumProc(sum, stretch, n);
          if ((i + n) % SumBlock == 0 || i + n == marked) {
            q.FilledSums.push_back(sum);
            sum = Job.Sum;
          }
        }
        q.ResolvedOk = true;
        if (!q.OwnTail) {
          std::vector<uint8_t> joined(prev.TailBytes);
          joined.insert(joined.end(), out, out + marked);
          joined.insert(joined.end(), q.Bytes.begin(), q.Bytes.end());
          q.TailBytes.assign(joined.end() - HistoryBytes, joined.end());
          newTail = true;
        }
      }
    } catch (...) {
      // Out of memory for its last bytes, after the filling in: the piece after it is filled
      // in on the calling thread.
      newTail = false;
    }
    lock.lock();
    q.Resolving = false;
    q.Settled = true;
    if (newTail) q.TailReady = true;
    Done.notify_all();
    if (!newTail) return;
    ++k;
  }
}

// Waits for piece j, running tasks in the meantime when there are any to run.
void Split::Wait(std::size_t j) {
  std::unique_lock<std::mutex> lock(Lock);
  while (!Pieces[j].Ready) {
    if (NextTask < Pieces.size() && NextTask <= j + Window / 2 && NextTask < Released + Window) {
      const std::size_t t = NextTask++;
      lock.unlock();
      RunTask(t);
      Finished(t);
      lock.lock();
      continue;
    }
    Done.wait(lock);
  }
}

void Split::Release(std::size_t j) {
  Piece& p = Pieces[j];
  {
    std::unique_lock<std::mutex> lock(Lock);
    Done.wait(lock, [&] { return !p.Resolving; });
    p.Settled = true;
  }
  std::lock_guard<std::mutex> lock(Lock);
  // At most a window's worth kept; TailBytes stay, as the next piece's filling in may read them.
  if (FreeMarked.size() < Window && p.Marked.capacity() != 0) FreeMarked.push_back(std::move(p.Marked));
  if (FreeBytes.size() < Window && p.Bytes.capacity() != 0) FreeBytes.push_back(std::move(p.Bytes));
  PieceBuffer<uint16_t>().swap(p.Marked);
  PieceBuffer<uint8_t>().swap(p.Bytes);
  Released = j + 1;
  Room.notify_all();
}

// The check values of each SumBlock bytes of `data`.
void Split::SumBlocks(const uint8_t* data, std::size_t count, std::vector<uint32_t>& sums) const {
  sums.clear();
  sums.reserve(count / SumBlock + 1);
  for (std::size_t at = 0; at < count; at += SumBlock) sums.push_back(Job.SumProc(Job.Sum, data + at, std::min(SumBlock, count - at)));
}

// `sum` extended over data[from, to) of `size` bytes, with the values of its blocks (SumBlocks)
// where whole blocks lie in the range.
uint32_t Split::SumRange(uint32_t sum, const uint8_t* data, std::size_t size, std::size_t from, std::size_t to,
                         const std::vector<uint32_t>* sums) const {
  while (from < to) {
    const std::size_t block = from / SumBlock, blockEnd = std::min((block + 1) * SumBlock, size);
    const std::size_t end = std::min(to, blockEnd);
    if (sums != nullptr && block < sums->size() && from == block * SumBlock && end == blockEnd)
      sum = Job.JoinProc(sum, (*sums)[block], end - from);
    else
      sum = Job.SumProc(sum, data + from, end - from);
    from = end;
  }
  return sum;
}

// One whole round to the caller; false when it refused it.
bool Split::Hand(const uint8_t* data, std::size_t count) {
  const unsigned r = Job.Output(Job.User, data, count);
  Handed += count;
  if (r == 0) return true;
  Refusal = r;
  return false;
}

// Hands confirmed output on in whole rounds, the check value following what is handed; false
// when the caller refused it. `sums`: the values of the output's blocks, when known already.
bool Split::Deliver(const uint8_t* data, std::size_t count, const std::vector<uint32_t>* sums) {
  Produced += count;
  // The tail: the last 32768 bytes.
  if (count >= WindowBytes) {
    Tail.assign(data + count - WindowBytes, data + count);
  } else {
    Tail.insert(Tail.end(), data, data + count);
    if (Tail.size() > WindowBytes) Tail.erase(Tail.begin(), Tail.end() - WindowBytes);
  }
  std::size_t at = 0;
  if (!Pending.empty()) {
    at = std::min<std::size_t>(count, WindowBytes - Pending.size());
    Pending.insert(Pending.end(), data, data + at);
    if (Pending.size() < WindowBytes) return true;
    if (Summing) Sum = Job.SumProc(Sum, Pending.data(), WindowBytes);
    if (!Hand(Pending.data(), WindowBytes)) return false;
    Pending.clear();
  }
  const std::size_t rounds = (count - at) / WindowBytes * WindowBytes;
  if (Summing) Sum = SumRange(Sum, data, count, at, at + rounds, sums);
  for (const std::size_t end = at + rounds; at < end; at += WindowBytes)
    if (!Hand(data + at, WindowBytes)) return false;
  Pending.insert(Pending.end(), data + at, data + count);
  return true;
}

// Piece p starts where the output in order stands: its markers filled in, its output handed on.
// False when it copies from before the stream's start (the decoding in order tells how that
// ends) or the caller refused its output.
bool Split::TakePiece(Piece& p) {
  bool resolved;
  {
    std::unique_lock<std::mutex> lock(Lock);
    Done.wait(lock, [&] { return !p.Resolving; });
    const auto index = static_cast<std::size_t>(&p - Pieces.data());
    resolved = p.Settled && p.ResolvedOk && ChainPiece + 1 == index && Produced >= HistoryBytes;
    p.Settled = true;
    ChainPiece = resolved || p.OwnTail ? index : SIZE_MAX;
  }
  const std::size_t marked = p.MarkedCount - HistoryBytes;
  const bool lastStored = p.Result.EndBit != Bit ? p.Result.LastStored : LastStored;
  if (resolved) {
    Bit = p.Result.EndBit;
    LastStored = lastStored;
    if (!Deliver(p.Filled(), marked, &p.FilledSums)) return false;
    return Deliver(p.Bytes.data(), p.Bytes.size(), &p.BytesSums);
  }
  if (p.ResolvedOk) return false;  // filled in from other bytes, its symbols gone: decoded again
  Scratch.resize(marked);
  const std::size_t known = Tail.size();
  const std::size_t unknown = HistoryBytes - known;  // markers below this lie before the start
  const uint16_t* in = p.Marked.data() + HistoryBytes;
  const uint8_t* tail = Tail.data();
  uint16_t bad = 0;
  for (std::size_t i = 0; i < marked; ++i) {
    const uint16_t v = in[i];
    if (v < MarkerBase) {
      Scratch[i] = static_cast<uint8_t>(v);
    } else {
      const std::size_t k = v - MarkerBase;
      bad |= k < unknown;
      Scratch[i] = k < unknown ? 0 : tail[k - unknown];
    }
  }
  if (bad != 0) {
    ChainPiece = SIZE_MAX;
    return false;
  }
  Bit = p.Result.EndBit;
  LastStored = lastStored;
  if (!Deliver(Scratch.data(), marked)) return false;
  return Deliver(p.Bytes.data(), p.Bytes.size(), &p.BytesSums);
}

// Decodes in order from Bit to a block boundary at or past stopBit; false when the decoding
// in order must take over there, or the caller refused the output.
bool Split::DecodeGap(uint64_t stopBit) {
  // Its output goes on as it is decoded: nothing of it is kept but the block being decoded.
  auto handOn = [](void* context, const uint8_t* data, std::size_t count) {
    return static_cast<Split*>(context)->Deliver(data, count);
  };
  PieceBuffer<uint8_t> bytes;
  bytes.reserve(std::size_t{1} << 20);
  const PieceResult r = RunPieceDirect(Data, Size, Bit, LastStored, stopBit, Cap, Produced, Tail.data(), bytes, handOn, this);
  if (Refusal != 0) return false;
  if (r.EndBit != Bit) LastStored = r.LastStored;
  Bit = r.EndBit;
  ChainPiece = SIZE_MAX;
  if (!Deliver(bytes.data(), bytes.size())) return false;
  return r.End == Ending::Stopped || r.End == Ending::Full;
}

// The decoder resumed at Bit, with the input buffer and the window as the decoding in order
// has them there, for the rest of the stream.
unsigned Split::Rest() {
  const uint64_t size = Job.InBufSize;
  const uint64_t startByte = Bit / 8;
  // The buffer that holds the last byte taken up (the decoder reads the next only for a bit
  // it needs).
  const uint64_t last = Bit % 8 != 0 ? startByte : startByte - 1;
  DirectRun run;
  SetUp(run, Data, Size, Job.InBufSize);
  run.StartBit = Bit;
  run.BufferStart = last / size * size;
  run.Produced = Produced;
  run.Tail = Tail.data();
  run.LastStored = LastStored;
  run.Job = &Job;
  if (Summing) run.Sum = &Sum;
  const unsigned result = Run(run);
  Job.Fetched = run.Position;
  Job.InCount = run.Record.InCount;
  std::memcpy(Job.Left, &run.Record.InData, 4);
  return result;
}

}  // namespace

void* AllocatePieceMemory(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t Huge = std::size_t{2} << 20;
  if (bytes >= 2 * Huge) {
    const std::size_t rounded = (bytes + Huge - 1) / Huge * Huge;
    void* p = std::aligned_alloc(Huge, rounded);
    if (p != nullptr) madvise(p, rounded, MADV_HUGEPAGE);
    return p;
  }
#endif
  return std::malloc(bytes != 0 ? bytes : 1);
}

unsigned DecodeBufferSplit(INFL_BUFFER& job) noexcept {
  uint64_t handed = 0;
  unsigned refusal = 0;
  bool confirmedAll = false, failed = false;
  unsigned result = 0;
  try {
    // The decoding in order takes over for good at the first stored block, so a stream that
    // begins with one goes in order at once: the pieces' searches for a block start, over raw
    // bytes that hold none, would cost many times the copy.
    if (job.Size == 0 || (job.Data[0] & 6) == 0) return DecodeBufferInOrder(job);
    Split split(job);
    const unsigned threads = job.Threads > 1 ? job.Threads : 1;
    const uint64_t pieceSize = std::max<uint64_t>(job.PieceSize != 0 ? job.PieceSize : DefaultPieceSize(job.Size, threads), 64);
    split.Cap = PieceOutputCap(pieceSize);
    // Nominal starts: the caller's, and a grid between them.
    std::vector<std::pair<uint64_t, bool>> starts;
    for (uint32_t i = 0; i < job.StartCount && job.Starts != nullptr; ++i)
      if (job.Starts[i] > 0 && job.Starts[i] < job.Size) starts.emplace_back(job.Starts[i], true);
    for (uint64_t at = pieceSize; at < job.Size; at += pieceSize) {
      bool near = false;
      for (const auto& s : starts)
        if (s.second && (s.first > at ? s.first - at : at - s.first) < pieceSize / 2) near = true;
      if (!near) starts.emplace_back(at, false);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 starts.end());
    split.Pieces.resize(starts.size() + 1);
    for (std::size_t j = 0; j < split.Pieces.size(); ++j) {
      Piece& p = split.Pieces[j];
      p.Nominal = j == 0 ? 0 : starts[j - 1].first;
      p.Expected = j != 0 && starts[j - 1].second;
      p.Next = j < starts.size() ? starts[j].first : job.Size;
    }
    split.Window = std::size_t{threads} + 2;
    split.Tail.reserve(2 * WindowBytes);
    split.Pending.reserve(WindowBytes);

    std::vector<std::thread> workers;
    try {
      for (unsigned t = 1; t < threads && t < split.Pieces.size(); ++t) workers.emplace_back([&split] { split.Worker(); });
    } catch (const std::system_error&) {
      // Fewer threads: the calling one runs the tasks that are left.
    }
    auto stopWorkers = [&] {
      {
        std::lock_guard<std::mutex> lock(split.Lock);
        split.Quit = true;
      }
      split.Room.notify_all();
      for (auto& w : workers) w.join();
      workers.clear();
    };

    try {
      bool going = split.DecodeGap(split.Pieces.size() > 1 ? split.Pieces[0].Next * 8 : UINT64_MAX);
      if (split.Pieces.size() > 1) {
        // The first piece's last bytes, for the filling in of the second.
        Piece& first = split.Pieces[0];
        first.TailBytes.assign(HistoryBytes - split.Tail.size(), 0);
        first.TailBytes.insert(first.TailBytes.end(), split.Tail.begin(), split.Tail.end());
        first.Result.EndBit = split.Bit;
        first.Found = true;
        {
          std::lock_guard<std::mutex> lock(split.Lock);
          first.Ready = first.TailReady = first.Settled = true;
        }
        split.ChainPiece = 0;
        split.Settle(1);
      }
      std::size_t j = 1;
      while (going) {
        if (j >= split.Pieces.size()) break;
        split.Wait(j);
        Piece& p = split.Pieces[j];
        if (!p.Found || p.StartBit < split.Bit) {
          split.Release(j++);
          continue;
        }
        if (p.StartBit == split.Bit) {
          const bool taken = split.TakePiece(p);
          if (split.Refusal != 0) break;
          const Ending end = p.Result.End;
          split.Release(j++);
          if (!taken) {
            going = split.DecodeGap(j < split.Pieces.size() ? split.Pieces[j].Nominal * 8 : UINT64_MAX);
            continue;
          }
          ++job.Pieces;
          if (end == Ending::Final) break;
          continue;  // stopped where the next should start; or short of it, or at a fault, and the gap follows
        }
        // No piece starts here: in order up to the next one's start.
        ++job.Redone;
        going = split.DecodeGap(p.StartBit);
      }
    } catch (...) {
      failed = true;
    }
    stopWorkers();
    handed = split.Handed;
    refusal = split.Refusal;
    if (refusal == 0 && !failed) {
      result = split.Bit == 0 ? DecodeBufferInOrder(job) : split.Rest();
      if (split.Bit != 0 && split.Summing) job.Sum = split.Sum;
      confirmedAll = true;
    }
  } catch (...) {
    // Out of memory or threads: the decoding in order, past what was handed on already.
  }
  if (confirmedAll) return result;
  const uint32_t pieces = job.Pieces, redone = job.Redone;
  result = DecodeBufferInOrder(job, handed, refusal);
  job.Pieces = pieces;
  job.Redone = redone;
  return result;
}

}  // namespace kestrane
