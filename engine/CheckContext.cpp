#include "engine/CheckContext.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/Crc32.h"
#include "engine/Format.h"
#include "kestrane.h"

namespace quillet {

void AbortCheck() { throw CheckAborted{}; }

CheckContext::CheckContext() : ReadBuffer(ReadBufferSize) {
  inflateRecordSize_ = INFL_GETRECORDSIZE();
  // The record is sized as the library says and preceded by a pointer back to this context.
  std::size_t bytes = sizeof(RecordHeader) + inflateRecordSize_;
  std::size_t words = (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  inflateBlock_ = std::make_unique<std::max_align_t[]>(words);
  new (inflateBlock_.get()) RecordHeader{this};
  ResetCheckState();
}

CheckContext::~CheckContext() = default;

INFL_RECORD* CheckContext::InflateRecord() {
  return reinterpret_cast<INFL_RECORD*>(reinterpret_cast<unsigned char*>(inflateBlock_.get()) + sizeof(RecordHeader));
}

CheckContext& CheckContext::FromInflateRecord(INFL_RECORD* record) {
  auto* header = reinterpret_cast<RecordHeader*>(reinterpret_cast<unsigned char*>(record) - sizeof(RecordHeader));
  return *header->Owner;
}

void CheckContext::ResetCheckState() { State = CheckState{}; }

std::unique_ptr<tChunk> CheckContext::CreateRecord() {
  auto record = std::make_unique<tChunk>();
  record->Messages.reserve(8);  // a chunk gets about as many: its heading lines, a finding, the CRC
  State.ContentsText.clear();
  if (State.LastChunk == nullptr)
    State.FirstChunk = record.get();
  else
    State.LastChunk->Next = record.get();
  State.LastChunk = record.get();
  return record;
}

void CheckContext::AddMessage(uint16_t& worst, uint16_t severity, std::string_view text, tChunk& chunk) {
  if (chunk.OutputCut) {
    if (severity < worst) worst = severity;
    return;
  }
  if (text.size() > MaxMessageLength) text = text.substr(0, MaxMessageLength);
  chunk.MessageMemory += sizeof(Message) + text.size();
  if (chunk.MessageMemory > MessageMemoryLimit) {
    // This message and every later one of the chunk are left out, and not counted; the error
    // that says so takes its place. A record already checked (the image data analysis adds to
    // the last IDAT record afterwards) shows it at once; the check run lowers the worst
    // severity of the chunk being walked once the walker has stored its own.
    chunk.OutputCut = true;
    text = ChunkOutputCutText;
    severity = SevError;
    LowerWorst(SevError, chunk);
  }
  if (severity == SevError) ++State.ErrorCount;
  if (severity == SevWarning) ++State.WarningCount;
  chunk.Messages.push_back(Message{chunk.Texts.Add(text), static_cast<uint8_t>(severity)});
  if (severity < worst) worst = severity;
}

void CheckContext::AddMessage(uint16_t severity, std::string_view text, tChunk& chunk) {
  uint16_t discarded = SevInfo;
  AddMessage(discarded, severity, text, chunk);
}

bool CheckContext::ReadExact(void* buffer, uint16_t count, tChunk& chunk) {
  if (CheckedFile.Read(buffer, count) == count) return true;
  AddMessage(SevError, "Premature end of file, or read error.", chunk);
  return false;
}

bool CheckContext::ReadData(void* buffer, uint16_t count, tChunk& chunk) {
  bool result = true;
  if (int32_t{count} > chunk.Remaining) {
    result = false;
    if (chunk.Remaining <= 0) return false;
    count = static_cast<uint16_t>(chunk.Remaining);
  }
  if (!ReadExact(buffer, count, chunk)) return false;
  chunk.Crc = CrcUpdate(chunk.Crc, static_cast<const uint8_t*>(buffer), count);
  chunk.Remaining -= count;
  return result;
}

bool CheckContext::CheckLength(int32_t expected, tChunk& chunk) {
  if (chunk.Length == expected) return true;
  AddMessage(SevError, Join("Illegal chunk length (should be ", expected, " bytes)."), chunk);
  return false;
}

bool CheckContext::CheckCrc(tChunk& chunk) {
  while (chunk.Remaining > 0) {
    auto count = static_cast<uint16_t>(std::min<int32_t>(chunk.Remaining, ReadBufferSize));
    if (!ReadExact(ReadBuffer.data(), count, chunk)) return false;
    chunk.Crc = CrcUpdate(chunk.Crc, ReadBuffer.data(), count);
    chunk.Remaining -= count;
  }
  chunk.Crc = CrcFinal(chunk.Crc);
  uint8_t stored[4];
  if (!ReadExact(stored, 4, chunk)) return false;
  chunk.StoredCrc = BigEndian32(stored);
  if (chunk.StoredCrc == chunk.Crc) {
    chunk.Status |= 1u;
    AddMessage(SevInfo, Join("CRC ok (", HexField{chunk.Crc, 8}, ")."), chunk);
  } else {
    AddMessage(SevError, Join("CRC fails (computed: ", HexField{chunk.Crc, 8}, ", stored: ", HexField{chunk.StoredCrc, 8}, ")."),
               chunk);
  }
  return true;
}

bool CheckContext::AskContinue(const std::string& text) {
  return ContinuePrompt ? ContinuePrompt(text) : true;
}

}  // namespace quillet
