// The text syntaxes that the chunks of the PNG Third Edition share: Latin-1 keywords (the names
// of tEXt, zTXt, iTXt, iCCP, sPLT and pCAL), UTF-8 (iTXt), language tags (iTXt) and the ASCII
// floating-point numbers of sCAL and pCAL; and how UTF-8 text is written into the log.
//
// Pure functions: they touch no check state and add no messages. Each finding comes with a
// ready message text (ISO-8859-1, well under 255 bytes); the validator picks the severity.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// --- keywords ---

enum class KeywordFault : uint8_t {
  Empty,              // no characters at all
  TooLong,            // more than 79 bytes
  IllegalByte,        // outside 0x20-0x7E and 0xA1-0xFF (and not 0xA0, which has its own fault)
  NoBreakSpace,       // 0xA0
  LeadingSpace,
  TrailingSpace,
  ConsecutiveSpaces,
};

struct KeywordFinding {
  KeywordFault Fault;
  std::size_t Offset = 0;  // of the first offending byte (IllegalByte, NoBreakSpace, ConsecutiveSpaces)
  uint8_t Byte = 0;        // that byte (IllegalByte)
};

constexpr std::size_t KeywordMaxLength = 79;

// Every kind of fault the keyword has, each once at its first place, in the order of the enum.
// An empty keyword has only the Empty fault.
std::vector<KeywordFinding> KeywordFaults(std::string_view keyword);
// The message for one finding. `subject` names the field as the chunk calls it, e.g. "Keyword",
// "Profile name", "Palette name"; the Empty and TooLong texts for "Keyword" are those of the
// classic tEXt check.
std::string KeywordFaultText(const KeywordFinding& finding, std::string_view subject = "Keyword");

// --- UTF-8 ---

enum class Utf8Fault : uint8_t {
  None,
  StrayContinuation,  // 0x80-0xBF where no sequence is open
  InvalidByte,        // 0xF8-0xFF: never part of UTF-8
  Truncated,          // a sequence cut short by a byte that does not continue it, or by the end
  Overlong,           // a code point written with more bytes than it needs (C0, C1, E0 80.., F0 80..)
  Surrogate,          // U+D800-U+DFFF
  AboveMaximum,       // above U+10FFFF
};

// One step of the decoder: a code point, or a fault with the bytes it concerns.
struct Utf8Event {
  Utf8Fault Fault = Utf8Fault::None;
  uint32_t CodePoint = 0;   // when Fault is None
  std::size_t Offset = 0;   // of the first byte of the sequence in the whole input
  uint8_t Bytes[4] = {};    // the bytes of the faulty sequence (at most 4)
  uint8_t ByteCount = 0;
};

// A decoder fed one byte at a time, so that text arriving from the inflate callbacks in pieces
// is judged exactly as text read at once. Each faulty sequence gives one fault event: the bytes
// of a sequence whose lead byte promised more are collected before it is judged, so C0 AF is one
// overlong form, not a bad lead byte and a stray continuation.
class Utf8Decoder {
 public:
  // Calls emit(const Utf8Event&) for every completed code point or fault (zero, one or two per
  // byte: a byte that cuts a sequence short ends it as Truncated and then starts anew).
  template <typename Emit>
  void Feed(uint8_t byte, Emit&& emit) {
    Utf8Event first, second;
    const int n = Step(byte, first, second);
    if (n >= 1) emit(static_cast<const Utf8Event&>(first));
    if (n >= 2) emit(static_cast<const Utf8Event&>(second));
  }
  // At the end of the input: an open sequence is Truncated.
  template <typename Emit>
  void Finish(Emit&& emit) {
    Utf8Event event;
    if (FinishStep(event)) emit(static_cast<const Utf8Event&>(event));
  }
  std::size_t Position() const { return position_; }

 private:
  int Step(uint8_t byte, Utf8Event& first, Utf8Event& second);
  bool FinishStep(Utf8Event& event);
  bool Start(uint8_t byte, Utf8Event& event);  // true when the byte completed an event

  std::size_t position_ = 0;  // bytes fed so far
  std::size_t start_ = 0;     // offset of the open sequence
  uint8_t need_ = 0;          // bytes of the open sequence still to come (0: none open)
  uint8_t have_ = 0;
  uint8_t bytes_[4] = {};
  uint32_t value_ = 0;
};

struct Utf8Summary {
  std::size_t Faults = 0;
  Utf8Event First;  // the first fault, when Faults > 0
  bool HasNul = false;
  bool HasControl = false;  // C0 controls other than line feed, DEL and C1 controls
};

Utf8Summary CheckUtf8(std::string_view text);
// For example "Text is not valid UTF-8: overlong form (C0 AF) at offset 12."
std::string Utf8FaultText(const Utf8Event& fault, std::string_view subject = "Text");

// How text from UTF-8 is written into the log, whose messages are ISO-8859-1 bytes shown as
// such by both front ends:
//   - U+0020-U+007E and U+00A0-U+00FF: the Latin-1 byte itself, so accented Western text reads
//     as it is;
//   - a backslash: "\\", so that every backslash in the log starts an escape and reads one way;
//   - control characters (U+0000-U+001F, U+007F-U+009F): "*", as the tEXt and zTXt echo shows
//     them (line feeds end the echo line before they get here);
//   - every other code point: "\u{XXXX}", the code point in upper-case hexadecimal, at least
//     four digits (U+263A is "\u{263A}", U+1F600 is "\u{1F600}");
//   - a byte that is not valid UTF-8: "\x{HH}", so that a broken sequence is visible as bytes
//     and never passes for a character.
// The escapes are plain ASCII, so no front end turns them into mojibake, and a reader can map
// each back to exactly one character.
void AppendDisplayCodePoint(std::string& out, uint32_t codePoint);
void AppendDisplayFault(std::string& out, const Utf8Event& fault);
// A whole UTF-8 string in that form (no line splitting).
std::string DisplayUtf8(std::string_view text);

// --- language tags ---

enum class LanguageTagFault : uint8_t {
  None,
  BadCharacter,   // not a letter, digit or hyphen
  EmptySubtag,    // leading, trailing or doubled hyphen
  LongSubtag,     // more than 8 characters
  NotWellFormed,  // subtags fine one by one, but not in the order and shapes of BCP 47
};

struct LanguageTagResult {
  LanguageTagFault Fault = LanguageTagFault::None;
  std::size_t Offset = 0;  // of the offending character or subtag
};

// Well-formedness by the syntax of BCP 47 (RFC 5646 section 2.1, case-insensitive), including
// private-use tags ("x-..."), extensions and the irregular grandfathered tags. The empty tag is
// well-formed (it means "unspecified").
LanguageTagResult CheckLanguageTag(std::string_view tag);
std::string LanguageTagFaultText(const LanguageTagResult& result, std::string_view tag);

// --- ASCII floating-point numbers (PNG extensions, section 2.2) ---
//
// [sign] (digits ["." [digits]] | "." digits) [("E" | "e") [sign] digits], no spaces. "1e",
// "." and "+" are not numbers; "1.", ".5" and "-2E+3" are.
struct FloatResult {
  bool Valid = false;
  std::size_t Offset = 0;  // where the syntax fails (the length of the text when it ends too soon)
  double Value = 0.0;      // when Valid (infinite when out of range)
};

FloatResult ParseAsciiFloat(std::string_view text);
// For example "Width is not a valid number ("1e": incomplete exponent)."; the text is shown
// with its first 40 bytes at most, control bytes as "*".
std::string FloatFaultText(const FloatResult& result, std::string_view text, std::string_view subject);

}  // namespace quillet
