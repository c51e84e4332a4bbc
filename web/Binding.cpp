// The JavaScript face of the engine, for the page's Web Worker: a session holds one file's bytes
// and its report, and hands the report out in pieces (rows in batches, log lines by range), so
// that a file of a million chunks is never one string or one message to the page.
//
// Texts of the engine are ISO-8859-1 bytes; everything handed out is JSON in UTF-8.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/LogView.h"
#include "engine/MessageCatalogue.h"
#include "picture/Picture.h"
#include "report/Json.h"
#include "report/Report.h"

namespace quillet::web {

namespace {

// The file name as a JSON string: UTF-8 bytes (the page gave them) as they are, the controls
// escaped. The engine's own texts are ISO-8859-1 and go through AppendJsonString.
void AppendUtf8Json(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : utf8) {
    const auto b = static_cast<uint8_t>(ch);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}

void AppendInt(std::string& out, int64_t value) { out += std::to_string(value); }

// The all-chunk log views, by the page's number for them.
constexpr std::array<uint16_t, 4> kViewMasks = {MaskCompleteLog, MaskErrorsOnly, MaskWarningsOnly, MaskErrorsWarnings};

// One line of a log view with the message it shows (null for a separator).
struct ShownLine {
  const ReportMessage* Message;
  LogLine Line;
};

// The lines a view shows of one chunk, by the log windows' own filter; after a separator when
// `separator` (a chunk before it showed lines).
void ChunkLines(const ReportChunk& chunk, const LogFilter& filter, bool separator, std::vector<ShownLine>& out) {
  out.clear();
  std::size_t next = 0;
  filter.Record(chunk.Messages, separator, [&](const LogLine& line) {
    const ReportMessage* message = nullptr;
    // The filter hands out the messages in their order, each line's text a view of its own.
    if (line.Kind != LogLineKind::Separator) {
      while (next < chunk.Messages.size() && chunk.Messages[next].Text.data() != line.Text.data()) ++next;
      if (next < chunk.Messages.size()) message = &chunk.Messages[next++];
    }
    out.push_back({message, line});
  });
}

}  // namespace

class Session {
 public:
  // The bytes to check, filled by the caller through this view before Check.
  emscripten::val Buffer(std::size_t size) {
    report_ = Report();
    lines_ = {};
    picture_ = picture::Picture();
    bytes_.assign(size, 0);
    return emscripten::val(emscripten::typed_memory_view(bytes_.size(), bytes_.data()));
  }

  void Check(const std::string& name, bool png3) {
    CheckOptions options;
    options.Png3 = png3;
    report_ = CheckBytesToReport(name, bytes_.data(), bytes_.size(), options);
    lines_ = {};
    picture_ = picture::Picture();
  }

  int ChunkCount() const { return static_cast<int>(report_.Chunks.size()); }

  // Everything but the chunks and the prompts' texts.
  std::string Head() const {
    std::string out = "{\"file\":";
    AppendUtf8Json(out, report_.File);
    out += ",\"size\":";
    AppendInt(out, report_.Size);
    out += report_.Png3 ? ",\"png3\":true" : ",\"png3\":false";
    out += ",\"chunk_count\":";
    AppendInt(out, ChunkCount());
    out += ",\"error_count\":";
    AppendInt(out, report_.ErrorCount);
    out += ",\"warning_count\":";
    AppendInt(out, report_.WarningCount);
    out += ",\"fatal\":";
    if (report_.Stop == StopKind::None)
      out += "null";
    else
      AppendJsonString(out, report_.StopText);
    out += ",\"prompt_count\":";
    AppendInt(out, static_cast<int64_t>(report_.Prompts.size()));
    out += ",\"size_label\":";
    AppendJsonString(out, SizeLabelText(report_));
    out += ",\"errors_label\":";
    AppendJsonString(out, ErrorsLabelText(report_));
    out += ",\"warnings_label\":";
    AppendJsonString(out, WarningsLabelText(report_));
    return out + "}";
  }

