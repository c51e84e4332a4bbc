// The registered extension chunks: sCAL (physical scale), pCAL (pixel calibration), sTER
// (stereo pair), the GIF carry-overs gIFg, gIFx and gIFt, dSIG (digital signature) and fRAc
// (fractal parameters, never specified). PNG Third Edition mode only.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "validators/ChunkData.h"
#include "validators/Extensions.h"
#include "validators/Keyword.h"
#include "validators/Validators.h"

namespace quillet {

namespace {

// sCAL and pCAL are a name and a few short numbers; nothing legitimate comes near this.
constexpr std::size_t kTextChunkCap = 1 << 20;

// Reads the data up to the cap; a larger chunk is examined only that far, and the log says so.
bool ReadCapped(CheckContext& ctx, tChunk& chunk, Verdict& result, std::string& data) {
  // Taken before the read, so the comparison below uses what the chunk held at the start and not
  // what the read has left of it.
  const int32_t length = chunk.Remaining;
  // A false return means the data could not be had; the sCAL and pCAL validators then return
  // StopValue at once, without the CRC check.
  if (!ReadChunkData(ctx, chunk, data, kTextChunkCap)) return false;
  if (static_cast<std::size_t>(length) > data.size())
    ctx.AddMessage(result, SevNotice, Join("Only the first ", data.size(), " bytes of the chunk are examined."), chunk);
  return true;
}

// True for bytes 00-1F and 7F-9F, the control ranges of Latin-1; A0 and above pass, so accented
// letters are accepted.
bool HasControl(std::string_view text) {
  for (char c : text) {
    // Where char is signed, a byte such as E9 would be negative and pass for a control character
    // in the first comparison; the cast prevents that.
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || (b >= 0x7F && b <= 0x9F)) return true;
  }
  return false;
}

// Checks one ASCII number field; true when it is a number. `positive`: it must be above 0.
bool CheckNumber(CheckContext& ctx, tChunk& chunk, Verdict& result, std::string_view label, std::string_view text,
                 bool positive) {
  const FloatResult number = ParseAsciiFloat(text);
  // Logged before the text is judged, so a field that does not parse still shows up in the log.
  ctx.AddMessage(result, SevInfo, Join(label, ": ", ShownLatin1(text, 60)), chunk);
  if (!number.Valid) {
    // The fault text starts with the label, so its first letter is raised: "pixel width" becomes
    // "Pixel width". The label must not be empty.
    std::string subject(label);
    subject[0] = static_cast<char>(subject[0] >= 'a' && subject[0] <= 'z' ? subject[0] - 'a' + 'A' : subject[0]);
    ctx.AddMessage(result, SevError, FloatFaultText(number, text, subject), chunk);
    return false;
  }
  // Written as a negated comparison so that a NaN would fail too, along with zero and negative
  // values. The function still returns true here: the result tells only whether the text parsed.
  if (positive && !(number.Value > 0.0))
    ctx.AddMessage(result, SevError, Join("Value must be greater than 0 (", label, ")."), chunk);
  return true;
}

// Reports every keyword fault of a chunk's name field.
void CheckName(CheckContext& ctx, tChunk& chunk, Verdict& result, std::string_view label, std::string_view name) {
  ctx.AddMessage(result, SevInfo, Join(label, ": \"", ShownLatin1(name), "\""), chunk);
  std::string subject(label);
  // No test for a lowercase letter here, unlike in CheckNumber: the label must begin with a to z,
  // as "calibration name" does.
  subject[0] = static_cast<char>(subject[0] - 'a' + 'A');
  for (const KeywordFinding& f : KeywordFaults(name)) ctx.AddMessage(result, SevError, KeywordFaultText(f, subject), chunk);
}

// Indexed by the equation type byte of pCAL, so the order is fixed by the file format. The table's
// size is also the limit for known types.
constexpr std::array<std::string_view, 4> kEquations = {"linear", "base-e exponential", "arbitrary-base exponential",
                                                         "hyperbolic"};
// Parallel to kEquations and guarded by that table's size, so both must grow together. Type 3, for
// example, takes 4 parameters.
constexpr std::array<uint8_t, 4> kEquationParameters = {2, 3, 3, 4};

}  // namespace

