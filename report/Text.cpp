/*
 * Turns Latin-1 texts and raw file names into UTF-8 that a terminal can show, and escapes the
 * remaining controls in finished JSON. Latin-1 input is converted byte by byte, while names are
 * first tested for valid UTF-8 sequences so that those can pass through unchanged.
 */
#include "report/Text.h"

#include <cstdint>

#include "engine/Format.h"

namespace quillet {

namespace {

// A Latin-1 byte is its own code point, so two bytes are enough: 0xE9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, uint8_t b) {
  if (b < 0x80) {
    out += static_cast<char>(b);
  } else {
    out += static_cast<char>(0xC0 | (b >> 6));
    out += static_cast<char>(0x80 | (b & 0x3F));
  }
}

bool IsControl(uint8_t b) { return b < 0x20 || (b >= 0x7F && b <= 0x9F); }

void AppendEscape(std::string& out, uint8_t b) { out += "\\x" + Hex(b, 2); }

// Length of the valid UTF-8 sequence starting at s[i] (shortest form, no surrogates, at most
// U+10FFFF), or 0 when the bytes there do not form one.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b = at(i);
  std::size_t len = 0;
  uint32_t cp = 0;
  if (b < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only begin an overlong form of an ASCII
  // character.
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07u;
  } else {
    return 0;
  }
  // Must precede the loop, which reads up to len - 1 bytes past the first.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (at(i + k) & 0x3Fu);
  }
  // The lead byte alone does not rule these out: E0 80 80 passes the loop but decodes to 0, which
  // is below 0x800.
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

}  // namespace

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size() + latin1.size() / 4);
  for (char c : latin1) AppendUtf8(out, static_cast<uint8_t>(c));
  return out;
}

std::string DisplayText(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (char c : latin1) {
    const auto b = static_cast<uint8_t>(c);
    if (IsControl(b))
      AppendEscape(out, b);
    else
      AppendUtf8(out, b);
  }
  return out;
}

std::string DisplayPromptText(std::string_view latin1) {
  std::string out;
  for (std::size_t i = 0; i < latin1.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR is shown as \x0D.
    if (latin1[i] == '\r' && i + 1 < latin1.size() && latin1[i + 1] == '\n') continue;
    if (latin1[i] == '\n')
      out += '\n';
    else
      out += DisplayText(latin1.substr(i, 1));
  }
  return out;
}

std::string DisplayName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto b = static_cast<uint8_t>(name[i]);
    const std::size_t len = Utf8SequenceLength(name, i);
    // One byte is consumed, so the scan resumes at the very next: E2 followed by 'A' gives \xE2
    // and then a normal A.
    if (len == 0 || (len == 1 && IsControl(b))) {
      AppendEscape(out, b);
      ++i;
    } else if (len == 2 && b == 0xC2 && static_cast<uint8_t>(name[i + 1]) <= 0x9F) {
      AppendEscape(out, b);  // U+0080-U+009F
      AppendEscape(out, static_cast<uint8_t>(name[i + 1]));
      i += 2;
    } else {
      out.append(name.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string EscapeJsonControls(std::string json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const auto b = static_cast<uint8_t>(json[i]);
    if (b == 0x7F) {
      out += "\\u007f";
    } else if (b == 0xC2 && i + 1 < json.size() && static_cast<uint8_t>(json[i + 1]) >= 0x80 &&
               static_cast<uint8_t>(json[i + 1]) <= 0x9F) {
      std::string hex = Hex(static_cast<uint8_t>(json[i + 1]), 2);
      // Setting bit 0x20 lowers the letters and leaves digits as they are, so "9F" becomes "9f".
      out += "\\u00" + std::string{static_cast<char>(hex[0] | 0x20), static_cast<char>(hex[1] | 0x20)};
      ++i;
    } else {
      out += json[i];
    }
  }
  return out;
}

// Counts the bytes that are not continuation bytes, so a two-byte character adds one. Wide and
// combining characters also count as one each.
std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8)
    if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace quillet
