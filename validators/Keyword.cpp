/*
 * Checks the text fields of chunks: keywords, UTF-8, language tags and ASCII numbers. Each check
 * returns its result as data, with the byte offset of a fault, and a matching text function turns
 * that into a message, so checking and wording stay apart. The UTF-8 decoder keeps its state
 * between bytes, so input may arrive in pieces, but the end has to be signalled or an open
 * sequence goes unreported. CheckUtf8 and DisplayUtf8 each run their own decoder over a complete
 * string; display text comes out as Latin-1 bytes with escapes for everything above FFh.
 */
#include "validators/Keyword.h"

#include <array>
#include <charconv>
#include <limits>
#include <system_error>

#include "engine/FloatChars.h"
#include "engine/Format.h"

namespace quillet {

namespace {

constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kNoBreakSpace = 0xA0;

// A0h is left out on purpose: it is Latin-1 but gets a finding of its own in KeywordFaults.
bool IsKeywordByte(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || b >= 0xA1; }

std::string HexBytes(const uint8_t* bytes, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    out += Hex(bytes[i], 2);
  }
  return out;
}

// Plain ASCII ranges, unlike isalpha, depend on no locale and accept a negative char.
bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }

// True for an empty view; CheckLanguageTag has already rejected empty subtags before it asks.
bool AllOf(std::string_view s, bool (*test)(char)) {
  for (char c : s)
    if (!test(c)) return false;
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The grandfathered tags of RFC 5646 that the general syntax does not produce.
constexpr std::array<std::string_view, 17> kIrregularTags = {
    "en-GB-oed", "i-ami",     "i-bnn",   "i-default", "i-enochian", "i-hak",     "i-klingon", "i-lux",     "i-mingo",
    "i-navajo",  "i-pwn",     "i-tao",   "i-tay",     "i-tsu",      "sgn-BE-FR", "sgn-BE-NL", "sgn-CH-DE",
};

// Text of a number field fit for a message: at most 40 bytes, control bytes as "*".
std::string Shown(std::string_view text) {
  constexpr std::size_t kShownMax = 40;
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kShownMax; ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    out += (b < 0x20 || (b >= 0x7F && b <= 0x9F)) ? '*' : text[i];
  }
  // The dots come on top of the 40 bytes, so the result can reach 43.
  if (text.size() > kShownMax) out += "...";
  return out;
}

}  // namespace

// --- keywords ---

std::vector<KeywordFinding> KeywordFaults(std::string_view keyword) {
  // At most one finding of each kind is returned, for its first place, so a long bad keyword
  // cannot flood the log. Different kinds can occur together: a single space is both a leading and
  // a trailing one.
  std::vector<KeywordFinding> found;
  // Returning here also protects at(0) and size() - 1 below, which need at least one byte.
  if (keyword.empty()) {
    found.push_back({KeywordFault::Empty});
    return found;
  }
  if (keyword.size() > KeywordMaxLength) found.push_back({KeywordFault::TooLong});
  // char may be signed, so bytes from 80h up are converted before they are compared.
  auto at = [&](std::size_t i) { return static_cast<uint8_t>(keyword[i]); };
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (at(i) != kNoBreakSpace && !IsKeywordByte(at(i))) {
      found.push_back({KeywordFault::IllegalByte, i, at(i)});
      break;
    }
  }
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (at(i) == kNoBreakSpace) {
      found.push_back({KeywordFault::NoBreakSpace, i, kNoBreakSpace});
      break;
    }
  }
  if (at(0) == kSpace) found.push_back({KeywordFault::LeadingSpace});
  if (at(keyword.size() - 1) == kSpace) found.push_back({KeywordFault::TrailingSpace});
  for (std::size_t i = 1; i < keyword.size(); ++i) {
    if (at(i) == kSpace && at(i - 1) == kSpace) {
      // The offset is that of the first space of the pair: 1 for "a", two spaces, "b".
      found.push_back({KeywordFault::ConsecutiveSpaces, i - 1, kSpace});
      break;
    }
  }
  return found;
}