  // Grid rows [first, first + count): [number, type, length, offset, crc_ok, worst, ok, contents].
  std::string Rows(int first, int count) const {
    std::string out = "[";
    const int end = std::min(ChunkCount(), first + count);
    for (int i = std::max(first, 0); i < end; ++i) {
      const ReportChunk& c = report_.Chunks[static_cast<std::size_t>(i)];
      if (out.size() > 1) out += ',';
      out += '[';
      AppendInt(out, c.Number);
      out += ',';
      AppendJsonString(out, c.Type);
      out += ',';
      AppendInt(out, c.Length);
      out += ',';
      AppendInt(out, c.Offset);
      out += c.CrcOk ? ",true," : ",false,";
      AppendInt(out, c.Worst);
      out += c.Ok ? ",true," : ",false,";
      AppendJsonString(out, c.Contents);
      out += ']';
    }
    return out + "]";
  }

  // One chunk's messages: [[severity, code, text], ...].
  std::string Messages(int index) const {
    std::string out = "[";
    if (index >= 0 && index < ChunkCount())
      for (const ReportMessage& m : report_.Chunks[static_cast<std::size_t>(index)].Messages) {
        if (out.size() > 1) out += ',';
        out += '[';
        AppendInt(out, m.Sev);
        out += ',';
        AppendJsonString(out, m.Code());
        out += ',';
        AppendJsonString(out, m.Text);
        out += ']';
      }
    return out + "]";
  }

  // The CLI's JSON object of the file.
  std::string Json() const { return ReportJson(report_); }

  // The log view `view` (0 complete, 1 errors, 2 warnings, 3 both) has this many lines.
  int LogLineCount(int view) { return static_cast<int>(Index(view).back()); }

