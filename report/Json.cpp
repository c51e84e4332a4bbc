/*
 * Writes the JSON output as text, piece by piece, without building a document in memory. The
 * pieces must be called in order: JsonHead opens the object and the chunk array, AppendJsonChunk
 * adds the chunks, AppendJsonTailHead closes that array and opens the prompts, and
 * AppendJsonPrompt fills them. The caller writes the commas between chunks and the closing
 * brackets after the prompts. Live chunks and stored report chunks go through the same helpers, so
 * both come out with the same members.
 */
#include "report/Json.h"

#include <array>
#include <nlohmann/json.hpp>

#include "engine/Format.h"
#include "engine/MessageCatalogue.h"
#include "report/Report.h"
#include "report/Text.h"

namespace quillet {

namespace {

void AppendInt(std::string& out, int64_t value) { out += Join(value).View(); }

// By kind (six bits) and severity.
struct CodeCache {
  // These are views, so the text that MessageCode returns for a kind other than 0 has to outlive
  // the thread's cache.
  std::string_view Codes[64][4];
  bool Known[64][4] = {};
};

// The members of a chunk object up to the opening of its message array.
void AppendChunkFields(std::string& out, int32_t number, std::string_view type, int32_t length, int64_t offset,
                       bool crcOk, unsigned worst, bool ok, std::string_view contents) {
  out += "{\"number\":";
  AppendInt(out, number);
  out += ",\"type\":";
  AppendJsonString(out, type);
  out += ",\"length\":";
  AppendInt(out, length);
  out += ",\"offset\":";
  AppendInt(out, offset);
  out += crcOk ? ",\"crc_ok\":true,\"worst\":" : ",\"crc_ok\":false,\"worst\":";
  AppendInt(out, worst);
  out += ok ? ",\"ok\":true,\"contents\":" : ",\"ok\":false,\"contents\":";
  AppendJsonString(out, contents);
  out += ",\"messages\":[";
}

void AppendMessage(std::string& out, bool first, unsigned severity, std::string_view code, std::string_view text) {
  out += first ? "{\"severity\":" : ",{\"severity\":";
  AppendInt(out, severity);
  if (!code.empty()) {
    // A code is lower-case letters, digits and hyphens: nothing to escape.
    out += ",\"code\":\"";
    out += code;
    out += '"';
  }
  out += ",\"text\":";
  AppendJsonString(out, text);
  out += '}';
}

}  // namespace

std::string_view CodeOfMessage(const Message& message) {
  // The masks keep both indexes inside the 64 by 4 tables.
  const unsigned kind = message.Kind & 63u, severity = message.Severity & 3u;
  // Kind 0 is asked anew each time. For other kinds the first answer is reused, so their code may
  // depend on nothing but kind and severity.
  if (kind == 0) return MessageCode(message);
  // One cache per thread, so no lock is needed.
  thread_local CodeCache cache;
  if (!cache.Known[kind][severity]) {
    cache.Codes[kind][severity] = MessageCode(message);
    cache.Known[kind][severity] = true;
  }
  return cache.Codes[kind][severity];
}

// The bytes that a JSON string writes as they are: printable ASCII but " and \.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x7F; ++b) plain[static_cast<std::size_t>(b)] = b != '"' && b != '\\';
  return plain;
}();

// Takes Latin-1 bytes, one character each, and writes a quoted UTF-8 string. Text that is already
// UTF-8 would be encoded twice, which is why JsonHead handles the file name differently.
void AppendJsonString(std::string& out, std::string_view latin1) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < latin1.size(); ++i) {
    // Printable ASCII goes out as it is, a run at a time.
    std::size_t plain = i;
    while (plain < latin1.size() && kPlain[static_cast<uint8_t>(latin1[plain])]) ++plain;
    if (plain > i) {
      out.append(latin1.data() + i, plain - i);
      i = plain;
      // A run that reaches the end leaves no byte to escape; going on would read past the view.
      if (i == latin1.size()) break;
    }
    const char ch = latin1[i];
    const auto b = static_cast<uint8_t>(ch);
    switch (b) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case 0x08: out += "\\b"; continue;
      case 0x09: out += "\\t"; continue;
      case 0x0A: out += "\\n"; continue;
      case 0x0C: out += "\\f"; continue;
      case 0x0D: out += "\\r"; continue;
      default: break;
    }
    if (b < 0x20 || (b >= 0x7F && b <= 0x9F)) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else if (b >= 0x80) {
      // Latin-1 values equal their code points, so two UTF-8 bytes are enough: 0xE9 becomes 0xC3
      // 0xA9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    } else {
      out += ch;
    }
  }
  out += '"';
}

std::string JsonHead(std::string_view file, int64_t size, std::string_view isoDate, bool png3) {
  using Json = nlohmann::ordered_json;
  // File names need not be UTF-8; invalid bytes become U+FFFD instead of failing the dump.
  const std::string name = Json(std::string(file)).dump(-1, ' ', false, Json::error_handler_t::replace);
  // The dumped name already has its quotes.
  std::string text = "{\"file\":" + EscapeJsonControls(name) + ",\"size\":";
  // A negative size stands for unknown and makes the date null as well, even if one was passed.
  if (size >= 0)
    AppendInt(text, size);
  else
    text += "null";
  text += ",\"date\":";
  if (size >= 0 && !isoDate.empty())
    AppendJsonString(text, isoDate);
  else
    text += "null";
  if (png3) text += ",\"mode\":\"png3\"";
  return text + ",\"chunks\":[";
}

void AppendJsonChunk(std::string& out, const tChunk& c, std::string_view contents) {
  // A matching CRC alone isn't enough: one error message makes the chunk not ok.
  const bool ok = c.CrcMatched() && !c.Messages.HasError();
  // The offset given is that of the length field, eight bytes before the data: DataPos 16 gives 8.
  AppendChunkFields(out, c.Number, std::string_view(reinterpret_cast<const char*>(c.ChunkType.data()), 4), c.Length,
                    c.DataPos - 8, c.CrcMatched(), c.WorstSeverity(), ok, contents);
  bool first = true;
  for (const Message& m : c.Messages) {
    AppendMessage(out, first, m.Severity, CodeOfMessage(m), m.Text);
    first = false;
  }
  out += "]}";
}

void AppendJsonChunk(std::string& out, const ReportChunk& c) {
  AppendChunkFields(out, c.Number, c.Type, c.Length, c.Offset, c.CrcOk, c.Worst, c.Ok, c.Contents);
  bool first = true;
  for (const ReportMessage& m : c.Messages) {
    AppendMessage(out, first, m.Sev, m.Code(), m.Text);
    first = false;
  }
  out += "]}";
}

void AppendJsonTailHead(std::string& out, int64_t errors, int64_t warnings, const std::string* fatalText,
                        std::string_view reason) {
  out += "],\"error_count\":";
  AppendInt(out, errors);
  out += ",\"warning_count\":";
  AppendInt(out, warnings);
  out += ",\"fatal\":";
  // Only a null pointer gives null; an empty text is still written as a string. An empty reason,
  // in contrast, leaves its member out.
  if (fatalText == nullptr)
    out += "null";
  else
    AppendJsonString(out, *fatalText);
  if (!reason.empty()) {
    out += ",\"reason\":";
    AppendJsonString(out, reason);
  }
  out += ",\"prompts\":[";
}

void AppendJsonPrompt(std::string& out, bool first, std::string_view text, bool answer) {
  out += first ? "{\"text\":" : ",{\"text\":";
  AppendJsonString(out, text);
  out += answer ? ",\"answer\":true}" : ",\"answer\":false}";
}

}  // namespace quillet
