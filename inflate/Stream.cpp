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

void Stream::GiveBack() noexcept {
  if (FillerBits != 0) return;
  // The last whole bytes fetched are the ones before In, as far as this buffer goes back.
  unsigned back = BitCount / 8;
  const auto inPos = static_cast<unsigned>(In - InBuf);
  if (back > inPos) back = inPos;
  In -= back;
  BitCount -= back * 8;
  BitBuf &= LowBits(BitCount);
}

void Stream::Store(bool giveBack) noexcept {
  if (giveBack) GiveBack();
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

void Stream::ReadInput() noexcept {
  if (In != InEnd || InputEnded) return;
  uint8_t* const next = InBuf == InHalves ? InHalves + BufferSize : InHalves;
  // Stored data handed on from the half about to be read into, or waiting there, must be in the
  // window first.
  auto inNext = [&](const Piece& p) { return p.Data >= next && p.Data < next + BufferSize; };
  bool overwrites = false;
  for (unsigned k = 0; Direct && k < PieceCount; ++k) overwrites |= inNext(Pieces[k]);
  for (unsigned k = 0; Direct && k < WaitingCount; ++k) overwrites |= inNext(Waiting[k]);
  if (overwrites) MakeWindow();
  Store(false);
  INFL_RECORD& r = *Record;
  InBuf = next;
  r.InBuf = next;
  r.InPos = 0;
  r.InLen = 0;
  r.InCount = BufferSize;
  r.InData = next;
  unsigned n = r.ReadProcCopy(&r);
  if (n > BufferSize) n = BufferSize;  // never trust a count beyond the buffer
  if (n == 0) InputEnded = true;
  In = InBuf;
  InEnd = InBuf + n;
  r.InLen = static_cast<uint16_t>(n);
  r.InputEnded = InputEnded ? 1 : 0;
}

void Stream::FetchByte() noexcept {
  ReadInput();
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
    CopiedFrom = Window;
  }
  WinEnd = Window + WinSize;
  Out = Window;
  Record->Window = Window;
  return result;
}

void Stream::KeepWritten(const uint8_t* data, unsigned n) noexcept {
  // Only the last WinSize bytes of output are kept.
  if (n >= WinSize) {
    data += n - WinSize;
    n = WinSize;
    PieceCount = 0;
    PieceBytes = 0;
  }
  Pieces[PieceCount++] = Piece{data, n};
  PieceBytes += n;
  unsigned first = 0;
  while (PieceBytes > WinSize) {
    const unsigned excess = PieceBytes - WinSize;
    Piece& p = Pieces[first];
    if (p.Size <= excess) {
      PieceBytes -= p.Size;
      ++first;
    } else {
      p.Data += excess;
      p.Size -= excess;
      PieceBytes -= excess;
    }
  }
  if (first != 0) {
    std::memmove(Pieces, Pieces + first, (PieceCount - first) * sizeof(Piece));
    PieceCount -= first;
  }
}

unsigned Stream::HandStored(unsigned n) noexcept {
  if (!Direct) {
    CopyHistory();  // the window's history then lies in one piece before Window (= Out)
    Direct = true;
    TailEnd = Out;
    PieceCount = 0;
    PieceBytes = 0;
    WaitingCount = 0;
    WaitingBytes = 0;
  }
  Waiting[WaitingCount++] = Piece{In, n};
  WaitingBytes += n;
  In += n;
  // A window's bytes go on only once all of them are at hand, as they would from the window.
  unsigned result = 0, done = 0;
  while (result == 0 && WaitingBytes >= WinSize) {
    for (unsigned left = WinSize; left > 0 && result == 0;) {
      Piece& p = Waiting[done];
      const unsigned take = p.Size < left ? p.Size : left;
      Store(true);
      INFL_RECORD& r = *Record;
      r.OutCount = static_cast<uint16_t>(take);
      r.OutData = const_cast<uint8_t*>(p.Data);
      result = r.WriteProcCopy(&r);
      Flushed += take;
      Wrapped = true;
      KeepWritten(p.Data, take);
      left -= take;
      WaitingBytes -= take;
      if (take == p.Size) {
        ++done;
      } else {
        p.Data += take;
        p.Size -= take;
      }
    }
  }
  if (done != 0) {
    std::memmove(Waiting, Waiting + done, (WaitingCount - done) * sizeof(Piece));
    WaitingCount -= done;
  }
  return result;
}

void Stream::MakeWindow() noexcept {
  Direct = false;
  if (PieceBytes != 0) {
    // A window went on from the input: it is the history, made in the round before the next slot
    // (the current window's slot, or the room before the first one), where the window's own
    // part of it, before TailEnd, may lie already.
    uint8_t* const next = WinEnd != SlotsEnd ? WinEnd : Slots;
    uint8_t* to = next - WinSize;
    const unsigned own = WinSize - PieceBytes;
    std::memmove(to, TailEnd - own, own);
    to += own;
    for (unsigned k = 0; k < PieceCount; ++k) {
      std::memcpy(to, Pieces[k].Data, Pieces[k].Size);
      to += Pieces[k].Size;
    }
    Window = next;
    WinEnd = next + WinSize;
    Out = next;
    HistoryCopied = true;
    Record->Window = Window;
  }
  // The bytes not yet written, fewer than a window, become the window's.
  for (unsigned k = 0; k < WaitingCount; ++k) {
    std::memcpy(Out, Waiting[k].Data, Waiting[k].Size);
    Out += Waiting[k].Size;
  }
  PieceCount = 0;
  PieceBytes = 0;
  WaitingCount = 0;
  WaitingBytes = 0;
}

// Only a round in the first slot needs the copy, of the last slot's round. It grows by at
// least HistoryStep bytes at a time, so that the code loops leave few matches to the byte-wise
// copy on its account.
void Stream::CopyPreviousRound(uint8_t* from) noexcept {
  constexpr std::ptrdiff_t HistoryStep = 4096;
  uint8_t* const lowest = Window - WinSize;
  if (CopiedFrom - from < HistoryStep) from = CopiedFrom - HistoryStep;
  if (from <= lowest) {
    from = lowest;
    HistoryCopied = true;
  }
  std::memcpy(from, SlotsEnd - (Window - from), static_cast<std::size_t>(CopiedFrom - from));
  CopiedFrom = from;
}

}  // namespace kestrane
