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

void RetiredIdatParts::WritePlainRecord(std::size_t index, int64_t position, tChunk& record) const {
  record.Number = FirstNumber + static_cast<int32_t>(index);
  record.DataPos = position;
  record.Length = Lengths[index];
  std::memcpy(record.ChunkType.data(), "IDAT", 4);
  if (KeepsRows) {
    record.Crc = Crcs[index];
    record.Status = static_cast<uint16_t>(1u | (SevInfo << 1));
    record.Messages.SetTags(PlainTags.data(), PlainTagCount);
  }
}

tChunk& RetiredIdatParts::Record(std::size_t index) {
  std::unique_ptr<tChunk>& made = Records[index];
  if (made == nullptr) {
    auto record = std::make_unique<tChunk>();
    int64_t position = FirstDataPos;
    for (std::size_t i = 0; i < index; ++i) position += int64_t{Lengths[i]} + 12;
    WritePlainRecord(index, position, *record);
    made = std::move(record);
  }
  return *made;
}

void CheckContext::LinkRecord(tChunk& record) {
  State.ContentsText.clear();
  if (State.LastChunk == nullptr)
    State.FirstChunk = &record;
  else
    State.LastChunk->Next = &record;
  State.LastChunk = &record;
}

std::unique_ptr<tChunk> CheckContext::CreateRecord() {
  auto record = std::make_unique<tChunk>();
  LinkRecord(*record);
  return record;
}

// Whether a message of `cost` bytes may still be kept on the chunk; when not, the chunk gets the
// notice that its output was cut, in place of this message and every later one. The limit guards
// memory and is no fault of the file, so the notice is no error. The messages left out are not
// counted. A record already checked (the image data analysis adds to the last IDAT record
// afterwards) shows the notice at once; the check run lowers the worst severity of the chunk
// being walked once the walker has stored its own.
bool CheckContext::MessageFits(std::size_t cost, tChunk& chunk) {
  // Far below the limit (every chunk but a huge text), growing the list cannot pass it.
  const std::size_t held = chunk.Messages.HeapBytes();
  if (2 * held + cost + 64 <= MessageMemoryLimit) return true;
  if (chunk.Messages.HeapBytesAfter(cost) <= MessageMemoryLimit) return true;
  chunk.Messages.Add(SevNotice, ChunkOutputCutText);
  chunk.Messages.SetCut();
  LowerWorst(SevNotice, chunk);
  return false;
}

void CheckContext::AddMessage(Verdict& worst, Severity severity, std::string_view text, tChunk& chunk) {
  worst.Lower(severity);
  if (chunk.OutputCut()) return;
  if (text.size() > MaxMessageLength) text = text.substr(0, MaxMessageLength);
  // A list still in its record takes no heap; its first block (at most 277 bytes) fits any limit
  // of a kilobyte or more.
  if ((chunk.Messages.HeapBytes() != 0 || MessageMemoryLimit < 1024) && !MessageFits(MessageList::Cost(text), chunk)) {
    worst.Lower(SevNotice);
    return;
  }
  if (severity == SevError) ++State.ErrorCount;
  if (severity == SevWarning) ++State.WarningCount;
  chunk.Messages.Add(static_cast<uint8_t>(severity), text);
}

void CheckContext::AddMessage(Severity severity, std::string_view text, tChunk& chunk) {
  Verdict discarded;
  AddMessage(discarded, severity, text, chunk);
}

void CheckContext::AddQuotedLine(MessageHint hint, std::string_view text, tChunk& chunk) {
  if (chunk.OutputCut()) return;
  if (text.size() > MaxMessageLength) text = text.substr(0, MaxMessageLength);
  if ((chunk.Messages.HeapBytes() != 0 || MessageMemoryLimit < 1024) && !MessageFits(MessageList::Cost(text), chunk)) return;
  chunk.Messages.AddHinted(hint, SevInfo, text);
}

void CheckContext::AddRecordLineLimited(RecordLine line, tChunk& chunk) {
  if (!chunk.OutputCut() && MessageFits(1, chunk)) chunk.Messages.AddRecordLine(line, SevInfo);
}

bool CheckContext::ReadFailed(tChunk& chunk) {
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
  // Data read ahead has its CRC summed already: the walk steps over it.
  if (!State.Ahead.Parts.empty() && chunk.Remaining == chunk.Length && chunk.Remaining > 0) {
    if (const ImageDataAhead::Part* part = State.Ahead.Find(chunk.DataPos, chunk.Length);
        part != nullptr && std::memcmp(chunk.ChunkType.data(), kImageDataType, 4) == 0 &&
        CheckedFile.Position() == chunk.DataPos) {
      chunk.Crc = part->Crc;
      CheckedFile.Seek(chunk.DataPos + chunk.Length);
      chunk.Remaining = 0;
    }
  }
  while (chunk.Remaining > 0) {
    auto count = static_cast<uint16_t>(std::min<int32_t>(chunk.Remaining, ReadBufferSize));
    if (!ReadExact(ReadBuffer.data(), count, chunk)) return false;
    chunk.Crc = CrcUpdate(chunk.Crc, ReadBuffer.data(), count);
    chunk.Remaining -= count;
  }
  chunk.Crc = CrcFinal(chunk.Crc);
  uint8_t stored[4];
  if (!ReadExact(stored, 4, chunk)) return false;
  const uint32_t storedCrc = BigEndian32(stored);
  if (storedCrc == chunk.Crc) {
    chunk.Status |= 1u;
    AddRecordLine(RecordLine::CrcOk, chunk);
  } else {
    AddMessage(SevError, Join("CRC fails (computed: ", HexField{chunk.Crc, 8}, ", stored: ", HexField{storedCrc, 8}, ")."),
               chunk);
  }
  return true;
}

bool CheckContext::AskContinue(const std::string& text) {
  return ContinuePrompt ? ContinuePrompt(text) : true;
}

}  // namespace quillet
