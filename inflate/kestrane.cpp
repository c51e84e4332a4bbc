// The exports of KESTRANE and the frame of INFL_READDATA: allocation, the working state, the
// callbacks, the left-over input.
#include "kestrane.h"

#include <cstring>

#include "Allocate.h"
#include "Stream.h"

namespace kestrane {
namespace {

const char CopyrightText[] = "@(#) KESTRANE inflate library 1.0, RFC 1951 DEFLATE decoder";

}  // namespace
}  // namespace kestrane

extern "C" {

uint16_t INFL_GETDLLVERSION(void) { return 0; }

const char* INFL_GETCOPYRIGHT(void) { return kestrane::CopyrightText + 5; }

uint16_t INFL_GETRECORDSIZE(void) { return static_cast<uint16_t>(sizeof(INFL_RECORD)); }

uint16_t WEP(uint16_t) { return 1; }

}  // extern "C"

namespace kestrane {

// INFL_READDATA, steps 1 to 11. noexcept: should a callback throw, the process ends here rather
// than unwinding through C callers.
unsigned ReadData(INFL_RECORD* record, const ReadDataHooks* hooks) noexcept {
  INFL_RECORD& r = *record;
  r.InBuf = nullptr;
  r.Window = nullptr;
  if (r.InBufSize < INFL_MIN_INBUFSIZE || r.InBufSize > INFL_MAX_INBUFSIZE) return INFL_BAD_BUFSIZE;
  if (r.WindowSize == 0 || (r.WindowSize & (r.WindowSize - 1)) != 0) return INFL_BAD_BUFSIZE;
  r.ReadProcCopy = r.ReadProc;
  r.WriteProcCopy = r.WriteProc;

  // The room for a copy of the last round, the window's slots and the slack that word copies
  // may write over (see Stream), in one allocation. None of it is cleared: a distance may
  // reach only bytes decoded in this call (farther is invalid data), and the copy is written
  // before any of it is read.
  const unsigned windowSize = r.WindowSize;
  auto* history =
      static_cast<uint8_t*>(AllocateUninitialised(std::size_t{RoundSlots + 1} * windowSize + WindowSlack));
  if (history == nullptr) return INFL_NO_MEMORY;
  uint8_t* const window = history + windowSize;
  r.Window = window;
  r.WinEnd = static_cast<uint16_t>(windowSize);
  r.WinMask = static_cast<uint16_t>(windowSize - 1);
  const uint16_t bufferSize = r.InBufSize;
  auto* inBuf = static_cast<uint8_t*>(AllocateUninitialised(std::size_t{2} * bufferSize));  // two halves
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

  Stream s;
  s.Record = record;
  s.BufferSize = bufferSize;
  s.Load();
  s.InHalves = inBuf;
  s.Slots = window;
  s.SlotsEnd = window + std::size_t{RoundSlots} * windowSize;

  if (hooks != nullptr && hooks->Prepare != nullptr) hooks->Prepare(s, hooks->Context);
  unsigned result = DecodeBlocks(s);
  if (s.Direct) s.MakeWindow();  // the stored bytes still waiting, for the last flush
  if (hooks != nullptr && hooks->Finish != nullptr) hooks->Finish(s, result, hooks->Context);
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

}  // namespace kestrane

extern "C" uint16_t INFL_READDATA(INFL_RECORD* record) {
  return static_cast<uint16_t>(kestrane::ReadData(record, nullptr));
}
