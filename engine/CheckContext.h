// One check context per concurrent check: it owns the check state, the read buffer, the inflate
// control record and the installed continue prompt. Nothing in the engine is process-wide, so
// two contexts on two threads check two files at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CheckState.h"
#include "engine/Chunk.h"
#include "engine/ByteBuffer.h"
#include "engine/FileReader.h"
#include "engine/ThreadBudget.h"

struct INFL_RECORD;

namespace quillet {

// Size of ReadBuffer: the largest block below 64 KiB that the reads use.
constexpr uint16_t ReadBufferSize = 0xFFF8;

struct LocalDateTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// The user's regional settings, injected by the front end.
struct RegionalSettings {
  char DecimalSeparator = '.';
  std::function<std::string(const LocalDateTime&)> ShortDate;  // default: YYYY-MM-DD
  std::function<std::string(const LocalDateTime&)> LongTime;   // default: hh:mm:ss
};

// Asked after a serious problem; gets the problem text, returns true to continue.
using ContinuePromptFn = std::function<bool(const std::string&)>;

// Thrown inside a validator to abandon the whole run ("Fatal internal error!").
struct CheckAborted {};
[[noreturn]] void AbortCheck();

class CheckContext {
 public:
  CheckContext();
  ~CheckContext();
  CheckContext(const CheckContext&) = delete;
  CheckContext& operator=(const CheckContext&) = delete;

  CheckState State;
  FileReader CheckedFile;
  int64_t FileSize = 0;
  ByteBuffer ReadBuffer;  // ReadBufferSize bytes
  ContinuePromptFn ContinuePrompt;  // answers true when none is installed
  RegionalSettings Regional;
  // Checks by the PNG Third Edition and its registered extensions (opt-in). Off, every result is
  // exactly that of the classic rules. A setting of the front end, kept across files.
  bool Png3 = false;
  // What one compressed stream of the Third Edition checks (an animation frame's data) may
  // decompress to; past it the stream gets one error and the check goes on.
  int64_t InflateCap = int64_t{256} << 20;
  // Spare threads this check may borrow (see ThreadBudget); null: the check's own thread only.
  ThreadBudget* Threads = nullptr;
  // The image data of a file, read whole and decoded on borrowed threads besides the check's own,
  // from this many compressed bytes on. Below it, or with no thread to borrow, the stream is
  // decoded as it is read. The results are the same either way.
  struct ImageSplitSettings {
    int64_t Threshold = int64_t{8} << 20;
    unsigned MostThreads = 64;  // the check's own included
    // For tests: INFL_SPLIT_... flags and the compressed bytes of a piece (0: the library's
    // choice). With INFL_SPLIT_ALWAYS the stream is read whole even when no thread is spare.
    uint32_t Flags = 0;
    uint64_t PieceSize = 0;
  } ImageSplit;
  // The messages of one chunk may take this much memory. A chunk whose output would pass it gets
  // the notice ChunkOutputCutText in place of the rest (a text's echo stops short of it with
  // ChunkTextCutText, so that its counts still follow), and the check goes on with the next
  // chunk; the memory a whole check takes grows only with the number of chunks, which the front
  // ends keep compact or stream.
  std::size_t MessageMemoryLimit = std::size_t{64} << 20;

  // The inflate control record, allocated once with the size the library reports. The inflate
  // callbacks find their context from the record they are given (FromInflateRecord).
  INFL_RECORD* InflateRecord();
  std::size_t InflateRecordSize() const { return inflateRecordSize_; }
  static CheckContext& FromInflateRecord(INFL_RECORD* record);

  // Clears all per-file state.
  void ResetCheckState();

  // Appends a new record to the chunk list; empties ContentsText.
  void LinkRecord(tChunk& record);
  // A new record, linked as LinkRecord does; the caller owns it.
  std::unique_ptr<tChunk> CreateRecord();

  // Appends a message; counts errors and warnings; lowers the running worst `verdict` of the
  // validator that adds it (to notice at the worst when the chunk's output is full).
  void AddMessage(Verdict& verdict, Severity severity, std::string_view text, tChunk& chunk);
  // For messages that must not lower any validator's worst value.
  void AddMessage(Severity severity, std::string_view text, tChunk& chunk);
  // The same for a fixed text: no comparison with the table, and no call while the list is still
  // in its record (see AddRecordLine).
  void AddMessage(Verdict& verdict, Severity severity, FixedText text, tChunk& chunk) {
    verdict.Lower(severity);
    AddMessage(severity, text, chunk);
  }
  void AddMessage(Severity severity, FixedText text, tChunk& chunk) {
    if (chunk.Messages.InRecord() && MessageMemoryLimit >= 1024) {
      if (severity == SevError) ++State.ErrorCount;
      if (severity == SevWarning) ++State.WarningCount;
      chunk.Messages.AddFixed(severity, text);
    } else {
      AddMessage(severity, text.Text(), chunk);
    }
  }
  // An info line that quotes file content whole (a line of a text chunk's text, a keyword),
  // kept with its hint so that no text it holds passes for another message.
  void AddQuotedLine(MessageHint hint, std::string_view text, tChunk& chunk);
  // An info line the record's fields give whole (heading, type, properties, "CRC ok"); it is
  // written when the log is read, so nothing is formatted here.
  void AddRecordLine(RecordLine line, tChunk& chunk) {
    // A list still in its record takes no heap and has room for a tag (see AddMessage).
    if (chunk.Messages.InRecord() && MessageMemoryLimit >= 1024)
      chunk.Messages.AddRecordLine(line, SevInfo);
    else
      AddRecordLineLimited(line, chunk);
  }

  // Exactly `count` bytes from the file; on a shortfall adds the error
  // "Premature end of file, or read error." and returns false. No CRC, no Remaining.
  bool ReadExact(void* buffer, uint16_t count, tChunk& chunk) {
    return CheckedFile.Read(buffer, count) == count || ReadFailed(chunk);
  }
  // Chunk data: at most Remaining bytes, fed to the CRC. False (without a message) when fewer
  // than `count` bytes were left; false after a failed read.
  bool ReadData(void* buffer, uint16_t count, tChunk& chunk);

  // True when Length == expected; otherwise adds "Illegal chunk length (should be N bytes)."
  bool CheckLength(int32_t expected, tChunk& chunk);
  // Skips the rest of the data into the CRC, reads and compares the stored CRC. False only when
  // a read failed.
  bool CheckCrc(tChunk& chunk);
  // Whether a chunk of this known type was checked before (its validator did not stop the walk).
  bool ChunkSeen(KnownType type) const { return State.Seen[type.Index]; }

  bool AskContinue(const std::string& text);
  // Adds the error of a short read ("Premature end of file, or read error.") to the chunk; false.
  bool ReadFailed(tChunk& chunk);

 private:
  void AddRecordLineLimited(RecordLine line, tChunk& chunk);
  struct alignas(std::max_align_t) RecordHeader {
    CheckContext* Owner;
  };
  bool MessageFits(std::size_t cost, tChunk& chunk);

  std::unique_ptr<std::max_align_t[]> inflateBlock_;  // RecordHeader, then the record
  std::size_t inflateRecordSize_ = 0;
};

}  // namespace quillet