std::string KeywordFaultText(const KeywordFinding& finding, std::string_view subject) {
  switch (finding.Fault) {
    case KeywordFault::Empty:
      return Join(subject, " must contain at least one character.").String();
    case KeywordFault::TooLong:
      return Join(subject, " must be less than 80 characters long.").String();
    case KeywordFault::IllegalByte:
      return Join(subject, " contains a byte that is not printable Latin-1 (", HexField{finding.Byte, 2}, "h at offset ",
                  finding.Offset, ").")
          .String();
    case KeywordFault::NoBreakSpace:
      return Join(subject, " contains a no-break space (A0h at offset ", finding.Offset, ").").String();
    case KeywordFault::LeadingSpace:
      return Join(subject, " must not begin with a space.").String();
    case KeywordFault::TrailingSpace:
      return Join(subject, " must not end with a space.").String();
    case KeywordFault::ConsecutiveSpaces:
      return Join(subject, " must not contain consecutive spaces (at offset ", finding.Offset, ").").String();
  }
  return {};
}

// --- UTF-8 ---

// The decoder's invariant: need_ is the number of continuation bytes the open sequence still
// wants (0 when none is open); have_ bytes of it are in bytes_, value_ holds their payload bits.
// A sequence is judged only when complete, so its fault covers all its bytes.
bool Utf8Decoder::Start(uint8_t byte, Utf8Event& event) {
  // Step advances position_ only after this call, so it still holds the offset of this byte. The
  // result is true when the byte alone makes a finished event, false when it opens a sequence.
  start_ = position_;
  bytes_[0] = byte;
  have_ = 1;
  event = {};
  event.Offset = start_;
  if (byte < 0x80) {
    event.CodePoint = byte;
    return true;
  }
  // C0h, C1h and F5h to F7h are let through as lead bytes although no valid text has them. Step
  // judges them once complete: C0 80 becomes Overlong and F5 80 80 80, with value 140000h,
  // AboveMaximum.
  if (byte < 0xC0 || byte >= 0xF8) {
    event.Fault = byte < 0xC0 ? Utf8Fault::StrayContinuation : Utf8Fault::InvalidByte;
    event.Bytes[0] = byte;
    event.ByteCount = 1;
    return true;
  }
  if (byte < 0xE0) {
    need_ = 1;
    // The mask strips the length marker and keeps the lead byte's payload bits: 5, 4 or 3 of them
    // for sequences of 2, 3 or 4 bytes.
    value_ = byte & 0x1Fu;
  } else if (byte < 0xF0) {
    need_ = 2;
    value_ = byte & 0x0Fu;
  } else {
    need_ = 3;
    value_ = byte & 0x07u;
  }
  return false;
}

// Returns how many of the two events were filled, in order. Two occur when a byte cuts a sequence
// short and is complete itself: E2 82 41 yields Truncated for E2 82 at offset 0, then "A" at
// offset 2.
int Utf8Decoder::Step(uint8_t byte, Utf8Event& first, Utf8Event& second) {
  int count = 0;
  if (need_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      bytes_[have_++] = byte;
      // Each continuation byte adds 6 bits: E2 82 AC runs through 2h and 82h to 20ACh.
      value_ = (value_ << 6) | (byte & 0x3Fu);
      ++position_;
      if (--need_ > 0) return 0;
      Utf8Event& ev = first;
      ev = {};
      ev.Offset = start_;
      const uint32_t cp = value_;
      // A value that would have fitted in fewer bytes is overlong, so the limits are the smallest
      // values that need 2, 3 and 4 bytes: E0 80 AF holds only 2Fh.
      if ((have_ == 2 && cp < 0x80) || (have_ == 3 && cp < 0x800) || (have_ == 4 && cp < 0x10000))
        ev.Fault = Utf8Fault::Overlong;
      else if (cp >= 0xD800 && cp <= 0xDFFF)
        ev.Fault = Utf8Fault::Surrogate;
      else if (cp > 0x10FFFF)
        ev.Fault = Utf8Fault::AboveMaximum;
      if (ev.Fault == Utf8Fault::None) {
        ev.CodePoint = cp;
      } else {
        // The raw bytes are handed on only with a fault, where the message and the display escapes
        // need them; a good event carries the code point.
        for (uint8_t i = 0; i < have_; ++i) ev.Bytes[i] = bytes_[i];
        ev.ByteCount = have_;
      }
      return 1;
    }
    // Cut short: what was collected is one fault; the byte then starts anew.
    first = {};
    first.Fault = Utf8Fault::Truncated;
    first.Offset = start_;
    for (uint8_t i = 0; i < have_; ++i) first.Bytes[i] = bytes_[i];
    first.ByteCount = have_;
    // Has to be cleared before Start, which sets need_ only for a lead byte; otherwise a plain
    // character would leave the old sequence open.
    need_ = 0;
    count = 1;
  }
  // The new byte's event goes into the first free slot. If the byte merely opens a sequence, the
  // slot is written to but not counted.
  Utf8Event& ev = count == 0 ? first : second;
  const bool complete = Start(byte, ev);
  ++position_;
  return complete ? count + 1 : count;
}

