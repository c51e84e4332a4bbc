// The message catalogue: a stable code for every message the check writes, with a one-line
// description and the section of the standard the rule comes from.
//
// Texts stay as they are; a message's code is found from its severity and its text by the
// catalogue's templates when a front end renders it, so the check's hot path pays nothing. A
// template is literal text with placeholders:
//   {n}  an integer in decimal (a minus sign allowed)     {x}  upper-case hex digits
//   {f}  a number with a decimal separator (any locale)   {t}  a chunk type as written, 4 letters
//   {l}  a run of decimal numbers and spaces (a table row)
//   {*}  any text, also empty (names, quoted file content)
//   {a|b|c}  one of the words given
// Lines that quote file content whole (the lines of a text chunk, a tEXt keyword) have no
// literal of their own to tell them by; the message list keeps them with their kind
// (MessageHint), so they never pass for another message whatever their bytes say.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "engine/Chunk.h"

namespace quillet {

struct MessageEntry {
  std::string_view Code;         // short lower-case words joined by hyphens
  std::string_view Description;  // one line
  std::string_view Source;       // e.g. "PNG 11.2.1", "RFC 1950 2.2"; empty when no standard says it
};

struct MessageTemplate {
  std::string_view Code;
  uint8_t Severities;      // bit n: the text is written with severity n
  std::string_view Pattern;
};

// Every code, in the catalogue's order (by the area of the format they belong to).
std::span<const MessageEntry> MessageEntries();
// Every template, each naming its code.
std::span<const MessageTemplate> MessageTemplates();
// The entry of `code`, or nullptr when the catalogue has no such code.
const MessageEntry* FindMessageEntry(std::string_view code);

// The code of a message with this severity and text; "unknown-message" when no template
// matches (a test keeps every message of the check matched).
std::string_view MessageCode(Severity severity, std::string_view text);
// The code of a message read from a message list: its kind when it has one, else its text.
std::string_view MessageCode(const Message& message);

// The code given to a text that no template matches.
inline constexpr std::string_view UnknownMessageCode = "unknown-message";

// A template written for people: placeholders as N, HEX, TYPE, ..., "..." for any text.
std::string ShownPattern(std::string_view pattern);

}  // namespace quillet
