// tEXt and zTXt: the keyword, the text echoed line by line, zero bytes, control characters and
// over-long lines; for zTXt also the zlib header, the inflate result and the Adler-32.
//
// Byte classes: 0 is a zero byte; 10 ends a text line (in a keyword it is a control character);
// 1-31 and 127-159 are control characters; every other byte is printable. Zero bytes and control
// characters are shown as "*".
#include "validators/Text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "engine/Wrap.h"
#include "validators/ChunkInflate.h"
#include "validators/Keyword.h"
#include "validators/Validators.h"
#include "zlibcheck/InflateRun.h"
#include "zlibcheck/ZlibHeader.h"

namespace quillet {

namespace {

constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kShownAs = '*';
// A display line holds at most this many characters; a longer text line continues on the next.
constexpr std::size_t kDisplayLine = 79;
// Keywords and text lines must be shorter than this.
constexpr int32_t kLengthLimit = 80;
// The Adler-32 behind a zTXt stream.
constexpr int32_t kAdlerBytes = 4;
// The keyword is scanned in blocks of this size.
constexpr uint16_t kKeywordBlock = 256;


bool IsControl(uint8_t b) { return (b >= 1 && b <= 31) || (b >= 127 && b <= 159); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

void ResetTextState(CheckState& st) {
  st.TextLine.clear();
  st.LineLength = 0;
  st.LongestLine = 0;
  st.TextHasZero = false;
  st.TextHasControl = false;
  st.TextEchoCut = false;
}

// The echo of a text keeps this much of the chunk's memory limit free, so that the messages
// after the text (sizes, counts, the stream's checks) still fit once the echo has been cut.
std::size_t EchoReserve(const CheckContext& ctx) { return std::min<std::size_t>(4096, ctx.MessageMemoryLimit / 2); }

// Adds one display line, or, once the lines would eat into the reserve, the notice that the rest
// of them are left out; the text goes on being read and counted.
void EchoLine(CheckContext& ctx) {
  CheckState& st = ctx.State;
  tChunk& chunk = *st.SourceChunk;
  const std::string line = Quoted(st.TextLine);
  // The line and the reserve must fit together, in the list's present block or a grown one.
  const std::size_t cost = MessageList::Cost(line) + EchoReserve(ctx);
  if (2 * chunk.MessageMemory() + cost + 64 > ctx.MessageMemoryLimit &&
      chunk.Messages.HeapBytesAfter(cost) > ctx.MessageMemoryLimit) {
    st.TextEchoCut = true;
    ctx.AddMessage(SevNotice, ChunkTextCutText, chunk);
    return;
  }
  ctx.AddQuotedLine(MessageHint::TextLine, line, chunk);
}

// Shows the last line if it did not end with a line feed and counts it.
void CloseText(CheckContext& ctx) {
  CheckState& st = ctx.State;
  if (!st.TextLine.empty() && !st.TextEchoCut) EchoLine(ctx);
  if (st.LineLength > st.LongestLine) st.LongestLine = st.LineLength;
}

void TextReport(CheckContext& ctx, tChunk& chunk, Verdict& result) {
  if (ctx.State.TextHasZero) ctx.AddMessage(result, SevError, "Text contains one or more zero byte(s).", chunk);
  if (ctx.State.TextHasControl) ctx.AddMessage(result, SevWarning, "Text contains control character(s).", chunk);
}

void LineReport(CheckContext& ctx, tChunk& chunk, Verdict& result) {
  const int32_t longest = ctx.State.LongestLine;
  ctx.AddMessage(result, SevInfo, "longest line: " + Dec(longest) + " characters", chunk);
  if (longest >= kLengthLimit)
    ctx.AddMessage(result, SevWarning, "Lines should be less than 80 characters long.", chunk);
}

// How the guarded part of the zTXt check ended. A chunk too broken to decompress (no method
// byte, an unknown method, no header, no room for a stream) is Done with its error: the chunk is
// reported like any other and the walk goes on. A text that could not be stored (no memory
// left) ends the whole run: the inflate run throws once the library has returned.
enum class ZtxtEnd { Done, Stop };

// Everything of the zTXt check after the keyword; the caller checks the CRC however it ends.
ZtxtEnd CheckCompressedText(CheckContext& ctx, tChunk& chunk, Verdict& result) {
  CheckState& st = ctx.State;
  if (chunk.Remaining <= 0) {
    ctx.AddMessage(result, SevError, "Missing compression type byte.", chunk);
    return ZtxtEnd::Done;
  }
  uint8_t method = 0;
  if (!ctx.ReadData(&method, 1, chunk)) return ZtxtEnd::Stop;
  if (method != 0) {
    ctx.AddMessage(result, SevError, "Unknown compression method " + Dec(method) + ".", chunk);
    return ZtxtEnd::Done;
  }
  ctx.AddMessage(result, SevInfo, "compression method 0 (deflate/32K)", chunk);

  if (chunk.Remaining < 2) {
    ctx.AddMessage(result, SevError, "Missing CMF/FLG bytes.", chunk);
    return ZtxtEnd::Done;
  }
  uint8_t header[2];
  if (!ctx.ReadData(header, 2, chunk)) return ZtxtEnd::Stop;
  CheckZlibHeader(ctx, chunk, BigEndian16(header), result);

  if (chunk.Remaining < 1 + kAdlerBytes) {
    ctx.AddMessage(result, SevError, "Too few bytes left (invalid compressed data).", chunk);
    return ZtxtEnd::Done;
  }
  ResetTextState(st);

  st.SourceChunk = &chunk;
  // The text is summed, counted and echoed as it comes.
  bool started = false;
  const InflateSink echo = [&ctx, &chunk, &started](const uint8_t* data, uint16_t count) {
    if (!started && count != 0) {
      ctx.AddMessage(SevInfo, "contents:", chunk);
      started = true;
    }
    FeedText(ctx, data, count);
    // A text whose echo has been cut is still decoded to its end, so that its sizes, counts and
    // Adler-32 cover all of it; its memory stays within the limit.
    return true;
  };
  ChunkRestRun stream(ctx, chunk, result, echo);
  stream.Run();
  CloseText(ctx);

  // The library stops reading once the stream has ended, so input buffers it never asked for
  // may still lie before the Adler-32: they are left over as well.
  const int32_t fetched = stream.LeftOver;
  stream.LeftOver = WrapAdd(stream.LeftOver, std::max<int32_t>(chunk.Remaining - kAdlerBytes, 0));
  stream.ReportResult(0);
  stream.ReportSize();
  TextReport(ctx, chunk, result);
  LineReport(ctx, chunk, result);

  uint32_t stored = 0;
  if (!ReadStreamAdler(ctx, chunk, stream, fetched, stored)) return ZtxtEnd::Stop;
  stream.ReportAdler(stored);
  return ZtxtEnd::Done;
}

}  // namespace

Verdict CheckKeyword(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  std::string keyword;  // what is shown: at most 79 characters
  std::string raw;      // the first 80 bytes as they are, for the Third Edition's keyword rules
  int32_t count = 0;
  bool control = false;
  bool terminated = false;
  uint8_t block[kKeywordBlock];
  while (!terminated) {
    if (chunk.Remaining <= 0) {
      ctx.AddMessage(result, SevError, "Keyword not terminated by a zero byte.", chunk);
      break;
    }
    // Look ahead for the zero byte so that one read takes the keyword and nothing behind it.
    const auto wanted = static_cast<uint16_t>(std::min<int32_t>(chunk.Remaining, kKeywordBlock));
    const int64_t position = ctx.CheckedFile.Position();
    std::size_t ahead = ctx.CheckedFile.Read(block, wanted);
    ctx.CheckedFile.Seek(position);
    if (ahead == 0) ahead = 1;  // let ReadData report the failure
    const auto* zero = static_cast<const uint8_t*>(std::memchr(block, 0, ahead));
    const auto take = static_cast<uint16_t>(zero != nullptr ? zero - block + 1 : static_cast<std::ptrdiff_t>(ahead));
    if (!ctx.ReadData(block, take, chunk)) return StopValue;
    for (uint16_t i = 0; i < take; ++i) {
      uint8_t b = block[i];
      if (b == 0) {
        terminated = true;
        break;
      }
      if (IsControl(b)) {
        b = kShownAs;
        control = true;
      }
      count = WrapAdd(count, 1);
      if (count < kLengthLimit) keyword += static_cast<char>(b);
      if (count <= kLengthLimit) raw += static_cast<char>(block[i]);
    }
  }
  ctx.AddMessage(result, SevInfo, "keyword: " + Dec(count) + " characters", chunk);
  if (keyword.empty()) {
    ctx.AddMessage(result, SevError, "Keyword must contain at least one character.", chunk);
  } else {
    ctx.AddQuotedLine(MessageHint::TextKeyword, Quoted(keyword), chunk);
    if (chunk.OutputCut()) result.Lower(SevError);
  }
  if (count >= kLengthLimit) ctx.AddMessage(result, SevError, "Keyword must be less than 80 characters long.", chunk);
  if (control) ctx.AddMessage(result, SevWarning, "Keyword contains control characters.", chunk);
  // The Third Edition's rules beyond those above: printable Latin-1 only, no no-break space, no
  // leading, trailing or consecutive spaces. (Empty and too long are said above already.)
  if (ctx.Png3 && count > 0)
    for (const KeywordFinding& f : KeywordFaults(raw))
      if (f.Fault != KeywordFault::Empty && f.Fault != KeywordFault::TooLong)
        ctx.AddMessage(result, SevError, KeywordFaultText(f), chunk);
  return result;
}

void FeedText(CheckContext& ctx, const uint8_t* data, std::size_t count) {
  CheckState& st = ctx.State;
  std::size_t i = 0;
  for (; i < count && !st.TextEchoCut; ++i) FeedTextByte(ctx, data[i]);
  // Past the echo's budget only the counts go on, a line at a time: a text of gibibytes is
  // counted at the speed of memory.
  while (i < count) {
    const auto* feed = static_cast<const uint8_t*>(std::memchr(data + i, kLineFeed, count - i));
    const std::size_t end = feed != nullptr ? static_cast<std::size_t>(feed - data) : count;
    if (!st.TextHasZero || !st.TextHasControl) {
      bool unusual = false;  // a zero byte or a control character (1-31 but 10, 127-159)
      for (std::size_t k = i; k < end; ++k) unusual |= data[k] < 32 || static_cast<uint8_t>(data[k] - 127u) <= 32u;
      if (unusual)
        for (std::size_t k = i; k < end; ++k) {
          if (data[k] == 0) st.TextHasZero = true;
          else if (IsControl(data[k])) st.TextHasControl = true;
        }
    }
    st.LineLength = WrapAdd(st.LineLength, static_cast<int32_t>(static_cast<uint32_t>(end - i)));
    if (feed == nullptr) break;
    if (st.LineLength > st.LongestLine) st.LongestLine = st.LineLength;
    st.LineLength = 0;
    i = end + 1;
  }
}

void FeedTextByte(CheckContext& ctx, uint8_t byte) {
  CheckState& st = ctx.State;
  if (byte == kLineFeed || st.TextLine.size() >= kDisplayLine) {
    if (!st.TextEchoCut) EchoLine(ctx);
    st.TextLine.clear();
  }
  if (byte == kLineFeed) {
    if (st.LineLength > st.LongestLine) st.LongestLine = st.LineLength;
    st.LineLength = 0;
    return;
  }
  if (byte == 0) {
    st.TextHasZero = true;
    byte = kShownAs;
  } else if (IsControl(byte)) {
    st.TextHasControl = true;
    byte = kShownAs;
  }
  st.TextLine += static_cast<char>(byte);
  st.LineLength = WrapAdd(st.LineLength, 1);
}

Verdict ValidatetEXt(CheckContext& ctx, tChunk& chunk) {
  CheckState& st = ctx.State;
  st.SourceChunk = &chunk;
  const Verdict keyword = CheckKeyword(ctx, chunk);
  if (keyword.Stop) return keyword;
  Verdict result = Verdict::Of(keyword.Worst);
  ResetTextState(st);
  int32_t bytes = 0;
  if (chunk.Remaining <= 0) {
    ctx.AddMessage(result, SevInfo, "no text (empty)", chunk);
  } else {
    ctx.AddMessage(result, SevInfo, "contents:", chunk);
    // Read in blocks; the bytes are taken one by one as they stand in the file.
    while (chunk.Remaining > 0) {
      const auto count = static_cast<uint16_t>(std::min<int32_t>(chunk.Remaining, ReadBufferSize));
      if (!ctx.ReadData(ctx.ReadBuffer.data(), count, chunk)) return StopValue;
      FeedText(ctx, ctx.ReadBuffer.data(), count);
      bytes = WrapAdd(bytes, count);
    }
    CloseText(ctx);
    TextReport(ctx, chunk, result);
    ctx.AddMessage(result, SevInfo, Dec(bytes) + " bytes of text", chunk);
    LineReport(ctx, chunk, result);
  }
  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidatezTXt(CheckContext& ctx, tChunk& chunk) {
  const Verdict keyword = CheckKeyword(ctx, chunk);
  if (keyword.Stop) return keyword;
  Verdict result = Verdict::Of(keyword.Worst);
  const ZtxtEnd end = CheckCompressedText(ctx, chunk, result);
  ctx.CheckCrc(chunk);
  return end == ZtxtEnd::Stop ? StopValue : result;
}

}  // namespace quillet
