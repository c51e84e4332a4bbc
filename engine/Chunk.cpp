/*
 * Keeps a chunk record's messages as a packed run of bytes and turns them back into text only when
 * they are read. Adding a message reduces it to a tag, and Push stores the tag in the record or,
 * once a text must be copied or the eight places are full, in a heap block. The iterator walks
 * either form and decodes one entry at a time. Lines derived from the record are formatted from
 * its fields at that moment, so they show the present Number, Length, ChunkType and Crc. The
 * remaining functions read the type's property bits, swap byte order and update the status bits.
 */
#include "engine/Chunk.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/Format.h"

namespace quillet {

static_assert(std::is_standard_layout_v<tChunk>, "a message list finds its record by its offset");

namespace {

// Kinds of a message tag (bits 2-7; bits 0-1 are the severity).
enum Kind : uint8_t { kLiteral = 0, kHeading, kTypeLine, kProperties, kCrcOk, kFirstConstant };

// The header builds tags from FirstFixedKind and the code here decodes them from kFirstConstant,
// so a new derived kind must move both.
static_assert(kFirstConstant == MessageList::FirstFixedKind);
// Copied texts with a hint (kinds from kFirstHinted, MessageHint::TextLine first).
constexpr uint8_t kFirstHinted = 62;
// The fixed texts now take kinds 5 to 27 (23 of them). A table grown past kind 61 would run into
// the hinted kinds.
static_assert(kFirstConstant + std::size(FixedTexts) <= kFirstHinted);
// A kind has six bits, so 63 is the last: TextLine is 62 and TextKeyword 63.
static_assert(kFirstHinted + static_cast<uint8_t>(MessageHint::TextKeyword) - 1 < 64);
constexpr bool IsCopied(uint8_t kind) { return kind == kLiteral || kind >= kFirstHinted; }

// For each length, the first fixed text of it plus one (0: none): most texts are of no such
// length and are copied at once, and the others are compared with few texts, not all.
constexpr std::array<uint8_t, MaxMessageLength + 1> kFirstOfLength = [] {
  std::array<uint8_t, MaxMessageLength + 1> first{};
  // Runs backwards so that the lowest index of a length is written last and stays. "inflate
  // successful" (index 13) and "Reserved bit is 1." (index 15) both have 18 characters, so the
  // entry for 18 ends as 14.
  for (std::size_t i = std::size(FixedTexts); i-- > 0;) first[FixedTexts[i].size()] = static_cast<uint8_t>(i + 1);
  return first;
}();

bool IsAsciiLetterOrDigit(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'); }

// Writes pieces of a derived text into a buffer that has room for them.
struct TextWriter {
  // The next byte to write. Nothing here checks the end of the buffer, so the caller must provide
  // enough room.
  char* At;
  void Put(std::string_view piece) {
    std::memcpy(At, piece.data(), piece.size());
    At += piece.size();
  }
  // Twelve bytes suffice for any value, as the longest, -2147483648, has eleven characters; no
  // terminator is written.
  void Put(int32_t value) { At = std::to_chars(At, At + 12, value).ptr; }
  void PutHex(uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *At++ = kDigits[(value >> shift) & 15u];
  }
};

constexpr std::string_view kPropertiesLines[8] = {
    "properties: ancillary, public, unsafe to copy", "properties: ancillary, public, safe to copy",
    "properties: ancillary, private, unsafe to copy", "properties: ancillary, private, safe to copy",
    "properties: critical, public, unsafe to copy",  "properties: critical, public, safe to copy",
    "properties: critical, private, unsafe to copy",  "properties: critical, private, safe to copy",
};
std::string_view PropertiesLine(const tChunk& c) {
  return kPropertiesLines[(IsCritical(c) ? 4 : 0) | (IsPrivate(c) ? 2 : 0) | (IsSafeToCopy(c) ? 1 : 0)];
}

// A derived kind's text, written to `out` (room for 96 bytes); its length.
std::size_t WriteDerived(uint8_t kind, const tChunk& c, char* out) {
  // The type line is the longest text that varies: four escaped type bytes and an eleven-character
  // length make 60 bytes. A longer line must still fit the iterator's 96-byte buffer.
  TextWriter text{out};
  switch (kind) {
    case kHeading:
      text.Put("*** Chunk #");
      text.Put(c.Number);
      text.Put(":");
      break;
    case kTypeLine:
      text.Put("chunk type \"");
      for (uint8_t b : c.ChunkType) {
        if (IsAsciiLetterOrDigit(b)) {
          *text.At++ = static_cast<char>(b);
        } else {
          // Any other byte is shown as hex, so a zero byte becomes [00h]. Brackets in the type are
          // escaped too, which keeps the line unambiguous.
          text.Put("[");
          text.PutHex(b, 2);
          text.Put("h]");
        }
      }
      text.Put("\", length: ");
      text.Put(c.Length);
      text.Put(" bytes");
      break;
    case kProperties: text.Put(PropertiesLine(c)); break;
    case kCrcOk:
      text.Put("CRC ok (");
      text.PutHex(c.Crc, 8);
      text.Put(").");
      break;
    default: break;
  }
  return static_cast<std::size_t>(text.At - out);
}

// The kind a text added as text is kept as: one of the fixed texts, else kLiteral. The lines
// that the record's fields give (heading, type line, properties, "CRC ok") are added by kind
// through AddRecordLine and never as text, so a text is not compared with them: one that reads
// like them is copied as it is.
uint8_t KindOf(std::string_view text) {
  if (text.size() > MaxMessageLength || kFirstOfLength[text.size()] == 0) return kLiteral;
  // The scan starts at the first text of the same length and also passes texts of other lengths,
  // hence the size test. "Reserved bit is 1." starts at index 13, matches at 15 and gets kind 20.
  for (std::size_t i = kFirstOfLength[text.size()] - 1u; i < std::size(FixedTexts); ++i)
    if (FixedTexts[i].size() == text.size() && FixedTexts[i] == text) return static_cast<uint8_t>(kFirstConstant + i);
  return kLiteral;
}

}  // namespace

// A spilled list: Used bytes of entries follow the header; Capacity bytes of room in all.
struct MessageList::Block {
  // Entries differ in length, so the number of messages cannot be worked out from Used and is kept
  // beside it.
  uint32_t Count;
  uint32_t Used;
  uint32_t Capacity;
  uint8_t* Entries() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* Entries() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

MessageList::~MessageList() { Clear(); }

// Valid only while kSpilled is set; otherwise raw_ holds tags, not an address. The bytes are
// copied out because raw_ need not be aligned for a pointer.
MessageList::Block* MessageList::Spilled() const {
  Block* block;
  std::memcpy(&block, raw_, sizeof block);
  return block;
}

void MessageList::Clear() {
  if ((flags_ & kSpilled) != 0) std::free(Spilled());
  std::memset(raw_, 0, sizeof raw_);
  inlineCount_ = 0;
  // The cut mark outlives the messages, so a cleared list that was cut still reports Cut() and
  // does not count as InRecord().
  flags_ = static_cast<uint8_t>(flags_ & kCut);
}

bool MessageList::HasError() const {
  if ((flags_ & kSpilled) == 0) {
    for (uint8_t i = 0; i < inlineCount_; ++i)
      if ((raw_[i] & 3u) == SevError) return true;
    return false;
  }
  const Block* block = Spilled();
  const uint8_t* entry = block->Entries();
  for (uint32_t i = 0; i < block->Count; ++i) {
    if ((entry[0] & 3u) == SevError) return true;
    // A copied entry takes a tag, a length byte and its text, so ten characters take 12 bytes; any
    // other entry is the tag alone.
    entry += IsCopied(static_cast<uint8_t>(entry[0] >> 2)) ? 2u + entry[1] : 1u;
  }
  return false;
}

std::size_t MessageList::size() const { return (flags_ & kSpilled) != 0 ? Spilled()->Count : inlineCount_; }

std::size_t MessageList::HeapBytes() const {
  return (flags_ & kSpilled) != 0 ? sizeof(Block) + Spilled()->Capacity : 0;
}

// Room for a typical validator's findings at first (IHDR says about 400 bytes); doubling after that.
static std::size_t GrownCapacity(std::size_t capacity, std::size_t needed) {
  // The needed size matters when one long text outgrows the doubling: with 150 of 160 bytes used,
  // an entry of 257 bytes needs 407, more than 320.
  return std::max<std::size_t>({2 * capacity, needed, 160});
}

// Predicts the block size that Push would reach, so both must follow the same growth rule. Three
// tags in the record and a cost of 30 need 33 bytes, which gives the header plus 160. A cost of 1
// or less stands for a bare tag, which may still fit in the record.
std::size_t MessageList::HeapBytesAfter(std::size_t cost) const {
  const bool spilled = (flags_ & kSpilled) != 0;
  const std::size_t used = spilled ? Spilled()->Used : inlineCount_;
  const std::size_t capacity = spilled ? Spilled()->Capacity : 0;
  if (!spilled && cost <= 1 && inlineCount_ < sizeof raw_) return 0;
  return sizeof(Block) + (used + cost > capacity ? GrownCapacity(capacity, used + cost) : capacity);
}

// The literal is used only for copied kinds and must not exceed 255 bytes, since its length is
// stored in one byte.
void MessageList::Push(uint8_t tag, std::string_view literal) {
  const bool isLiteral = IsCopied(static_cast<uint8_t>(tag >> 2));
  if ((flags_ & kSpilled) == 0 && !isLiteral && inlineCount_ < sizeof raw_) {
    raw_[inlineCount_++] = tag;
    return;
  }
  const std::size_t need = 1 + (isLiteral ? 1 + literal.size() : 0);
  Block* block = (flags_ & kSpilled) != 0 ? Spilled() : nullptr;
  // Each tag in the record is already a complete one-byte entry, so at the first spill the tag
  // count is also the number of bytes used.
  const std::size_t used = block != nullptr ? block->Used : inlineCount_;
  const std::size_t capacity = block != nullptr ? block->Capacity : 0;
  if (used + need > capacity) {
    const std::size_t grown = GrownCapacity(capacity, used + need);
    // With a null block this allocates a new one. On failure the old block and the list are still
    // unchanged, so the exception loses no message.
    auto* bigger = static_cast<Block*>(std::realloc(block, sizeof(Block) + grown));
    if (bigger == nullptr) throw std::bad_alloc();
    if (block == nullptr) {
      bigger->Count = inlineCount_;
      bigger->Used = inlineCount_;
      // The tags must be copied out before raw_ is overwritten with the block's address below.
      std::memcpy(bigger->Entries(), raw_, inlineCount_);
      inlineCount_ = 0;
      flags_ = static_cast<uint8_t>(flags_ | kSpilled);
    }
    bigger->Capacity = static_cast<uint32_t>(grown);
    block = bigger;
    // Needed after every growth, not just the first, because realloc may have moved the block.
    std::memcpy(raw_, &block, sizeof block);
  }
  uint8_t* at = block->Entries() + block->Used;
  *at++ = tag;
  if (isLiteral) {
    *at++ = static_cast<uint8_t>(literal.size());
    if (!literal.empty()) std::memcpy(at, literal.data(), literal.size());
  }
  block->Used += static_cast<uint32_t>(need);
  ++block->Count;
}

void MessageList::Add(uint8_t severity, std::string_view text) {
  const uint8_t kind = KindOf(text);
  Push(static_cast<uint8_t>((unsigned{kind} << 2) | (severity & 3u)), kind == kLiteral ? text : std::string_view());
}

// AddRecordLine and TagOf shift the enum value straight into the tag, so the two numberings must
// agree.
static_assert(static_cast<uint8_t>(RecordLine::Heading) == kHeading && static_cast<uint8_t>(RecordLine::TypeLine) == kTypeLine &&
              static_cast<uint8_t>(RecordLine::Properties) == kProperties && static_cast<uint8_t>(RecordLine::CrcOk) == kCrcOk);

void MessageList::AddHinted(MessageHint hint, uint8_t severity, std::string_view text) {
  // Without a hint the text is still copied, never matched with the fixed texts as Add does.
  // TextLine (1) becomes kind 62.
  const auto kind = hint == MessageHint::None ? uint8_t{kLiteral} : static_cast<uint8_t>(kFirstHinted + static_cast<uint8_t>(hint) - 1);
  Push(static_cast<uint8_t>((unsigned{kind} << 2) | (severity & 3u)), text);
}

MessageList::Iterator MessageList::begin() const { return Iterator(this, 0, 0); }
// Iterators compare by message number alone, so the end needs no real offset; it must not be
// dereferenced.
MessageList::Iterator MessageList::end() const { return Iterator(this, size(), 0); }

Message MessageList::Iterator::operator*() const {
  const bool spilled = (list_->flags_ & kSpilled) != 0;
  const uint8_t* entry = spilled ? list_->Spilled()->Entries() + offset_ : list_->raw_ + index_;
  const uint8_t tag = entry[0];
  const auto severity = static_cast<uint8_t>(tag & 3u);
  const uint8_t kind = static_cast<uint8_t>(tag >> 2);
  if (kind == kLiteral) return Message{std::string_view(reinterpret_cast<const char*>(entry + 2), entry[1]), severity};
  if (kind >= kFirstHinted)
    return Message{std::string_view(reinterpret_cast<const char*>(entry + 2), entry[1]), severity,
                   static_cast<MessageHint>(kind - kFirstHinted + 1), kind};
  if (kind >= kFirstConstant) return Message{FixedTexts[kind - kFirstConstant], severity, MessageHint::None, kind};
  // Steps back from the list to the record that contains it. This holds only because a list exists
  // solely as the Messages member of a tChunk.
  const auto* owner = reinterpret_cast<const tChunk*>(reinterpret_cast<const char*>(list_) - offsetof(tChunk, Messages));
  return Message{std::string_view(text_, WriteDerived(kind, *owner, text_)), severity, MessageHint::None, kind};
}

uint8_t MessageList::Iterator::Severity() const {
  const bool spilled = (list_->flags_ & kSpilled) != 0;
  const uint8_t* entry = spilled ? list_->Spilled()->Entries() + offset_ : list_->raw_ + index_;
  return static_cast<uint8_t>(entry[0] & 3u);
}

// The offset moves only for a spilled list, so an iterator begun while the tags were in the record
// is no longer usable once an added message spills it.
MessageList::Iterator& MessageList::Iterator::operator++() {
  if ((list_->flags_ & kSpilled) != 0) {
    const uint8_t* entry = list_->Spilled()->Entries() + offset_;
    offset_ += IsCopied(static_cast<uint8_t>(entry[0] >> 2)) ? 2u + entry[1] : 1u;
  }
  ++index_;
  return *this;
}

// Walks from the first message each time, so reading a whole list by index takes quadratic time;
// use the iterator for that.
StoredMessage MessageList::operator[](std::size_t index) const {
  Iterator it = begin();
  for (std::size_t i = 0; i < index; ++i) ++it;
  const Message m = *it;
  // The text is copied because a derived line lives in the local iterator's buffer, which ends
  // with this call.
  return StoredMessage{std::string(m.Text), m.Severity, m.Hint};
}

std::string TypeText(const tChunk& chunk) {
  // The explicit length keeps zero bytes in the type and is needed because the array has no
  // terminator.
  return std::string(reinterpret_cast<const char*>(chunk.ChunkType.data()), 4);
}

namespace {
constexpr uint8_t LowerCaseBit = 0x20;
bool Bit5(const tChunk& chunk, int index) { return (chunk.ChunkType[static_cast<std::size_t>(index)] & LowerCaseBit) != 0; }
}  // namespace

// A clear bit 5 means an upper-case letter, so this property is the inverted one: IHDR is
// critical, gAMA is not.
bool IsCritical(const tChunk& chunk) { return !Bit5(chunk, 0); }
bool IsPrivate(const tChunk& chunk) { return Bit5(chunk, 1); }
bool IsReservedSet(const tChunk& chunk) { return Bit5(chunk, 2); }
bool IsSafeToCopy(const tChunk& chunk) { return Bit5(chunk, 3); }

void SwapLong(uint32_t& v) {
  v = (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}
void SwapLong(int32_t& v) {
  // Swapping as unsigned keeps the right shift from dragging copies of the sign bit into the
  // result.
  auto u = static_cast<uint32_t>(v);
  SwapLong(u);
  v = static_cast<int32_t>(u);
}
// The operands are widened to int, so the cast drops the high byte left over by the shift: 0x1234
// gives 0x123412, then 0x3412.
void SwapWord(uint16_t& v) { v = static_cast<uint16_t>((v >> 8) | (v << 8)); }
void SwapWord(int16_t& v) {
  auto u = static_cast<uint16_t>(v);
  SwapWord(u);
  v = static_cast<int16_t>(u);
}

void LowerWorst(Severity severity, tChunk& chunk) {
  // A Status of 0 already reads as SevError, so the severity bits must be set to SevInfo
  // beforehand for a finding to register. From Status 7 (CRC matched, info), a warning gives 3.
  if (severity < chunk.WorstSeverity())
    chunk.Status = static_cast<uint16_t>((chunk.Status & 1u) | ((severity & 3u) << 1));
}

}  // namespace quillet
