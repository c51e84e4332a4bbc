// INFL_DECODEBUFFER: the whole-buffer entry. The decoding in order runs INFL_READDATA itself over
// the buffer, with reads of the caller's size, so that its results are INFL_READDATA's by
// construction; large data on several threads goes in pieces (Split.cpp).
#include <cstring>

#include "Split.h"
#include "kestrane.h"

namespace kestrane {
namespace {

// The record first, so that a callback's record pointer is the reader's too.
struct BufferReader {
  INFL_RECORD Record;
  INFL_BUFFER* Job;
  uint64_t Position;  // bytes of Data delivered so far
  uint64_t Skip;      // output not handed on again
  unsigned Refusal;   // the result of the output that ends at Skip, when not 0
  uint64_t Seen;      // output offered so far
  uint32_t Sum;       // over Seen, with INFL_BUFFER_SUM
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
  const uint64_t seen = reader.Seen;
  reader.Seen += record->OutCount;
  // The bytes handed on before count too: they are the same bytes.
  if (Summing(*reader.Job)) reader.Sum = reader.Job->SumProc(reader.Sum, record->OutData, record->OutCount);
  if (reader.Seen <= reader.Skip) return reader.Seen == reader.Skip ? static_cast<uint16_t>(reader.Refusal) : 0;
  // A run that the refused one ended within was refused.
  if (seen < reader.Skip && reader.Refusal != 0) return static_cast<uint16_t>(reader.Refusal);
  const auto skip = static_cast<std::size_t>(seen < reader.Skip ? reader.Skip - seen : 0);
  return reader.Job->Output(reader.Job->User, record->OutData + skip, record->OutCount - skip);
}

}  // namespace

unsigned DecodeBufferInOrder(INFL_BUFFER& job, uint64_t skip, unsigned refusal) noexcept {
  BufferReader reader{};
  reader.Job = &job;
  reader.Skip = skip;
  reader.Refusal = refusal;
  reader.Sum = job.Sum;
  reader.Record.ReadProc = ReadBuffer;
  reader.Record.WriteProc = WriteBuffer;
  reader.Record.InBufSize = job.InBufSize;
  reader.Record.WindowSize = 32768;
  const unsigned result = INFL_READDATA(&reader.Record);
  job.Fetched = reader.Position;
  job.InCount = reader.Record.InCount;
  std::memcpy(job.Left, &reader.Record.InData, 4);
  if (Summing(job)) job.Sum = reader.Sum;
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
  const bool split = (job->Flags & INFL_SPLIT_ALWAYS) != 0 || (job->Threads > 1 && job->Size >= kestrane::SplitThreshold);
  return static_cast<uint16_t>(split ? kestrane::DecodeBufferSplit(*job) : kestrane::DecodeBufferInOrder(*job));
}
