// The chunk record and its message log.
#pragma once
#include <array>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// Message severities; a lower number is worse.
enum Severity : uint8_t { SevError = 0, SevWarning = 1, SevNotice = 2, SevInfo = 3 };

// What a validator tells the walker: the worst severity among the messages it added to the
// chunk, and whether the walk must stop (a read failed, the file position is lost). A validator
// keeps one as its running worst: each message it adds through AddMessage lowers it, and it
// returns it. The walker alone turns it into the record's status bits.
struct Verdict {
  Severity Worst = SevInfo;
  bool Stop = false;

  constexpr Verdict() = default;
  // The verdict of checks whose worst finding has `worst`.
  static constexpr Verdict Of(Severity worst) {
    Verdict v;
    v.Worst = worst;
    return v;
  }
  static constexpr Verdict StopWalk() {
    Verdict v;
    v.Stop = true;
    return v;
  }
  // Takes in a finding of `severity`: the worst severity becomes it when it is worse.
  constexpr void Lower(Severity severity) {
    if (severity < Worst) Worst = severity;
  }
  // Takes in the verdict of checks done on the validator's behalf (its worst severity).
  constexpr void Lower(const Verdict& other) { Lower(other.Worst); }
};

// The verdict that makes the walk stop.
inline constexpr Verdict StopValue = Verdict::StopWalk();

// Longest message text; longer texts are cut to this length when added.
constexpr std::size_t MaxMessageLength = 255;

// The notice that ends a chunk's output once its messages pass the memory limit.
inline constexpr const char* ChunkOutputCutText = "Too much output for one chunk: the rest of its messages were left out.";
// The notice that ends the echo of a text (tEXt, zTXt) short of that limit; the text is still
// read to its end, and its counts and the checks of its stream follow.
inline constexpr const char* ChunkTextCutText = "Too much output for one chunk: the rest of its text lines were left out.";

// What a message is when its text alone cannot say: a line that quotes file content whole
// could read like any other message. The message catalogue gives such a message the code of
// its kind; every other message is known by its text.
enum class MessageHint : uint8_t { None = 0, TextLine, TextKeyword };

struct Message {
  std::string_view Text;  // ISO-8859-1 bytes, 1 to 255 of them, without any log prefix
  uint8_t Severity;
  MessageHint Hint = MessageHint::None;
  // How the list keeps it: 0 for a copied text; else its kind (a line of the record's fields, a
  // fixed text, a hinted copy), so that two messages of one kind and severity are the same
  // message whatever their texts.
  uint8_t Kind = 0;
};

// A message with a text of its own, for the places that look at one message by its index.
struct StoredMessage {
  std::string Text;
  uint8_t Severity;
  MessageHint Hint = MessageHint::None;
};

class tChunk;

// Fixed texts that recur on many chunks, which a message list keeps by their place here (a text
// not listed is copied). Code that adds one on every chunk names it with Fixed("..."), found when
// compiling, so that the text is not compared with the table when it is added.
inline constexpr std::string_view FixedTexts[] = {
    "contents: Image data",
    "contents: PNG file header",
    "contents: End of PNG data stream",
    "contents: Image palette (color map)",
    "contents: Textual data",
    "contents: Compressed textual data",
    "contents: Image gamma value",
    "contents: Physical pixel dimensions",
    "contents: Image last-modification time",
    "contents: Transparent color",
    "contents: Background color",
    "Hint: Refer to the last IDAT chunk for decompression details",
    "and image statistics.",
    "inflate successful",
    "Filter statistics (0=none, 1=sub, 2=up, 3=avg, 4=paeth):",
    "Reserved bit is 1.",
    "Unknown ancillary chunk.",
    "Unknown critical chunk.",
    "Premature end of file, or read error.",
    "Zero-length IDAT chunk, might cause problems with buggy decoders.",
    "Multiple IDAT chunks must be consecutive.",
    "End of file.",
    ChunkOutputCutText,
};