  // Lines [first, first + count) of a log view: [[severity or -1 for a separator, text, chunk
  // index, code], ...], each text with its prefix as the log window shows it.
  std::string LogLines(int view, int first, int count) {
    const std::vector<uint32_t>& starts = Index(view);
    const LogFilter filter(kViewMasks[static_cast<std::size_t>(ViewOf(view))]);
    std::string out = "[";
    const auto total = static_cast<int64_t>(starts.back());
    int64_t line = std::max(first, 0);
    const int64_t end = std::min<int64_t>(total, int64_t{first} + count);
    // The chunk whose lines hold `line`: the last start not above it.
    std::size_t chunk =
        static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end() - 1, static_cast<uint32_t>(line)) -
                                 starts.begin()) - 1;
    std::vector<ShownLine> shown;
    for (; line < end && chunk < report_.Chunks.size(); ++chunk) {
      const int64_t groupStart = starts[chunk];
      if (starts[chunk + 1] == groupStart) continue;
      ChunkLines(report_.Chunks[chunk], filter, groupStart > 0, shown);
      for (; line < end && line < groupStart + static_cast<int64_t>(shown.size()); ++line) {
        const ShownLine& s = shown[static_cast<std::size_t>(line - groupStart)];
        if (out.size() > 1) out += ',';
        out += '[';
        AppendInt(out, s.Message == nullptr ? -1 : int64_t{s.Line.Severity});
        out += ',';
        AppendJsonString(out, std::string(s.Line.Prefix) + std::string(s.Line.Text));
        out += ',';
        AppendInt(out, static_cast<int64_t>(chunk));
        out += ',';
        AppendJsonString(out, s.Message == nullptr ? std::string_view() : s.Message->Code());
        out += ']';
      }
    }
    return out + "]";
  }

  // The lines of a log view holding `needle` (ASCII letters in any case), at most `limit` of
  // them: {"count": all matches, "lines": [line numbers]}.
  std::string LogFind(int view, const std::string& needle, int limit) {
    const std::vector<uint32_t>& starts = Index(view);
    const LogFilter filter(kViewMasks[static_cast<std::size_t>(ViewOf(view))]);
    const std::string lowered = Lower(Latin1(needle));
    int64_t count = 0;
    std::string lines;
    std::vector<ShownLine> shown;
    for (std::size_t chunk = 0; chunk < report_.Chunks.size() && !lowered.empty(); ++chunk) {
      if (starts[chunk + 1] == starts[chunk]) continue;
      ChunkLines(report_.Chunks[chunk], filter, starts[chunk] > 0, shown);
      for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].Message == nullptr) continue;
        const std::string text = Lower(std::string(shown[i].Line.Prefix) + std::string(shown[i].Line.Text));
        if (text.find(lowered) == std::string::npos) continue;
        if (count++ < limit) {
          if (!lines.empty()) lines += ',';
          AppendInt(lines, starts[chunk] + static_cast<int64_t>(i));
        }
      }
    }
    return "{\"count\":" + std::to_string(count) + ",\"lines\":[" + lines + "]}";
  }

  // The first log line of chunk `index` in a view, or -1 when the view does not show it.
  int LogLineOfChunk(int view, int index) {
    const std::vector<uint32_t>& starts = Index(view);
    if (index < 0 || index >= ChunkCount()) return -1;
    const auto i = static_cast<std::size_t>(index);
    if (starts[i + 1] == starts[i]) return -1;
    return static_cast<int>(starts[i]);
  }

  // Decodes the picture: {problem, width, height, damaged_rows, first_damaged_row, damage_text}.
  // Its pixels and damage marks are then read through Pixels and DamageMask.
  std::string Decode() {
    std::vector<picture::ChunkSpan> spans;
    for (const ReportChunk& c : report_.Chunks) {
      if (c.Length < 0 || c.Type.size() != 4) break;  // the walk stopped in this header
      picture::ChunkSpan span;
      std::copy(c.Type.begin(), c.Type.end(), span.Type.begin());
      span.DataPos = c.Offset + 8;
      span.Length = static_cast<uint32_t>(c.Length);
      spans.push_back(span);
    }
    const std::vector<uint8_t>& bytes = bytes_;
    picture::ReadAtFn read = [&bytes](int64_t position, uint8_t* out, std::size_t count) -> std::size_t {
      if (position < 0 || static_cast<uint64_t>(position) >= bytes.size()) return 0;
      const std::size_t n = std::min(count, bytes.size() - static_cast<std::size_t>(position));
      std::copy_n(bytes.data() + position, n, out);
      return n;
    };
    picture::DecodeLimits limits;
    limits.MaxBytes = uint64_t{1} << 30;
    picture_ = picture::DecodePicture(spans, read, limits);
    std::string out = "{\"problem\":";
    AppendJsonString(out, picture_.Problem);
    out += ",\"width\":";
    AppendInt(out, picture_.Width);
    out += ",\"height\":";
    AppendInt(out, picture_.Height);
    out += ",\"damaged_rows\":";
    AppendInt(out, picture_.DamagedRows);
    out += ",\"first_damaged_row\":";
    AppendInt(out, picture_.FirstDamagedImageRow);
    out += ",\"damage_text\":";
    AppendJsonString(out, picture_.HasPixels() ? picture_.DamageText() : std::string());
    return out + "}";
  }

  emscripten::val Pixels() const {
    return emscripten::val(emscripten::typed_memory_view(picture_.Rgba.size(), picture_.Rgba.data()));
  }
  emscripten::val DamageMask() const {
    return emscripten::val(emscripten::typed_memory_view(picture_.DamageMask.size(), picture_.DamageMask.data()));
  }
  // The file's own sample values at a pixel, as "R, G, B" style text; empty outside or damaged.
  std::string Samples(int x, int y) const {
    if (x < 0 || y < 0 || !picture_.HasPixels()) return "[]";
    std::string out = "[";
    for (const uint16_t v : picture_.Samples(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) {
      if (out.size() > 1) out += ',';
      AppendInt(out, v);
    }
    return out + "]";
  }
  // The picture's memory back, when its window closes.
  void DropPicture() { picture_ = picture::Picture(); }

  // The picture's facts for the pointer line: [bit depth, colour type].
  std::string Format() const {
    return "[" + std::to_string(int{picture_.BitDepth}) + "," + std::to_string(int{picture_.ColorType}) + "]";
  }

 private:
  static int ViewOf(int view) { return view < 0 || view > 3 ? 0 : view; }

  // A UTF-8 text as ISO-8859-1 bytes; a character beyond U+00FF, which no log holds, becomes a
  // byte no text of the engine has (NUL), so that it matches nothing.
  static std::string Latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const auto b = static_cast<uint8_t>(utf8[i]);
      if (b < 0x80) {
        out += static_cast<char>(b);
      } else if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
        out += static_cast<char>(((b & 0x1F) << 6) | (static_cast<uint8_t>(utf8[++i]) & 0x3F));
      } else {
        out += '\0';
        while (i + 1 < utf8.size() && (static_cast<uint8_t>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
      }
    }
    return out;
  }

  static std::string Lower(std::string text) {
    for (char& ch : text)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return text;
  }

  // Where each chunk's lines start in a view, with the total at the end; a separator line stands
  // before every shown chunk but the first.
  const std::vector<uint32_t>& Index(int view) {
    std::vector<uint32_t>& starts = lines_[static_cast<std::size_t>(ViewOf(view))];
    if (!starts.empty()) return starts;
    const LogFilter filter(kViewMasks[static_cast<std::size_t>(ViewOf(view))]);
    starts.reserve(report_.Chunks.size() + 1);
    uint32_t line = 0;
    for (const ReportChunk& c : report_.Chunks) {
      starts.push_back(line);
      filter.Record(c.Messages, line > 0, [&line](const LogLine&) { ++line; });
    }
    starts.push_back(line);
    return starts;
  }

  std::vector<uint8_t> bytes_;
  Report report_;
  std::array<std::vector<uint32_t>, 4> lines_;
  picture::Picture picture_;
};

