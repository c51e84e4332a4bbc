// iTXt: international text. Keyword (Latin-1 keyword rules), compression flag and method,
// language tag (BCP 47 syntax), translated keyword and text (UTF-8), the text inflated when it
// is compressed; the text echoed line by line in the log's form of UTF-8 (see Keyword.h), so
// that characters outside Latin-1 read as escapes and never as mojibake. XMP packets are
// recognised. PNG Third Edition mode only.
#include <algorithm>
#include <string>
#include <string_view>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "engine/Wrap.h"
#include "validators/ChunkData.h"
#include "validators/ChunkInflate.h"
#include "validators/Keyword.h"
#include "validators/Validators.h"

namespace quillet {

namespace {

// What one iTXt text may decompress to. XMP packets with thumbnails reach a few megabytes.
constexpr int64_t kTextCap = int64_t{16} << 20;
// A display line holds at most this many characters, and its escapes at most this many bytes.
constexpr std::size_t kDisplayChars = 79;
constexpr std::size_t kDisplayBytes = 240;
constexpr std::string_view kXmpKeyword = "XML:com.adobe.xmp";

// The text echo: UTF-8 decoded as it arrives (plain or from the inflate callbacks), shown in
// display lines, with its faults counted.
class TextEcho {
 public:
  TextEcho(CheckContext& ctx, tChunk& chunk) : ctx_(ctx), chunk_(chunk) {}

  void Feed(const uint8_t* data, std::size_t count) {
    if (bytes_ == 0 && count > 0) ctx_.AddMessage(SevInfo, "contents:", chunk_);
    bytes_ += static_cast<int64_t>(count);
    for (std::size_t i = 0; i < count; ++i) decoder_.Feed(data[i], [this](const Utf8Event& ev) { Take(ev); });
  }

  // After the last byte: an open sequence and the last display line.
  void Close() {
    decoder_.Finish([this](const Utf8Event& ev) { Take(ev); });
    if (!line_.empty()) ctx_.AddQuotedLine(MessageHint::TextLine, Join("\"", line_, "\""), chunk_);
    line_.clear();
  }

  // Reports the faults into `result`; call once, after Close.
  void Report(Verdict& result) {
    if (faults_ > 0) {
      ctx_.AddMessage(result, SevError, Utf8FaultText(first_, "Text"), chunk_);
      if (faults_ > 1) ctx_.AddMessage(result, SevInfo, Join(faults_, " invalid UTF-8 sequences in all"), chunk_);
    }
    if (hasNul_) ctx_.AddMessage(result, SevError, "Text contains one or more zero byte(s).", chunk_);
    if (hasControl_) ctx_.AddMessage(result, SevWarning, "Text contains control character(s).", chunk_);
    ctx_.AddMessage(result, SevInfo, Join(bytes_, " bytes of text"), chunk_);
  }

 private:
  void Take(const Utf8Event& ev) {
    if (ev.Fault == Utf8Fault::None && ev.CodePoint == '\n') {
      EndLine();
      return;
    }
    if (chars_ >= kDisplayChars || line_.size() >= kDisplayBytes) EndLine();
    if (ev.Fault != Utf8Fault::None) {
      if (faults_++ == 0) first_ = ev;
      AppendDisplayFault(line_, ev);
    } else {
      if (ev.CodePoint == 0)
        hasNul_ = true;
      else if (ev.CodePoint < 0x20 || (ev.CodePoint >= 0x7F && ev.CodePoint <= 0x9F))
        hasControl_ = true;
      AppendDisplayCodePoint(line_, ev.CodePoint);
    }
    ++chars_;
  }
  void EndLine() {
    ctx_.AddQuotedLine(MessageHint::TextLine, Join("\"", line_, "\""), chunk_);
    line_.clear();
    chars_ = 0;
  }