struct FixedText {
  uint8_t Index;  // in FixedTexts
  std::string_view Text() const { return FixedTexts[Index]; }
};
consteval FixedText Fixed(std::string_view text) {
  for (std::size_t i = 0; i < std::size(FixedTexts); ++i)
    if (FixedTexts[i] == text) return FixedText{static_cast<uint8_t>(i)};
  throw "not a fixed text";
}

// The lines a record's fields give whole: "*** Chunk #N:", the type and length line, the
// properties line and "CRC ok (...).". The walker adds them by kind, with no text to format.
enum class RecordLine : uint8_t { Heading = 1, TypeLine, Properties, CrcOk };

// The messages of one record, in the order they were added. A record of a file with a million
// chunks must stay small, so the list keeps each message as one tag byte (two bits of severity,
// six of kind) and, for a text of no known kind, its length and bytes:
// - the walker's heading lines (chunk number, type and length, properties) and the "CRC ok"
//   line are added by kind (AddRecordLine), kept as their kind alone and written anew from the
//   record's fields when the list is read;
// - a few fixed texts that recur on many chunks are kept by their index in a table;
// - any other text is copied, with its hint in the kind when it has one.
// Up to eight tags live in the record itself; the first message that does not fit moves the list
// to one block on the heap, which grows as needed ("spilled").
class MessageList {
 public:
  class Iterator;
  MessageList(const MessageList&) = delete;
  MessageList& operator=(const MessageList&) = delete;
  ~MessageList();

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  Iterator begin() const;
  Iterator end() const;
  // The message at `index` (< size()), copied.
  StoredMessage operator[](std::size_t index) const;
  StoredMessage back() const { return (*this)[size() - 1]; }

  // Bytes the list holds on the heap, now and once a text of `cost` bytes has been added.
  std::size_t HeapBytes() const;
  std::size_t HeapBytesAfter(std::size_t cost) const;
  // Whether a message of the list is an error; reads the tags only, no text is written out.
  bool HasError() const;
  // Drops every message.
  void Clear();
  // The messages passed the memory limit; later ones are dropped.
  bool Cut() const { return (flags_ & kCut) != 0; }
  void SetCut() { flags_ = static_cast<uint8_t>(flags_ | kCut); }
  // The list still lives in its record (nothing on the heap) and was not cut.
  bool InRecord() const { return flags_ == 0; }

  // Appends a message (throws std::bad_alloc when no memory is left).
  void Add(uint8_t severity, std::string_view text);
  // Appends a text with its hint, copied as it is (throws as Add does).
  void AddHinted(MessageHint hint, uint8_t severity, std::string_view text);
  // Appends one of the lines written anew from the owner's fields when the list is read.
  void AddRecordLine(RecordLine line, uint8_t severity) {
    const auto tag = static_cast<uint8_t>((unsigned{static_cast<uint8_t>(line)} << 2) | (severity & 3u));
    if (flags_ == 0 && inlineCount_ < sizeof raw_)
      raw_[inlineCount_++] = tag;
    else
      Push(tag, {});
  }
  // Appends a fixed text, as Add does with its text.
  void AddFixed(uint8_t severity, FixedText text) {
    const auto tag = static_cast<uint8_t>((static_cast<unsigned>(FirstFixedKind + text.Index) << 2) | (severity & 3u));
    if (flags_ == 0 && inlineCount_ < sizeof raw_)
      raw_[inlineCount_++] = tag;
    else
      Push(tag, {});
  }
  static constexpr uint8_t FirstFixedKind = 5;  // the kind of FixedTexts[0]

