// iCCP: an embedded ICC profile. The profile name (keyword rules), the compression method, the
// zlib stream inflated in full (header, result, left-over bytes, Adler-32), then the profile's
// header and tag table as ICC.1 lays them out, and its description. PNG Third Edition mode only.
//
// ICC header fields used (all big-endian): 0 profile size; 8 version (major, minor.bugfix);
// 12 device class; 16 data colour space; 20 profile connection space (PCS); 36 "acsp"; 128 tag
// count, then 12-byte tag entries (signature, offset, size) with offsets from the profile start.
#include <algorithm>
#include <string>
#include <string_view>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "validators/ChunkData.h"
#include "validators/ChunkInflate.h"
#include "validators/ColourSpace.h"
#include "validators/Keyword.h"
#include "validators/Validators.h"

namespace quillet {

namespace {

// Real profiles are kilobytes to a few megabytes; this leaves room for large LUT profiles.
constexpr int64_t kProfileCap = int64_t{16} << 20;
constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kTagEntry = 12;
constexpr std::size_t kDescriptionShown = 79;

std::string_view Signature(std::string_view profile, std::size_t at) { return profile.substr(at, 4); }

std::string_view DeviceClassName(std::string_view sig) {
  if (sig == "scnr") return "input device";
  if (sig == "mntr") return "display device";
  if (sig == "prtr") return "output device";
  if (sig == "link") return "device link";
  if (sig == "spac") return "color space conversion";
  if (sig == "abst") return "abstract";
  if (sig == "nmcl") return "named color";
  return {};
}

// The description text of a 'desc' tag: v2 textDescriptionType (ASCII) or v4
// multiLocalizedUnicode (UTF-16BE, first record), in the log's form. Empty when it cannot be read.
std::string Description(std::string_view tag) {
  std::string shown;
  if (tag.size() >= 12 && tag.substr(0, 4) == "desc") {
    const uint32_t count = Be32At(tag, 8);
    const std::string_view text = tag.substr(12, std::min<std::size_t>(count, tag.size() - 12));
    for (char c : text) {
      if (c == '\0') break;
      AppendDisplayCodePoint(shown, static_cast<uint8_t>(c));
      if (shown.size() >= kDescriptionShown) break;
    }
  } else if (tag.size() >= 28 && tag.substr(0, 4) == "mluc") {
    const uint32_t records = Be32At(tag, 8), recordSize = Be32At(tag, 12);
    if (records == 0 || recordSize < 12) return {};
    const uint32_t length = Be32At(tag, 20), offset = Be32At(tag, 24);
    if (offset > tag.size() || tag.size() - offset < length) return {};
    for (std::size_t i = 0; i + 1 < length; i += 2) {
      uint32_t unit = Be16At(tag, offset + i);
      // A surrogate pair makes one code point; a lone surrogate is shown as it is.
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < length) {
        const uint32_t low = Be16At(tag, offset + i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      if (unit == 0) break;
      AppendDisplayCodePoint(shown, unit);
      if (shown.size() >= kDescriptionShown) break;
    }
  }
  return shown;
}

void CheckProfile(CheckContext& ctx, tChunk& chunk, Verdict& result, std::string_view profile) {
  const std::size_t size = profile.size();
  if (size < kHeaderSize + 4) {
    ctx.AddMessage(result, SevError,
                   Join("ICC profile too short (", size, " bytes; its header and tag count take 132)."), chunk);
    return;
  }
  const uint32_t declared = Be32At(profile, 0);
  ctx.AddMessage(result, SevInfo, Join("ICC profile: ", size, " bytes, version ", ByteAt(profile, 8), '.',
                                       ByteAt(profile, 9) >> 4, '.', ByteAt(profile, 9) & 0x0F),
                 chunk);
  if (declared != size)
    ctx.AddMessage(result, SevError, Join("ICC profile size field says ", declared, " bytes, but it has ", size, "."),
                   chunk);
  if (Signature(profile, 36) != "acsp")
    ctx.AddMessage(result, SevError, "ICC profile lacks the \"acsp\" signature at offset 36.", chunk);

  const std::string_view deviceClass = Signature(profile, 12);
  const std::string_view className = DeviceClassName(deviceClass);
  ctx.AddMessage(result, SevInfo,
                 Join("device class: ", ShownLatin1(deviceClass), " (", className.empty() ? "unknown" : className, ")"),
                 chunk);
  if (deviceClass == "abst" || deviceClass == "link")
    ctx.AddMessage(result, SevError, Join("A profile of class ", deviceClass, " cannot describe an image's colors."), chunk);
  else if (className.empty())
    ctx.AddMessage(result, SevWarning, "Unknown ICC device class.", chunk);

  const std::string_view space = Signature(profile, 16);
  ctx.AddMessage(result, SevInfo, Join("color space: ", ShownLatin1(space)), chunk);
  const uint8_t colorType = ctx.State.ImageHeader.ColorType;
  const bool grey = colorType == 0 || colorType == 4;
  const bool rgb = colorType == 2 || colorType == 3 || colorType == 6;
  if ((grey && space != "GRAY") || (rgb && space != "RGB "))
    ctx.AddMessage(result, SevError,
                   Join("ICC color space ", ShownLatin1(space), " does not match color type ", colorType, " (needs ",
                        grey ? "GRAY" : "RGB", ")."),
                   chunk);
  const std::string_view pcs = Signature(profile, 20);
  ctx.AddMessage(result, SevInfo, Join("profile connection space: ", ShownLatin1(pcs)), chunk);
  if (pcs != "XYZ " && pcs != "Lab ")
    ctx.AddMessage(result, SevError, "ICC profile connection space must be XYZ or Lab.", chunk);

  const uint32_t tags = Be32At(profile, kHeaderSize);
  ctx.AddMessage(result, SevInfo, Join("tags: ", tags), chunk);
  if (uint64_t{tags} * kTagEntry > size - kHeaderSize - 4) {
    ctx.AddMessage(result, SevError, Join("ICC tag table (", tags, " tags) runs past the end of the profile."), chunk);
    return;
  }
  bool boundsReported = false;
  std::string description;
  bool hasDescription = false;
  for (uint32_t i = 0; i < tags; ++i) {
    const std::size_t entry = kHeaderSize + 4 + std::size_t{i} * kTagEntry;
    const uint32_t offset = Be32At(profile, entry + 4), length = Be32At(profile, entry + 8);
    if (offset > size || size - offset < length) {
      if (!boundsReported)
        ctx.AddMessage(result, SevError,
                       Join("ICC tag ", ShownLatin1(Signature(profile, entry)), " lies outside the profile."), chunk);
      boundsReported = true;
      continue;
    }
    if (Signature(profile, entry) == "desc" && !hasDescription) {
      hasDescription = true;
      description = Description(profile.substr(offset, length));
    }
  }
  if (!hasDescription)
    ctx.AddMessage(result, SevWarning, "ICC profile has no description tag (desc).", chunk);
  else
    ctx.AddMessage(result, SevInfo, Join("description: \"", description, "\""), chunk);
}

}  // namespace

Verdict ValidateiCCP(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  NotePrecedence(ctx, chunk, result, 1);
  NoteColourPair(ctx, chunk, ctx.State.SrgbSeen);
  ctx.State.IccpSeen = true;

  NameField name;
  if (!ReadZeroTerminated(ctx, chunk, name)) return StopValue;
  ctx.AddMessage(result, SevInfo, Join("profile name: \"", ShownLatin1(name.Bytes), "\""), chunk);
  for (const KeywordFinding& f : KeywordFaults(name.Bytes))
    ctx.AddMessage(result, SevError, KeywordFaultText(f, "Profile name"), chunk);
  if (!name.Terminated) {
    ReportUnterminated(ctx, chunk, result, "Profile name", name);
    ctx.CheckCrc(chunk);
    return result;
  }
  if (chunk.Remaining <= 0) {
    ctx.AddMessage(result, SevError, "Missing compression method byte.", chunk);
    ctx.CheckCrc(chunk);
    return result;
  }
  uint8_t method = 0;
  if (!ctx.ReadData(&method, 1, chunk)) return StopValue;
  if (method != 0) {
    ctx.AddMessage(result, SevError, Join("Unknown compression method ", method, "."), chunk);
    ctx.CheckCrc(chunk);
    return result;
  }
  ctx.AddMessage(result, SevInfo, "compression method 0 (deflate/32K)", chunk);

  std::string profile;
  const InflateSink sink = [&profile](const uint8_t* data, uint16_t count) {
    profile.append(reinterpret_cast<const char*>(data), count);
    return true;
  };
  const InflateOutcome inflated = InflateChunkRest(ctx, chunk, result, kProfileCap, "ICC profile", sink);
  if (inflated.End == InflateEnd::Stop) return StopValue;
  // A stream that did not decode to its end gives a profile cut short, whose header faults would
  // only repeat the inflate error.
  if (inflated.End == InflateEnd::Done && inflated.Decoded)
    CheckProfile(ctx, chunk, result, profile);
  else if (inflated.End == InflateEnd::Done)
    ctx.AddMessage(result, SevInfo, "The ICC profile is not examined: its data is incomplete.", chunk);
  ctx.CheckCrc(chunk);
  return result;
}

}  // namespace quillet