  CheckContext& ctx_;
  tChunk& chunk_;
  Utf8Decoder decoder_;
  std::string line_;
  std::size_t chars_ = 0;
  int64_t bytes_ = 0;
  std::size_t faults_ = 0;
  Utf8Event first_;
  bool hasNul_ = false;
  bool hasControl_ = false;
};

// Reads the next zero-terminated field; false (after the error) when the chunk ends first.
bool NextField(CheckContext& ctx, tChunk& chunk, Verdict& result, NameField& field, std::string_view what,
               bool& readFailed) {
  if (!ReadZeroTerminated(ctx, chunk, field, 1 << 16)) {
    readFailed = true;
    return false;
  }
  if (!field.Terminated) {
    ReportUnterminated(ctx, chunk, result, what, field);
    return false;
  }
  return true;
}

}  // namespace

Verdict ValidateiTXt(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  bool readFailed = false;
  auto finish = [&]() -> Verdict {
    if (readFailed) return StopValue;
    ctx.CheckCrc(chunk);
    return result;
  };

  NameField keyword;
  if (!ReadZeroTerminated(ctx, chunk, keyword)) return StopValue;
  ctx.AddMessage(result, SevInfo, Join("keyword: \"", ShownLatin1(keyword.Bytes), "\""), chunk);
  for (const KeywordFinding& f : KeywordFaults(keyword.Bytes))
    ctx.AddMessage(result, SevError, KeywordFaultText(f), chunk);
  if (!keyword.Terminated) {
    ReportUnterminated(ctx, chunk, result, "Keyword", keyword);
    return finish();
  }
  const bool xmp = keyword.Bytes == kXmpKeyword;
  if (xmp) ctx.AddMessage(result, SevInfo, "XMP metadata packet", chunk);

  if (chunk.Remaining < 2) {
    ctx.AddMessage(result, SevError, "Missing compression flag and method bytes.", chunk);
    return finish();
  }
  uint8_t flags[2];
  if (!ctx.ReadData(flags, 2, chunk)) return StopValue;
  const uint8_t flag = flags[0], method = flags[1];
  if (flag > 1) {
    ctx.AddMessage(result, SevError, Join("Illegal compression flag ", flag, " (must be 0 or 1)."), chunk);
    return finish();
  }
  if (flag == 0) {
    ctx.AddMessage(result, SevInfo, "uncompressed text", chunk);
    if (method != 0)
      ctx.AddMessage(result, SevNotice, Join("Compression method ", method, " given for uncompressed text (should be 0)."),
                     chunk);
  } else if (method != 0) {
    ctx.AddMessage(result, SevError, Join("Unknown compression method ", method, "."), chunk);
    return finish();
  } else {
    ctx.AddMessage(result, SevInfo, "compression method 0 (deflate/32K)", chunk);
  }

  NameField language;
  if (!NextField(ctx, chunk, result, language, "Language tag", readFailed)) return finish();
  ctx.AddMessage(result, SevInfo,
                 language.Bytes.empty() ? std::string("language tag: (none)")
                                        : Join("language tag: \"", ShownLatin1(language.Bytes), "\"").String(),
                 chunk);
  const LanguageTagResult tag = CheckLanguageTag(language.Bytes);
  if (tag.Fault != LanguageTagFault::None)
    ctx.AddMessage(result, tag.Fault == LanguageTagFault::NotWellFormed ? SevWarning : SevError,
                   LanguageTagFaultText(tag, language.Bytes), chunk);

  NameField translated;
  if (!NextField(ctx, chunk, result, translated, "Translated keyword", readFailed)) return finish();
  {
    std::string shown = DisplayUtf8(translated.Bytes);
    if (shown.size() > kDisplayBytes) shown = shown.substr(0, kDisplayBytes) + "...";
    ctx.AddMessage(result, SevInfo,
                   translated.Bytes.empty() ? std::string("translated keyword: (none)")
                                            : Join("translated keyword: \"", shown, "\"").String(),
                   chunk);
    const Utf8Summary summary = CheckUtf8(translated.Bytes);
    if (summary.Faults > 0) ctx.AddMessage(result, SevError, Utf8FaultText(summary.First, "Translated keyword"), chunk);
    if (summary.HasControl)
      ctx.AddMessage(result, SevWarning, "Translated keyword contains control character(s).", chunk);
  }
  // P3 #11iTXt recommends the plain form for XMP: a "should", so a warning.
  if (xmp && (flag != 0 || !language.Bytes.empty() || !translated.Bytes.empty()))
    ctx.AddMessage(result, SevWarning,
                   "XMP packets should be stored uncompressed, without language tag and translated keyword.", chunk);

  TextEcho echo(ctx, chunk);
  if (flag == 0) {
    while (chunk.Remaining > 0) {
      const auto count = static_cast<uint16_t>(std::min<int32_t>(chunk.Remaining, ReadBufferSize));
      if (!ctx.ReadData(ctx.ReadBuffer.data(), count, chunk)) return StopValue;
      echo.Feed(ctx.ReadBuffer.data(), count);
    }
    echo.Close();
    echo.Report(result);
  } else {
    const InflateSink sink = [&echo](const uint8_t* data, uint16_t count) {
      echo.Feed(data, count);
      return true;
    };
    const InflateOutcome inflated =
        InflateChunkRest(ctx, chunk, result, kTextCap, "text", sink, [&echo] { echo.Close(); });
    if (inflated.End == InflateEnd::Stop) return StopValue;
    if (inflated.End != InflateEnd::Broken) echo.Report(result);
  }
  return finish();
}

}  // namespace quillet