// The data is one unit byte, the width as ASCII text, a zero byte and the height as ASCII text.
// The bytes 01, "0.5", 00, "0.25" give metres, a width of 0.5 and a height of 0.25.
Verdict ValidatesCAL(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  std::string data;
  if (!ReadCapped(ctx, chunk, result, data)) return StopValue;
  // At least one byte is needed from here on: substr(1) on an empty view would throw.
  if (data.empty()) {
    ctx.AddMessage(result, SevError, "Missing unit specifier.", chunk);
    ctx.CheckCrc(chunk);
    return result;
  }
  const uint8_t unit = ByteAt(data, 0);
  if (unit == 1 || unit == 2)
    ctx.AddMessage(result, SevInfo, Join("unit: ", unit, unit == 1 ? " (metre)" : " (radian)"), chunk);
  else
    ctx.AddMessage(result, SevError, Join("Unknown unit specifier ", unit, "."), chunk);
  const std::string_view rest = std::string_view(data).substr(1);
  // Only the first zero byte separates; a later one stays in the height text and is judged as part
  // of that number.
  const std::size_t zero = rest.find('\0');
  if (zero == std::string_view::npos) {
    // Without a separator everything after the unit byte is taken as the width, and no height is
    // checked.
    CheckNumber(ctx, chunk, result, "pixel width", rest, true);
    ctx.AddMessage(result, SevError, "Missing zero byte between width and height.", chunk);
  } else {
    CheckNumber(ctx, chunk, result, "pixel width", rest.substr(0, zero), true);
    CheckNumber(ctx, chunk, result, "pixel height", rest.substr(zero + 1), true);
  }
  ctx.CheckCrc(chunk);
  return result;
}

