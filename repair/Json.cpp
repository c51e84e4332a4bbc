/*
 * Builds JSON text in one growing string, with a stack of flags, one per open container, to decide
 * where commas go. Keys and values pass through Comma before they append anything, and strings
 * then go through Quoted, which escapes them and recodes high bytes. Begin and End calls must pair
 * up, because an End pops the stack without looking whether it holds anything.
 */
#include "repair/Json.h"

namespace quillet::repair {

namespace {

// The length of a well-formed UTF-8 sequence at p, or 0.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = static_cast<uint8_t>(s[i]);
  std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

void JsonWriter::Comma() {
  // The key has already placed the comma for its pair, so the value after it only clears the flag:
  // Key("a"), Number(1), Key("b") in an object gives "a":1,"b":.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  Comma();
  Quoted(key, false);
  out_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::BeginObject() {
  Comma();
  out_ += '{';
  // Pushed after Comma, so that the comma before the brace is judged by the parent's flag and not
  // by the new one.
  first_.push_back(true);
  return *this;
}
JsonWriter& JsonWriter::EndObject() {
  out_ += '}';
  first_.pop_back();
  return *this;
}
JsonWriter& JsonWriter::BeginArray() {
  Comma();
  out_ += '[';
  first_.push_back(true);
  return *this;
}
JsonWriter& JsonWriter::EndArray() {
  out_ += ']';
  first_.pop_back();
  return *this;
}

void JsonWriter::Quoted(std::string_view text, bool utf8Where) {
  static const char kHex[] = "0123456789abcdef";
  out_ += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b == '"' || b == '\\') {
      out_ += '\\';
      out_ += static_cast<char>(b);
    } else if (b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0 && !utf8Where)) {
      out_ += "\\u00";
      out_ += kHex[b >> 4];
      out_ += kHex[b & 15];
    } else if (b < 0x80) {
      out_ += static_cast<char>(b);
    } else if (std::size_t n = utf8Where ? Utf8Length(text, i) : 0; n > 0) {
      out_.append(text.substr(i, n));
      // The loop's own ++i steps over the last byte.
      i += n - 1;
    } else if (b < 0xA0) {
      out_ += "\\u00";
      out_ += kHex[b >> 4];
      out_ += kHex[b & 15];
    } else {
      // Bytes from 0xA0 up become two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
      out_ += static_cast<char>(0xC0 | (b >> 6));
      out_ += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  out_ += '"';
}

JsonWriter& JsonWriter::Latin1(std::string_view text) {
  Comma();
  Quoted(text, false);
  return *this;
}
JsonWriter& JsonWriter::Name(std::string_view bytes) {
  Comma();
  Quoted(bytes, true);
  return *this;
}
JsonWriter& JsonWriter::Number(int64_t value) {
  Comma();
  out_ += std::to_string(value);
  return *this;
}
JsonWriter& JsonWriter::Bool(bool value) {
  Comma();
  out_ += value ? "true" : "false";
  return *this;
}
JsonWriter& JsonWriter::Null() {
  Comma();
  out_ += "null";
  return *this;
}
JsonWriter& JsonWriter::Raw(std::string_view json) {
  Comma();
  out_.append(json);
  return *this;
}

}  // namespace quillet::repair
