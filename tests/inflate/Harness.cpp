/*
 * Drives one decode through C callbacks and turns what they see into a plain result that tests can
 * compare. A session wraps the control record, and the callbacks get back to it from the record
 * pointer alone. They note broken expectations in the run's flags instead of asserting, so the
 * test decides what matters. Left-over input is picked up from the record once the call has
 * returned. The zlib helper makes the matching compressed input.
 */
#include "Harness.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace kestrane::test {
namespace {

struct Session {
  INFL_RECORD Record;  // first, so that a callback finds its session from the record
  const Bytes* Input;
  std::size_t Position = 0;
  InflateOptions Options;
  InflateRun* Run;
  bool Ended = false;
};

Session& Of(INFL_RECORD* r) { return *reinterpret_cast<Session*>(r); }

void CheckState(Session& s) {
  const INFL_RECORD& r = s.Record;
  if (r.BitCount > 31 || r.InPos > r.InLen || r.WinPos > s.Options.WindowSize || r.InBuf == nullptr ||
      r.Window == nullptr || r.ReadProcCopy != r.ReadProc || r.WriteProcCopy != r.WriteProc)
    s.Run->StateConsistent = false;
}

// A return of 0 reports the end of input, and Ended then exposes later reads and writes. Each call
// must offer the whole input buffer from its start, however little the previous read delivered.
uint16_t Reader(INFL_RECORD* r) {
  Session& s = Of(r);
  CheckState(s);
  ++s.Run->Reads;
  if (s.Ended) s.Run->ReadAfterEnd = true;
  if (r->InCount != s.Options.InBufSize || r->InData != r->InBuf) s.Run->StateConsistent = false;
  const std::size_t n = std::min({static_cast<std::size_t>(r->InCount), s.Options.Piece, s.Input->size() - s.Position});
  // Empty input may have a null data pointer, which memcpy must not be given even for zero bytes.
  if (n != 0) std::memcpy(r->InData, s.Input->data() + s.Position, n);
  s.Position += n;
  if (n == 0) s.Ended = true;
  return static_cast<uint16_t>(n);
}

uint16_t Writer(INFL_RECORD* r) {
  Session& s = Of(r);
  CheckState(s);
  if (s.Ended) s.Run->WriteAfterEnd = true;
  // The window's pending bytes, or stored data straight from the input, a window at most.
  const bool fromInput = r->OutData != r->Window;
  // Stored data may bypass the window only while nothing is pending there, or the output would
  // come out of order.
  if (fromInput ? r->WinPos != 0 || r->OutCount > s.Options.WindowSize : r->OutCount != r->WinPos)
    s.Run->StateConsistent = false;
  s.Run->Output.insert(s.Run->Output.end(), r->OutData, r->OutData + r->OutCount);
  s.Run->Writes.push_back(r->OutCount);
  s.Run->FromInput.push_back(fromInput);
  // The write is recorded first, so a refused one still counts in Writes and Output.
  if (static_cast<int>(s.Run->Writes.size()) - 1 == s.Options.RefuseWrite) return s.Options.RefuseValue;
  return 0;
}

}  // namespace

InflateRun Inflate(const Bytes& input, const InflateOptions& options) {
  InflateRun run;
  Session s{};
  s.Input = &input;
  s.Options = options;
  s.Run = &run;
  static_assert(offsetof(Session, Record) == 0);
  s.Record.ReadProc = Reader;
  s.Record.WriteProc = Writer;
  s.Record.InBufSize = options.InBufSize;
  s.Record.WindowSize = options.WindowSize;
  run.Result = INFL_READDATA(&s.Record);
  run.InCount = s.Record.InCount;
  run.Delivered = s.Position;
  // Copies the bytes of the field itself, not what it points to.
  std::memcpy(run.Tail, &s.Record.InData, 4);
  run.Freed = s.Record.InBuf == nullptr && s.Record.Window == nullptr;
  return run;
}

Bytes ZlibDeflate(const Bytes& data, int level, int strategy, int windowBits, int memLevel) {
  z_stream z{};
  // Negative window bits make zlib write raw DEFLATE data.
  deflateInit2(&z, level, Z_DEFLATED, -windowBits, memLevel, strategy);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace kestrane::test