  // A record kept as its fields alone (RetiredIdatParts) keeps its list as the tags it held in
  // the record: lines of the record's fields and fixed texts, up to eight, nothing copied.
  static constexpr uint8_t TagOf(RecordLine line, uint8_t severity) {
    return static_cast<uint8_t>((unsigned{static_cast<uint8_t>(line)} << 2) | (severity & 3u));
  }
  static constexpr uint8_t TagOf(FixedText text, uint8_t severity) {
    return static_cast<uint8_t>((static_cast<unsigned>(FirstFixedKind + text.Index) << 2) | (severity & 3u));
  }
  static constexpr std::size_t MaxTags = 8;
  // Whether the list is in its record and holds exactly these tags.
  bool TagsAre(const uint8_t* tags, std::size_t count) const {
    return flags_ == 0 && inlineCount_ == count && std::memcmp(raw_, tags, count) == 0;
  }
  // Makes the list these tags (count <= MaxTags, of lines and fixed texts only).
  void SetTags(const uint8_t* tags, std::size_t count) {
    Clear();
    flags_ = 0;
    std::memcpy(raw_, tags, count);
    inlineCount_ = static_cast<uint8_t>(count);
  }
  // Takes the other list's messages (and its cut); the other is left empty.
  void TakeFrom(MessageList& other) {
    Clear();
    std::memcpy(raw_, other.raw_, sizeof raw_);
    inlineCount_ = other.inlineCount_;
    flags_ = other.flags_;
    std::memset(other.raw_, 0, sizeof other.raw_);
    other.inlineCount_ = 0;
    other.flags_ = 0;
  }
  // The bytes that adding `text` would take.
  static std::size_t Cost(std::string_view text) { return 2 + text.size(); }

 private:
  friend class tChunk;  // a list lives only in its record, whose fields its derived texts read
  MessageList() = default;
  struct Block;  // a spilled list: counts, then the entries
  void Push(uint8_t tag, std::string_view literal);
  Block* Spilled() const;

  static constexpr uint8_t kSpilled = 1, kCut = 2;
  // Without kSpilled: the first inlineCount_ tags; with it: the address of the Block. Bytes, not
  // a pointer member, so that the list packs into the record behind its 16-bit Status.
  uint8_t raw_[8] = {};
  uint8_t inlineCount_ = 0;
  uint8_t flags_ = 0;
};

// Reads a message list in order. Texts of the derived kinds are written into the iterator, so a
// Message it gives is valid until the iterator moves on or goes away.
class MessageList::Iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Message;
  using difference_type = std::ptrdiff_t;
  using pointer = const Message*;
  using reference = Message;

  Iterator(const MessageList* list, std::size_t index, std::size_t offset) : list_(list), index_(index), offset_(offset) {}
  Message operator*() const;
  // The message's severity alone, without writing its text.
  uint8_t Severity() const;
  Iterator& operator++();
  bool operator==(const Iterator& other) const { return index_ == other.index_; }
  bool operator!=(const Iterator& other) const { return index_ != other.index_; }

 private:
  const MessageList* list_;
  std::size_t index_;   // message number
  std::size_t offset_;  // its entry's offset in the block of a spilled list
  mutable char text_[96];
};

class tChunk {
 public:
  tChunk() = default;
  tChunk(const tChunk&) = delete;
  tChunk& operator=(const tChunk&) = delete;

  tChunk* Next = nullptr;  // next record in creation order; not owning
  int64_t DataPos = 0;     // file offset of the first data byte
  std::array<uint8_t, 4> ChunkType{'?', '?', '?', '?'};
  int32_t Number = 0;     // 1-based position of the chunk in the file
  int32_t Length = -1;    // declared data length; -1 until the header is read
  int32_t Remaining = 0;  // data bytes not yet read
  uint32_t Crc = 0;       // CRC register while reading; the final value after the check
  uint16_t Status = 0;    // bit 0: CRC matched; bits 1-2: worst severity
  MessageList Messages;

  // The messages passed the memory limit; later ones are dropped.
  bool OutputCut() const { return Messages.Cut(); }

  bool CrcMatched() const { return (Status & 1u) != 0; }
  uint16_t WorstSeverity() const { return static_cast<uint16_t>((Status >> 1) & 3u); }
  // What the messages hold, roughly, for the memory limit.
  std::size_t MessageMemory() const { return Messages.HeapBytes(); }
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
void LowerWorst(Severity severity, tChunk& chunk);

}  // namespace quillet
