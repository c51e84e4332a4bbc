// The working state of one INFL_READDATA call: moving it between the record and the decoder,
// the callbacks, the input bytes and the window's history.
//
// The working state lives in the decoder's Stream on the call's own stack; the record is
// written before every callback, so that a callback sees it as the interface describes it.
// A callback that decodes another stream (on this thread or any other) uses a record and a
// Stream of its own, so nothing needs to be restored when it returns.
#include "Stream.h"

namespace kestrane {
namespace {

uint64_t LowBits(unsigned n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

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
  return r.WriteProcCopy(&r);
}

void Stream::FetchByte() noexcept {
  if (In == InEnd && !InputEnded) {
    Store(false);
    INFL_RECORD& r = *Record;
    r.InCount = BufferSize;
    r.InData = InBuf;
    unsigned n = r.ReadProcCopy(&r);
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


unsigned Stream::FlushFull() noexcept {
  const unsigned result = Flush(WinSize);
  Flushed += WinSize;
  Wrapped = true;
  if (WinEnd != SlotsEnd) {
    Window = WinEnd;  // the round just flushed is the history, where it stands
    HistoryCopied = true;
  } else {
    Window = Slots;
    HistoryCopied = false;
  }
  WinEnd = Window + WinSize;
  Out = Window;
  Record->Window = Window;
  return result;
}

// Only a round in the first slot needs the copy, of the last slot's round.
void Stream::CopyPreviousRound() noexcept {
  const auto at = static_cast<std::size_t>(Out - Window);
  std::memcpy(Window - WinSize + at, SlotsEnd - WinSize + at, WinSize - at);
  HistoryCopied = true;
}

}  // namespace kestrane