// Clearing need_ makes a second call return false, so the cut sequence is reported once.
bool Utf8Decoder::FinishStep(Utf8Event& event) {
  if (need_ == 0) return false;
  event = {};
  event.Fault = Utf8Fault::Truncated;
  event.Offset = start_;
  for (uint8_t i = 0; i < have_; ++i) event.Bytes[i] = bytes_[i];
  event.ByteCount = have_;
  need_ = 0;
  return true;
}

Utf8Summary CheckUtf8(std::string_view text) {
  Utf8Summary summary;
  Utf8Decoder decoder;
  auto take = [&](const Utf8Event& ev) {
    if (ev.Fault != Utf8Fault::None) {
      // The counter takes in every fault, but only the first is kept for the message.
      if (summary.Faults++ == 0) summary.First = ev;
      return;
    }
    // A zero byte has its own flag and does not count as a control character; a line feed counts
    // as neither, while a tab does count as a control.
    if (ev.CodePoint == 0)
      summary.HasNul = true;
    else if ((ev.CodePoint < 0x20 && ev.CodePoint != 0x0A) || (ev.CodePoint >= 0x7F && ev.CodePoint <= 0x9F))
      summary.HasControl = true;
  };
  for (char c : text) decoder.Feed(static_cast<uint8_t>(c), take);
  decoder.Finish(take);
  return summary;
}

std::string Utf8FaultText(const Utf8Event& fault, std::string_view subject) {
  std::string_view what;
  switch (fault.Fault) {
    case Utf8Fault::None: return {};
    case Utf8Fault::StrayContinuation: what = "continuation byte without a lead byte"; break;
    case Utf8Fault::InvalidByte: what = "byte never used in UTF-8"; break;
    case Utf8Fault::Truncated: what = "incomplete sequence"; break;
    case Utf8Fault::Overlong: what = "overlong form"; break;
    case Utf8Fault::Surrogate: what = "surrogate code point"; break;
    case Utf8Fault::AboveMaximum: what = "code point above U+10FFFF"; break;
  }
  return Join(subject, " is not valid UTF-8: ", what, " (", HexBytes(fault.Bytes, fault.ByteCount), ") at offset ",
              fault.Offset, ".")
      .String();
}

void AppendDisplayCodePoint(std::string& out, uint32_t codePoint) {
  // Doubling the backslash keeps a literal one in the text apart from the escapes made below and
  // in AppendDisplayFault.
  if (codePoint == '\\') {
    out += "\\\\";
  } else if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) {
    out += '*';
  } else if (codePoint <= 0xFF) {
    // The output is Latin-1, so U+00E9, which arrived as C3 A9, leaves as the single byte E9h.
    out += static_cast<char>(codePoint);
  } else {
    out += "\\u{";
    // The width follows the value: 4 digits for 20ACh, 5 for 1F600h, 6 for 10FFFFh.
    out += Hex(codePoint, codePoint > 0xFFFF ? (codePoint > 0xFFFFF ? 6 : 5) : 4);
    out += '}';
  }
}