// The message catalogue for the explanations page: [{code, description, source, severities (bit
// n: written with severity n), patterns (the texts that carry it, as people read them)}].
std::string Catalogue() {
  std::string out = "[";
  for (const MessageEntry& entry : MessageEntries()) {
    if (out.size() > 1) out += ',';
    out += "{\"code\":";
    AppendJsonString(out, entry.Code);
    out += ",\"description\":";
    AppendJsonString(out, entry.Description);
    out += ",\"source\":";
    AppendJsonString(out, entry.Source);
    unsigned severities = 0;
    std::string patterns;
    for (const MessageTemplate& t : MessageTemplates()) {
      if (t.Code != entry.Code) continue;
      severities |= t.Severities;
      if (!patterns.empty()) patterns += ',';
      AppendJsonString(patterns, ShownPattern(t.Pattern));
    }
    out += ",\"severities\":" + std::to_string(severities) + ",\"patterns\":[" + patterns + "]}";
  }
  return out + "]";
}

}  // namespace quillet::web

EMSCRIPTEN_BINDINGS(quillet) {
  using quillet::web::Session;
  emscripten::function("Catalogue", &quillet::web::Catalogue);
  emscripten::class_<Session>("Session")
      .constructor<>()
      .function("Buffer", &Session::Buffer)
      .function("Check", &Session::Check)
      .function("ChunkCount", &Session::ChunkCount)
      .function("Head", &Session::Head)
      .function("Rows", &Session::Rows)
      .function("Messages", &Session::Messages)
      .function("Json", &Session::Json)
      .function("LogLineCount", &Session::LogLineCount)
      .function("LogLines", &Session::LogLines)
      .function("LogFind", &Session::LogFind)
      .function("LogLineOfChunk", &Session::LogLineOfChunk)
      .function("Decode", &Session::Decode)
      .function("Pixels", &Session::Pixels)
      .function("DamageMask", &Session::DamageMask)
      .function("Samples", &Session::Samples)
      .function("Format", &Session::Format)
      .function("DropPicture", &Session::DropPicture);
}
