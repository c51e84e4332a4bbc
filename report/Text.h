// Byte-safe text for the terminal and for JSON. Message texts, chunk types and contents are
// ISO-8859-1 bytes from the checked file; file names are whatever bytes the user passed.
#pragma once
#include <string>
#include <string_view>

namespace quillet {

// Every byte as the Unicode code point of the same value, in UTF-8.
std::string Latin1ToUtf8(std::string_view latin1);

// ISO-8859-1 text for a terminal: UTF-8, with C0 controls, DEL and the C1 controls 0x80-0x9F
// written as "\xHH" (upper-case hex), so no byte of the file can drive the terminal.
std::string DisplayText(std::string_view latin1);

// A file name for a terminal: its bytes as given where they form UTF-8, except that controls
// (C0, DEL, and U+0080-U+009F) and bytes of invalid sequences are written as "\xHH".
std::string DisplayName(std::string_view name);

// Same as DisplayText, but with the CR LF pairs and lone line feeds of a prompt text kept as
// line breaks ("\n").
std::string DisplayPromptText(std::string_view latin1);

// Rewrites DEL and the UTF-8 encodings of U+0080-U+009F in serialized JSON as \u escapes.
// RFC 8259 allows them raw, but a terminal may act on them; outside strings they never occur.
std::string EscapeJsonControls(std::string json);

// Number of code points in UTF-8 text (for column widths).
std::size_t DisplayWidth(std::string_view utf8);

}  // namespace quillet
