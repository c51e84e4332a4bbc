// INFL_DECODEBUFFER: the whole-buffer entry. The decoding in order runs INFL_READDATA itself over
// the buffer, with reads of the caller's size, so that its results are INFL_READDATA's by
// construction.
#include <cstring>

#include "kestrane.h"

namespace kestrane {
namespace {

// The record first, so that a callback's record pointer is the reader's too.
struct BufferReader {
  INFL_RECORD Record;
  INFL_BUFFER* Job;
  uint64_t Position;  // bytes of Data delivered so far
};
static_assert(offsetof(BufferReader, Record) == 0);

uint16_t ReadBuffer(INFL_RECORD* record) {
  auto& reader = *reinterpret_cast<BufferReader*>(record);
  const INFL_BUFFER& job = *reader.Job;
  const uint64_t left = job.Size - reader.Position;
  const auto count = static_cast<uint16_t>(left < record->InCount ? left : record->InCount);
  if (count != 0) std::memcpy(record->InData, job.Data + reader.Position, count);
  reader.Position += count;
  return count;
}

uint16_t WriteBuffer(INFL_RECORD* record) {
  auto& reader = *reinterpret_cast<BufferReader*>(record);
  return reader.Job->Output(reader.Job->User, record->OutData, record->OutCount);
}

}  // namespace

// Decodes the whole buffer in order on the calling thread.
unsigned DecodeBufferInOrder(INFL_BUFFER& job) noexcept {
  BufferReader reader{};
  reader.Job = &job;
  reader.Record.ReadProc = ReadBuffer;
  reader.Record.WriteProc = WriteBuffer;
  reader.Record.InBufSize = job.InBufSize;
  reader.Record.WindowSize = 32768;
  const unsigned result = INFL_READDATA(&reader.Record);
  job.Fetched = reader.Position;
  job.InCount = reader.Record.InCount;
  std::memcpy(job.Left, &reader.Record.InData, 4);
  return result;
}

}  // namespace kestrane

extern "C" uint16_t INFL_DECODEBUFFER(INFL_BUFFER* job) {
  job->Fetched = 0;
  job->InCount = 0;
  std::memset(job->Left, 0, sizeof job->Left);
  job->Pieces = 0;
  job->Redone = 0;
  if (job->InBufSize < INFL_MIN_INBUFSIZE || job->InBufSize > INFL_MAX_INBUFSIZE) return INFL_BAD_BUFSIZE;
  return static_cast<uint16_t>(kestrane::DecodeBufferInOrder(*job));
}
