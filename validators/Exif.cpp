// eXIf: Exif metadata as a TIFF structure (byte order mark, magic 42, a chain of IFDs of 12-byte
// entries). Every offset is checked against the chunk before it is followed, and a chain that
// comes back to an IFD already seen ends there. PNG Third Edition mode only.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CheckContext.h"
#include "engine/Format.h"
#include "validators/ChunkData.h"
#include "validators/Validators.h"

namespace quillet {

namespace {

// Exif blocks are tens of kilobytes; beyond this only the start is examined.
constexpr std::size_t kExifCap = std::size_t{16} << 20;
// More IFDs than this in one file is no Exif block a camera or editor writes.
constexpr int kMaxIfds = 64;
constexpr std::string_view kJpegPrefix("Exif\0\0", 6);

// Tags whose value is the offset of another IFD.
constexpr uint16_t kExifIfdTag = 0x8769, kGpsIfdTag = 0x8825, kInteropIfdTag = 0xA005;

// Bytes per value of each TIFF field type (1-12); 0 for unknown types.
std::size_t TypeSize(uint16_t type) {
  constexpr uint8_t kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < 13 ? kSizes[type] : 0;
}

class TiffReader {
 public:
  TiffReader(std::string_view data, bool little) : data_(data), little_(little) {}
  uint16_t U16(std::size_t at) const {
    const auto a = ByteAt(data_, at), b = ByteAt(data_, at + 1);
    return static_cast<uint16_t>(little_ ? (b << 8) | a : (a << 8) | b);
  }
  uint32_t U32(std::size_t at) const {
    const uint32_t a = U16(at), b = U16(at + 2);
    return little_ ? (b << 16) | a : (a << 16) | b;
  }
  std::size_t Size() const { return data_.size(); }

 private:
  std::string_view data_;
  bool little_;
};

struct IfdWalk {
  CheckContext& Ctx;
  tChunk& Chunk;
  Verdict& Result;
  const TiffReader& Tiff;
  std::vector<uint32_t> Seen;
  int Count = 0;

  // Checks the IFD at `offset` and follows its sub-IFD pointers; returns the next-IFD offset
  // (0 at the end of the chain or after a fault). Sub-IFDs (Exif, GPS, interoperability) are not
  // part of the chain, and writers often leave out their unused next-IFD field: only IFDs of
  // the chain need it.
  uint32_t Walk(std::string_view name, uint32_t offset, bool inChain) {
    if (offset < 8 || offset > Tiff.Size() || Tiff.Size() - offset < 2) {
      Ctx.AddMessage(Result, SevError, Join(name, " offset ", offset, " lies outside the Exif data."), Chunk);
      return 0;
    }
    if (std::find(Seen.begin(), Seen.end(), offset) != Seen.end()) {
      Ctx.AddMessage(Result, SevError, Join(name, " at offset ", offset, " was already read: the IFDs form a loop."),
                     Chunk);
      return 0;
    }
    if (++Count > kMaxIfds) {
      Ctx.AddMessage(Result, SevError, Join("More than ", kMaxIfds, " IFDs; the rest is not examined."), Chunk);
      return 0;
    }
    Seen.push_back(offset);
    const uint16_t entries = Tiff.U16(offset);
    Ctx.AddMessage(Result, SevInfo, Join(name, ": ", entries, " entries at offset ", offset), Chunk);
    const std::size_t tableEnd = std::size_t{offset} + 2 + std::size_t{entries} * 12;
    if (tableEnd > Tiff.Size()) {
      Ctx.AddMessage(Result, SevError, Join(name, ": the entry table runs past the end of the data."), Chunk);
      return 0;
    }
    if (inChain && tableEnd + 4 > Tiff.Size()) {
      Ctx.AddMessage(Result, SevError, Join(name, ": the next-IFD offset runs past the end of the data."), Chunk);
      return 0;
    }
    bool valueReported = false;
    for (uint16_t i = 0; i < entries; ++i) {
      const std::size_t e = std::size_t{offset} + 2 + std::size_t{i} * 12;
      const uint16_t tag = Tiff.U16(e), type = Tiff.U16(e + 2);
      const uint32_t count = Tiff.U32(e + 4), value = Tiff.U32(e + 8);
      const uint64_t bytes = uint64_t{TypeSize(type)} * count;
      if (bytes > 4 && (value > Tiff.Size() || Tiff.Size() - value < bytes) && !valueReported) {
        Ctx.AddMessage(Result, SevError,
                       Join(name, ": the value of tag ", HexField{tag, 4}, "h lies outside the Exif data."), Chunk);
        valueReported = true;
      }
      if (tag == kExifIfdTag) Walk("Exif IFD", value, false);
      if (tag == kGpsIfdTag) Walk("GPS IFD", value, false);
      if (tag == kInteropIfdTag) Walk("Interoperability IFD", value, false);
    }
    return inChain ? Tiff.U32(tableEnd) : 0;
  }
};

}  // namespace

Verdict ValidateeXIf(CheckContext& ctx, tChunk& chunk) {
  Verdict result;
  std::string whole;
  const int32_t length = chunk.Length;
  if (!ReadChunkData(ctx, chunk, whole, kExifCap)) return StopValue;
  if (static_cast<std::size_t>(length) > whole.size())
    ctx.AddMessage(result, SevNotice, Join("Only the first ", whole.size(), " bytes of the Exif data are examined."), chunk);

  std::string_view data(whole);
  if (data.substr(0, 6) == kJpegPrefix) {
    ctx.AddMessage(result, SevError, "Exif data begins with the JPEG \"Exif\\0\\0\" prefix, which PNG leaves out.",
                   chunk);
    data.remove_prefix(6);
  }
  if (data.size() < 8) {
    ctx.AddMessage(result, SevError, "Exif data too short for a TIFF header (8 bytes).", chunk);
    ctx.CheckCrc(chunk);
    return result;
  }
  const bool little = data.substr(0, 2) == "II";
  if (!little && data.substr(0, 2) != "MM") {
    ctx.AddMessage(result, SevError,
                   Join("Unknown byte order \"", ShownLatin1(data.substr(0, 2)), "\" (must be II or MM)."), chunk);
    ctx.CheckCrc(chunk);
    return result;
  }
  ctx.AddMessage(result, SevInfo, little ? "byte order: II (little-endian)" : "byte order: MM (big-endian)", chunk);
  const TiffReader tiff(data, little);
  if (tiff.U16(2) != 42) {
    ctx.AddMessage(result, SevError, Join("TIFF magic number is ", tiff.U16(2), ", not 42."), chunk);
    ctx.CheckCrc(chunk);
    return result;
  }
  IfdWalk walk{ctx, chunk, result, tiff, {}};
  uint32_t next = tiff.U32(4);
  for (int n = 0; next != 0; ++n) next = walk.Walk(Join("IFD", n).View(), next, true);
  ctx.CheckCrc(chunk);
  return result;
}

}  // namespace quillet