void AppendDisplayFault(std::string& out, const Utf8Event& fault) {
  // Shows every byte of the faulty sequence, so nothing of the input disappears from the display.
  for (uint8_t i = 0; i < fault.ByteCount; ++i) {
    out += "\\x{";
    out += Hex(fault.Bytes[i], 2);
    out += '}';
  }
}

std::string DisplayUtf8(std::string_view text) {
  std::string out;
  Utf8Decoder decoder;
  auto take = [&](const Utf8Event& ev) {
    if (ev.Fault == Utf8Fault::None)
      AppendDisplayCodePoint(out, ev.CodePoint);
    else
      AppendDisplayFault(out, ev);
  };
  for (char c : text) decoder.Feed(static_cast<uint8_t>(c), take);
  decoder.Finish(take);
  return out;
}

// --- language tags ---

LanguageTagResult CheckLanguageTag(std::string_view tag) {
  // An empty tag gets the same result as a well-formed one; the iTXt validator shows it as no tag.
  if (tag.empty()) return {};
  // Subtags one by one first: the faults a reader can see at a glance.
  std::vector<std::string_view> subtags;
  std::vector<std::size_t> offsets;
  std::size_t begin = 0;
  // The index runs one past the end so that the last subtag is closed by the same code as one
  // followed by a hyphen.
  for (std::size_t i = 0; i <= tag.size(); ++i) {
    if (i < tag.size() && tag[i] != '-') {
      if (!IsAlnum(tag[i])) return {LanguageTagFault::BadCharacter, i};
      continue;
    }
    // Catches a leading, doubled or trailing hyphen: "en--US" and "en-" both report offset 3.
    if (i == begin) return {LanguageTagFault::EmptySubtag, i};
    if (i - begin > 8) return {LanguageTagFault::LongSubtag, begin};
    subtags.push_back(tag.substr(begin, i - begin));
    // Kept parallel to subtags, so that fail can turn a subtag's index into a byte offset.
    offsets.push_back(begin);
    begin = i + 1;
  }
  // These have to be accepted before the grammar runs, which would refuse them: "i-ami" for its
  // one-letter language, "en-GB-oed" for what follows the region.
  for (std::string_view irregular : kIrregularTags)
    if (EqualsNoCase(tag, irregular)) return {};

  // From here k is the next subtag not yet consumed. Each optional part moves it on only when it
  // matches, so the order of the steps is the order the syntax demands: "zh-Hant-TW" passes as
  // language, script, region, but "en-US-Latn" stops at offset 6, as no script may follow a
  // region.
  const std::size_t n = subtags.size();
  std::size_t k = 0;
  auto fail = [&](std::size_t at) { return LanguageTagResult{LanguageTagFault::NotWellFormed, offsets[at]}; };
  auto privateUse = [&]() -> LanguageTagResult {
    // "x" then at least one subtag of 1-8 (the length is already checked).
    if (k + 1 >= n) return fail(k);
    return {};
  };
  auto isX = [&](std::size_t i) { return EqualsNoCase(subtags[i], "x"); };

  // A tag may consist of private use alone, which the language test below would reject for its
  // single letter.
  if (isX(0)) return privateUse();
  const std::string_view language = subtags[0];
  if (!AllOf(language, IsAlpha) || language.size() < 2) return fail(0);
  k = 1;
  // Only a language of 2 or 3 letters can be followed by extended language subtags, at most three
  // of them.
  if (language.size() <= 3) {
    for (int extlang = 0; extlang < 3 && k < n && subtags[k].size() == 3 && AllOf(subtags[k], IsAlpha); ++extlang) ++k;
  }
  if (k < n && subtags[k].size() == 4 && AllOf(subtags[k], IsAlpha)) ++k;  // script
  // A region is two letters or three digits, as in "US" or "419".
  if (k < n && ((subtags[k].size() == 2 && AllOf(subtags[k], IsAlpha)) ||
                (subtags[k].size() == 3 && AllOf(subtags[k], IsDigit))))
    ++k;  // region
  while (k < n && ((subtags[k].size() >= 5) || (subtags[k].size() == 4 && IsDigit(subtags[k][0])))) ++k;  // variants
  // "x" is excluded because it starts the private part, which runs to the end of the tag and has
  // looser rules.
  while (k < n && subtags[k].size() == 1 && !isX(k)) {  // extensions
    const std::size_t singleton = k++;
    std::size_t parts = 0;
    while (k < n && subtags[k].size() >= 2) {
      ++k;
      ++parts;
    }
    // A singleton needs at least one subtag after it: "en-a" fails at offset 3, the place of the
    // "a".
    if (parts == 0) return fail(singleton);
  }
  if (k < n && isX(k)) return privateUse();
  // Whatever no step could consume is the fault, and its offset shows where the tag went wrong.
  if (k < n) return fail(k);
  return {};
}

