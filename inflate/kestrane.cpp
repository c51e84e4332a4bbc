// The exports of KESTRANE and the frame of INFL_READDATA: allocation, the working state, the
// callbacks, the left-over input.
#include "kestrane.h"

#include <cstring>

#include "Allocate.h"
#include "Stream.h"

namespace kestrane {
namespace {

// The record whose working state the library holds on this thread. A callback that runs
// INFL_READDATA on another record changes it; the outer call notices and reloads its own.
thread_local INFL_RECORD* CurrentRecord = nullptr;

const char CopyrightText[] = "@(#) KESTRANE inflate library 1.0, RFC 1951 DEFLATE decoder";

uint64_t LowBits(unsigned n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// After a callback: if another decode ran on this thread in between, make our record current
// again and take the working state from it.
void Resume(Stream& s) noexcept {
  if (CurrentRecord != s.Record) {
    CurrentRecord = s.Record;
    s.Load();
  }
}

}  // namespace

void Stream::Load() noexcept {
  INFL_RECORD& r = *Record;
  InBuf = r.InBuf;
  In = InBuf + r.InPos;
  InEnd = InBuf + r.InLen;
  BitBuf = r.BitBuf;
  BitCount = r.BitCount;
  InputEnded = r.InputEnded != 0;
  Window = r.Window;
  Out = Window + r.WinPos;
  WinEnd = Window + r.WinEnd;
  WinSize = static_cast<unsigned>(r.WinMask) + 1;
}

void Stream::Store(bool giveBack) noexcept {
  if (giveBack && FillerBits == 0) {
    // The last whole bytes fetched are the ones before In, as far as this buffer goes back.
    unsigned back = BitCount / 8;
    const auto inPos = static_cast<unsigned>(In - InBuf);
    if (back > inPos) back = inPos;
    In -= back;
    BitCount -= back * 8;
  }
  BitBuf &= LowBits(BitCount);

  INFL_RECORD& r = *Record;
  r.WinPos = static_cast<uint16_t>(Out - Window);
  r.InPos = static_cast<uint16_t>(In - InBuf);
  r.InLen = static_cast<uint16_t>(InEnd - InBuf);
  r.BitBuf = static_cast<uint32_t>(BitBuf);
  r.BitCount = static_cast<uint8_t>(BitCount);
  r.InputEnded = InputEnded ? 1 : 0;
}

unsigned Stream::Flush(unsigned n) noexcept {
  Store(true);
  INFL_RECORD& r = *Record;
  r.OutCount = static_cast<uint16_t>(n);
  r.OutData = Window;
  const unsigned result = r.WriteProcCopy(&r);
  Resume(*this);
  return result;
}

void Stream::FetchByte() noexcept {
  if (In == InEnd && !InputEnded) {
    Store(false);
    INFL_RECORD& r = *Record;
    r.InCount = BufferSize;
    r.InData = InBuf;
    unsigned n = r.ReadProcCopy(&r);
    Resume(*this);
    if (n > BufferSize) n = BufferSize;  // never trust a count beyond the buffer
    if (n == 0) InputEnded = true;
    In = InBuf;
    InEnd = InBuf + n;
    r.InPos = 0;
    r.InLen = static_cast<uint16_t>(n);
    r.InputEnded = InputEnded ? 1 : 0;
  }
  if (In < InEnd) {
    BitBuf = (BitBuf & LowBits(BitCount)) | uint64_t{*In++} << BitCount;
  } else {
    BitBuf &= LowBits(BitCount);
    FillerBits += 8;
  }
  BitCount += 8;
}

}  // namespace kestrane

extern "C" {

uint16_t INFL_GETDLLVERSION(void) { return 0; }

const char* INFL_GETCOPYRIGHT(void) { return kestrane::CopyrightText + 5; }

uint16_t INFL_GETRECORDSIZE(void) { return static_cast<uint16_t>(sizeof(INFL_RECORD)); }

uint16_t WEP(uint16_t) { return 1; }

}  // extern "C"

namespace kestrane {
namespace {

// INFL_READDATA, steps 1 to 11. noexcept: should a callback throw, the process ends here rather
// than unwinding through C callers.
unsigned ReadData(INFL_RECORD* record) noexcept {
  INFL_RECORD& r = *record;
  r.InBuf = nullptr;
  r.Window = nullptr;
  if (r.InBufSize < INFL_MIN_INBUFSIZE || r.InBufSize > INFL_MAX_INBUFSIZE) return INFL_BAD_BUFSIZE;
  if (r.WindowSize == 0 || (r.WindowSize & (r.WindowSize - 1)) != 0) return INFL_BAD_BUFSIZE;
  r.ReadProcCopy = r.ReadProc;
  r.WriteProcCopy = r.WriteProc;

  // The window comes after the room for a copy of its previous round (see Stream), in one
  // allocation. The window is cleared; the copy is written before any of it is read.
  const unsigned windowSize = r.WindowSize;
  auto* history = static_cast<uint8_t*>(AllocateUninitialised(std::size_t{2} * windowSize));
  if (history == nullptr) return INFL_NO_MEMORY;
  uint8_t* const window = history + windowSize;
  std::memset(window, 0, windowSize);
  r.Window = window;
  r.WinEnd = static_cast<uint16_t>(windowSize);
  r.WinMask = static_cast<uint16_t>(windowSize - 1);
  const uint16_t bufferSize = r.InBufSize;
  auto* inBuf = static_cast<uint8_t*>(AllocateUninitialised(bufferSize));
  if (inBuf == nullptr) {
    Release(history);
    r.Window = nullptr;
    return INFL_NO_MEMORY;
  }
  r.InBuf = inBuf;
  r.InPos = 0;
  r.InLen = 0;
  r.WinPos = 0;
  r.BitCount = 0;
  r.BitBuf = 0;
  CurrentRecord = record;

  Stream s;
  s.Record = record;
  s.BufferSize = bufferSize;
  s.Load();

  unsigned result = DecodeBlocks(s);
  if (result == INFL_OK && s.Out != s.Window) result = s.Flush(static_cast<unsigned>(s.Out - s.Window));

  // Left-over input: whole unused real bytes in the bit buffer, then the rest of the buffer.
  uint8_t first[4] = {};
  unsigned count = 0;
  if (result != INFL_INPUT_ENDED) {
    s.Store(true);  // gives back what came from the current buffer
    const unsigned real = s.RealBits();
    const unsigned partial = real % 8;
    for (unsigned k = 0; k < real / 8; ++k, ++count)
      if (count < 4) first[count] = static_cast<uint8_t>(s.BitBuf >> (partial + 8 * k));
    for (const uint8_t* p = s.In; p < s.InEnd; ++p, ++count)
      if (count < 4) first[count] = *p;
      else {
        count += static_cast<unsigned>(s.InEnd - p);
        break;
      }
  }
  r.InCount = static_cast<uint16_t>(count);
  Release(history);
  r.Window = nullptr;
  std::memcpy(&r.InData, first, count < 4 ? count : 4);
  Release(inBuf);
  r.InBuf = nullptr;
  return result;
}

}  // namespace
}  // namespace kestrane

extern "C" uint16_t INFL_READDATA(INFL_RECORD* record) {
  return static_cast<uint16_t>(kestrane::ReadData(record));
}
