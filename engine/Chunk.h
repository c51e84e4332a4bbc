// The chunk record and its message log.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// Message severities; a lower number is worse.
enum Severity : uint8_t { SevError = 0, SevWarning = 1, SevNotice = 2, SevInfo = 3 };

// What a validator tells the walker: the worst severity among the messages it added to the
// chunk, and whether the walk must stop (a read failed, the file position is lost). The walker
// alone turns it into the record's status bits.
struct Verdict {
  uint8_t Worst = SevInfo;
  bool Stop = false;

  constexpr Verdict() = default;
  // A validator's running worst severity, as AddMessage keeps it.
  constexpr Verdict(uint16_t worst) : Worst(static_cast<uint8_t>(worst > SevInfo ? uint16_t{SevInfo} : worst)) {}
  static constexpr Verdict StopWalk() {
    Verdict v;
    v.Stop = true;
    return v;
  }
};

// The verdict that makes the walk stop.
inline constexpr Verdict StopValue = Verdict::StopWalk();

// Longest message text; longer texts are cut to this length when added.
constexpr std::size_t MaxMessageLength = 255;

// The error that ends a chunk's output once its messages pass the memory limit.
inline constexpr const char* ChunkOutputCutText = "Too much output for one chunk: the rest of its messages were left out.";

struct Message {
  std::string_view Text;  // ISO-8859-1 bytes, 1 to 255 of them, without any log prefix; kept
                          // by the record's MessageTexts
  uint8_t Severity;
};

// The texts of one record's messages, kept in a few blocks instead of an allocation each: a
// small file's check adds a couple of dozen messages, and allocating and freeing each of them
// cost more than the rest of its bookkeeping.
class MessageTexts {
 public:
  MessageTexts() = default;
  MessageTexts(const MessageTexts&) = delete;
  MessageTexts& operator=(const MessageTexts&) = delete;
  ~MessageTexts();

  // A lasting copy of the text (throws std::bad_alloc when no memory is left).
  std::string_view Add(std::string_view text);

 private:
  static constexpr std::size_t kFirstBlock = 256;
  static constexpr std::size_t kLargestBlock = 4096;
  // Each block starts with the pointer to the block before it.
  char* block_ = nullptr;
  std::size_t used_ = 0;
  std::size_t size_ = 0;
};

// Whatever a front end hangs on a record as its log window; owned by the record.
class LogWindowBase {
 public:
  virtual ~LogWindowBase() = default;
};

class tChunk {
 public:
  tChunk() = default;
  tChunk(const tChunk&) = delete;
  tChunk& operator=(const tChunk&) = delete;
  virtual ~tChunk() = default;

  tChunk* Next = nullptr;                    // next record in creation order; not owning
  std::unique_ptr<LogWindowBase> LogWindow;  // this chunk's own log window, if opened
  std::array<uint8_t, 4> ChunkType{'?', '?', '?', '?'};
  int32_t Number = 0;     // 1-based position of the chunk in the file
  int32_t Length = -1;    // declared data length; -1 until the header is read
  int32_t Remaining = 0;  // data bytes not yet read
  int64_t DataPos = 0;    // file offset of the first data byte
  uint32_t StoredCrc = 0;
  uint32_t Crc = 0;       // CRC register while reading; the final value after the check
  uint16_t Status = 0;    // bit 0: CRC matched; bits 1-2: worst severity
  std::vector<Message> Messages;
  MessageTexts Texts;  // where the texts of Messages are kept
  std::size_t MessageMemory = 0;  // what Messages and Texts hold, roughly
  bool OutputCut = false;         // the messages passed the memory limit; later ones are dropped

  bool CrcMatched() const { return (Status & 1u) != 0; }
  uint16_t WorstSeverity() const { return static_cast<uint16_t>((Status >> 1) & 3u); }
};

// The four type bytes as a string, unfiltered.
std::string TypeText(const tChunk& chunk);

// Property bits of the chunk type (bit 5 of each byte).
bool IsCritical(const tChunk& chunk);
bool IsPrivate(const tChunk& chunk);
bool IsReservedSet(const tChunk& chunk);
bool IsSafeToCopy(const tChunk& chunk);

// Big-endian file values to host order, in place.
void SwapLong(uint32_t& value);
void SwapLong(int32_t& value);
void SwapWord(uint16_t& value);
void SwapWord(int16_t& value);

// Reads a big-endian value from raw bytes.
inline uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
inline uint16_t BigEndian16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// If severity is worse than the chunk's recorded worst severity, record it; bit 0 is kept.
void LowerWorst(uint16_t severity, tChunk& chunk);

}  // namespace quillet