std::string LanguageTagFaultText(const LanguageTagResult& result, std::string_view tag) {
  std::string_view what;
  switch (result.Fault) {
    case LanguageTagFault::None: return {};
    case LanguageTagFault::BadCharacter: what = "a character other than a letter, digit or hyphen"; break;
    case LanguageTagFault::EmptySubtag: what = "an empty subtag"; break;
    case LanguageTagFault::LongSubtag: what = "a subtag longer than 8 characters"; break;
    case LanguageTagFault::NotWellFormed: what = "subtags not in the form of BCP 47"; break;
  }
  // The tag can hold any bytes at this point, so Shown masks the controls and limits the length.
  return Join("Language tag \"", Shown(tag), "\" is not well-formed: ", what, " at offset ", result.Offset, ".")
      .String();
}

// --- ASCII floating-point numbers ---

FloatResult ParseAsciiFloat(std::string_view text) {
  // The grammar is checked by hand before any conversion, so that a fault has an exact offset. On
  // failure, Offset is where scanning stopped; when it equals the text's length, the number was
  // cut off.
  FloatResult result;
  std::size_t i = 0;
  auto digits = [&]() {
    const std::size_t from = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t whole = digits();
  std::size_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = digits();
  }
  // Digits are needed on at least one side of the point: ".5" and "5." pass, "." fails with offset
  // 1.
  if (whole == 0 && fraction == 0) {
    result.Offset = i;
    return result;
  }
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent sign without digits is not ignored: "1e+" fails at offset 3, its end.
    if (digits() == 0) {
      result.Offset = i;
      return result;
    }
  }
  // Anything left over makes the whole field invalid, trailing spaces included: "1.5x" fails at
  // offset 3.
  if (i != text.size()) {
    result.Offset = i;
    return result;
  }
  // from_chars takes no leading plus and ignores the locale, as the log must.
  const std::size_t skip = text[0] == '+' ? 1 : 0;
  double value = 0.0;
  const auto res = FromChars(text.data() + skip, text.data() + text.size(), value);
  // Out of range is not treated as a fault of syntax: "1e400" is valid and becomes infinity,
  // "1e-400" becomes 0.
  if (res.ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small zero: the exponent's sign tells which.
    const auto e = text.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    // The replacement value has no sign of its own, so the minus is put back, giving negative
    // infinity or negative zero.
    if (text[0] == '-') value = -value;
  }
  result.Valid = true;
  result.Value = value;
  return result;
}

std::string FloatFaultText(const FloatResult& result, std::string_view text, std::string_view subject) {
  // Must come first: for an empty text the offset 0 equals the size, and the next test would call
  // it a number that ends too soon.
  if (text.empty()) return Join(subject, " is empty (a number is required).").String();
  if (result.Offset >= text.size())
    return Join(subject, " is not a valid number (\"", Shown(text), "\" ends too soon).").String();
  return Join(subject, " is not a valid number (\"", Shown(text), "\", unexpected character at offset ", result.Offset,
              ").")
      .String();
}

}  // namespace quillet