// Walks the chunk from front to back: name, zero byte, ten fixed bytes, unit name, then the
// parameters. A fault in a value is reported and the walk goes on; a missing name terminator or a
// short fixed part ends it, because later positions would be unknown.
Verdict ValidatepCAL(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  std::string data;
  if (!ReadCapped(ctx, chunk, result, data)) return StopValue;
  const std::string_view all(data);
  const std::size_t nameEnd = all.find('\0');
  if (nameEnd == std::string_view::npos) {
    // With no terminator the name could be the whole data, up to the read cap, so at most 80 bytes
    // are checked and shown.
    CheckName(ctx, chunk, result, "calibration name", all.substr(0, std::min<std::size_t>(all.size(), 80)));
    ctx.AddMessage(result, SevError, "Calibration name not terminated by a zero byte.", chunk);
    ctx.CheckCrc(chunk);
    return result;
  }
  CheckName(ctx, chunk, result, "calibration name", all.substr(0, nameEnd));
  std::size_t pos = nameEnd + 1;
  // The zero byte was found inside the data, so pos is at most the size and this unsigned
  // subtraction cannot wrap.
  if (all.size() - pos < 10) {
    ctx.AddMessage(result, SevError, "Chunk too short for x0, x1, equation type and parameter count.", chunk);
    ctx.CheckCrc(chunk);
    return result;
  }
  // Both limits are signed: the bytes FF FF FF FF read as -1.
  const auto x0 = static_cast<int32_t>(Be32At(all, pos)), x1 = static_cast<int32_t>(Be32At(all, pos + 4));
  const uint8_t equation = ByteAt(all, pos + 8), count = ByteAt(all, pos + 9);
  pos += 10;
  ctx.AddMessage(result, SevInfo, Join("original range: x0 = ", x0, ", x1 = ", x1), chunk);
  if (x0 == x1) ctx.AddMessage(result, SevError, "x0 and x1 must differ.", chunk);
  // Keeps both table lookups in bounds. For an unknown type no parameter count is expected, so
  // only the type is reported.
  if (equation < kEquations.size()) {
    ctx.AddMessage(result, SevInfo, Join("equation type: ", equation, " (", kEquations[equation], ")"), chunk);
    if (count != kEquationParameters[equation])
      ctx.AddMessage(result, SevError,
                     Join("Equation type ", equation, " takes ", kEquationParameters[equation], " parameters, not ",
                          count, "."),
                     chunk);
  } else {
    ctx.AddMessage(result, SevError, Join("Unknown equation type ", equation, "."), chunk);
  }
  ctx.AddMessage(result, SevInfo, Join("parameters: ", count), chunk);
  // The unit name, then each parameter behind a zero byte; nothing after the last.
  std::size_t fieldEnd = all.find('\0', pos);
  // The unit name may be empty. When no zero byte follows, it runs to the end of the data and the
  // loop below finds no parameters.
  const std::string_view unitName = all.substr(pos, fieldEnd == std::string_view::npos ? all.npos : fieldEnd - pos);
  ctx.AddMessage(result, SevInfo, Join("unit name: \"", ShownLatin1(unitName), "\""), chunk);
  if (HasControl(unitName)) ctx.AddMessage(result, SevWarning, "Unit name contains control characters.", chunk);
  int found = 0;
  // Each zero byte opens one parameter, even an empty one. After the unit "m", the bytes 00 "0" 00
  // "1" give two; one more 00 at the end would count as a third, empty parameter.
  while (fieldEnd != std::string_view::npos) {
    pos = fieldEnd + 1;
    fieldEnd = all.find('\0', pos);
    const std::string_view text = all.substr(pos, fieldEnd == std::string_view::npos ? all.npos : fieldEnd - pos);
    ++found;
    // The count byte cannot exceed 255, so fields beyond that are counted but not checked, which
    // keeps a chunk full of zero bytes from flooding the log.
    if (found <= 255) CheckNumber(ctx, chunk, result, Join("parameter ", found - 1).String(), text, false);
  }
  if (found != count)
    ctx.AddMessage(result, SevError, Join("The chunk holds ", found, " parameters; the parameter count says ", count, "."),
                   chunk);
  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidatesTER(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  // A wrong length lowers the verdict but does not end the check: a longer chunk still has its
  // first byte decoded, and an empty one still gets the width check.
  if (!ctx.CheckLength(1, chunk)) result.Lower(SevError);
  if (chunk.Remaining >= 1) {
    uint8_t mode = 0;
    if (!ctx.ReadData(&mode, 1, chunk)) return StopValue;
    if (mode <= 1)
      ctx.AddMessage(result, SevInfo, Join("mode: ", mode, mode == 0 ? " (cross-fuse layout)" : " (diverging-fuse layout)"),
                     chunk);
    else
      ctx.AddMessage(result, SevError, Join("Unknown stereo mode ", mode, " (must be 0 or 1)."), chunk);
  }
  // The right sub-image starts on a column divisible by 8 and both are w pixels wide, so the
  // width is 2w + p with w + p a multiple of 8: p = 15 - ((W - 1) mod 16), which must be 0-7.
  const int32_t width = ctx.State.ImageHeader.Width;
  // The remainder below is meant for positive widths; a width of 0 would give a padding of 16.
  if (width > 0) {
    // Width 41 gives 15 - (40 mod 16) = 7, so two sub-images of 17 columns, and 17 + 7 = 24 is
    // divisible by 8. Width 40 gives 8 and is refused.
    const int32_t padding = 15 - ((width - 1) % 16);
    if (padding <= 7)
      ctx.AddMessage(result, SevInfo,
                     Join("sub-images: ", (width - padding) / 2, " pixels wide each, ", padding, " columns of padding"),
                     chunk);
    else
      ctx.AddMessage(result, SevError,
                     Join("Image width ", width, " does not split into two sub-images (it would need ", padding,
                          " columns of padding, at most 7)."),
                     chunk);
  }
  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidategIFg(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  if (!ctx.CheckLength(4, chunk)) result.Lower(SevError);
  // A chunk that is too long is still decoded from its first four bytes; one that is too short has
  // nothing decoded.
  if (chunk.Remaining >= 4) {
    uint8_t data[4];
    if (!ctx.ReadData(data, 4, chunk)) return StopValue;
    ctx.AddMessage(result, SevInfo, Join("disposal method: ", data[0]), chunk);
    if (data[0] > 7) ctx.AddMessage(result, SevError, "Disposal method must be 0 to 7.", chunk);
    ctx.AddMessage(result, SevInfo, Join("user input flag: ", data[1]), chunk);
    if (data[1] > 1) ctx.AddMessage(result, SevError, "User input flag must be 0 or 1.", chunk);
    // The delay counts hundredths of a second, high byte first: 00 96 is 150, shown with two
    // decimals as 1.50 s.
    const uint16_t delay = BigEndian16(data + 2);
    ctx.AddMessage(result, SevInfo,
                   Join("delay time: ", delay, " (", Fixed(delay / 100.0, 2, ctx.Regional.DecimalSeparator), " s)"), chunk);
  }
  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidategIFx(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  // Tested before the read, so the 11 bytes exist and the application data size below cannot be
  // negative; a length of exactly 11 gives 0 bytes.
  if (chunk.Length < 11) {
    ctx.AddMessage(result, SevError, "Chunk too short (at least 11 bytes: application identifier and code).", chunk);
  } else {
    uint8_t head[11];
    if (!ctx.ReadData(head, 11, chunk)) return StopValue;
    // The identifier is a fixed field of 8 bytes without a terminator, hence the explicit length.
    const std::string_view id(reinterpret_cast<const char*>(head), 8);
    ctx.AddMessage(result, SevInfo, Join("application identifier: \"", ShownLatin1(id), "\""), chunk);
    ctx.AddMessage(result, SevInfo,
                   Join("authentication code: ", HexField{head[8], 2}, ' ', HexField{head[9], 2}, ' ', HexField{head[10], 2}),
                   chunk);
    ctx.AddMessage(result, SevInfo, Join("application data: ", chunk.Length - 11, " bytes"), chunk);
  }
  ctx.CheckCrc(chunk);
  return result;
}

Verdict ValidategIFt(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  ctx.AddMessage(result, SevWarning, "gIFt is deprecated; GIF plain text should be converted to a text chunk.", chunk);
  if (chunk.Length < 24) {
    ctx.AddMessage(result, SevError, "Chunk too short (at least 24 bytes before the text).", chunk);
  } else {
    uint8_t head[24];
    if (!ctx.ReadData(head, 24, chunk)) return StopValue;
    // Left and top are shown as signed numbers, width and height as unsigned ones.
    ctx.AddMessage(result, SevInfo,
                   Join("text grid: left ", static_cast<int32_t>(BigEndian32(head)), ", top ",
                        static_cast<int32_t>(BigEndian32(head + 4)), ", width ", BigEndian32(head + 8), ", height ",
                        BigEndian32(head + 12)),
                   chunk);
    ctx.AddMessage(result, SevInfo, Join("character cell: ", head[16], " x ", head[17]), chunk);
    ctx.AddMessage(result, SevInfo, Join("text: ", chunk.Length - 24, " bytes"), chunk);
  }
  ctx.CheckCrc(chunk);
  return result;
}

// Only the size is reported, whatever it is; the placement rule needs the whole chunk list and is
// left to CheckSignaturePairs.
Verdict ValidatedSIG(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  // The signature itself needs the signer's certificates; what the file shows is its size and
  // its place (the opening one right after IHDR, the closing one right before IEND).
  ctx.AddMessage(result, SevInfo, Join("digital signature: ", chunk.Length, " bytes (not verified)"), chunk);
  ctx.CheckCrc(chunk);
  return result;
}

void CheckSignaturePairs(CheckContext& ctx, tChunk& iend, Verdict& result) {
  const tChunk* first = ctx.State.FirstChunk;
  if (first == nullptr) return;
  int count = 0;
  const tChunk* beforeIend = nullptr;
  // Stops at the IEND chunk passed in, which leaves beforeIend on the chunk directly in front of
  // it.
  for (const tChunk* c = first; c != nullptr && c != &iend; c = c->Next) {
    if (TypeText(*c) == "dSIG") ++count;
    beforeIend = c;
  }
  if (count == 0) return;
  const bool opens = first->Next != nullptr && TypeText(*first->Next) == "dSIG";
  const bool closes = beforeIend != nullptr && TypeText(*beforeIend) == "dSIG";
  // The parity test is needed besides the two places: in IHDR, dSIG, IEND the single dSIG is both
  // right after the first chunk and right before IEND, and only its count of 1 gives it away.
  if (!opens || !closes || count % 2 != 0)
    ctx.AddMessage(result, SevNotice,
                   Join("The file has ", count,
                        " dSIG chunks; they belong in pairs, one right after IHDR and one right before IEND."),
                   iend);
}

// With no layout to check against, any length is accepted and only the CRC is judged.
Verdict ValidatefRAc(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  ctx.AddMessage(result, SevInfo, Join("fractal image parameters: ", chunk.Length, " bytes (format never specified)"),
                 chunk);
  ctx.CheckCrc(chunk);
  return result;
}

}  // namespace quillet
