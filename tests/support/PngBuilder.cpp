/*
 * Builds PNG and shortcut bytes in memory, writes them to a temporary file and runs a whole check
 * on it, so tests can compare the resulting records and messages. The builder calls append to one
 * buffer in call order, and the chunk calls all end in RawChunk. CheckBytes joins the two halves:
 * bytes go in, and a CheckOutcome owning the context, view and prompts comes out for Texts and
 * BodyTexts to read.
 */
#include "tests/support/PngBuilder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/Crc32.h"
#include "engine/MessageCatalogue.h"

namespace quillet::test {

// Most significant byte first, as PNG stores integers: 0x01020304 gives 01 02 03 04.
Bytes Be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}
Bytes Be16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
Bytes Str(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The CRC register runs on from the type into the data; the length field is not part of it.
uint32_t ChunkCrc(std::string_view type, const Bytes& data) {
  uint32_t reg = CrcUpdateBytewise(CrcPreset, reinterpret_cast<const uint8_t*>(type.data()), type.size());
  reg = CrcUpdateBytewise(reg, data.data(), data.size());
  return CrcFinal(reg);
}

PngBuilder& PngBuilder::Signature() { return Raw({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}); }

PngBuilder& PngBuilder::Chunk(std::string_view type, const Bytes& data) {
  return RawChunk(static_cast<uint32_t>(data.size()), Str(type), data, ChunkCrc(type, data));
}

// Any nonzero crcXor makes a mismatch; 0 would give a good chunk.
PngBuilder& PngBuilder::ChunkBadCrc(std::string_view type, const Bytes& data, uint32_t crcXor) {
  return RawChunk(static_cast<uint32_t>(data.size()), Str(type), data, ChunkCrc(type, data) ^ crcXor);
}

PngBuilder& PngBuilder::RawChunk(uint32_t length, const Bytes& type, const Bytes& data, uint32_t crc) {
  return Raw(Cat({Be32(length), type, data, Be32(crc)}));
}

PngBuilder& PngBuilder::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

PngBuilder& PngBuilder::Ihdr(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
                             uint8_t interlace, uint8_t compression, uint8_t filter) {
  // The stored order is compression, filter, interlace, which differs from the parameter order.
  return Chunk("IHDR", Cat({Be32(width), Be32(height), {bitDepth, colorType, compression, filter, interlace}}));
}

PngBuilder& PngBuilder::Iend() { return Chunk("IEND"); }

PngBuilder& PngBuilder::SmallImage() {
  // zlib header 78 01, one final stored block of the filter byte and the pixel, Adler-32.
  const Bytes stream = {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01};
  // The signature is not included, so call Signature() first.
  return Ihdr(1, 1, 8, 0).Chunk("gAMA", Be32(45455)).Chunk("IDAT", stream).Iend();
}

PngBuilder& PngBuilder::Truncate(std::size_t n) {
  // Asking for more than there is empties the buffer; the bare subtraction would wrap round.
  bytes_.resize(n > bytes_.size() ? 0 : bytes_.size() - n);
  return *this;
}

Bytes ShortcutFile(std::size_t size, const std::string& target, uint8_t firstCount) {
  Bytes tail = Cat({{0x01}, Str(target), {0, 0}, {firstCount, 0}, Str("abc"), {4, 0}, Str("defg")});
  // size must be at least the tail plus the two header bytes. The tail takes 14 bytes plus the
  // target: a 10-byte target in a 100-byte file leaves 76 here.
  Bytes file(size - tail.size(), 'x');
  file[0] = 0x4C;
  file[1] = 0;
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

TempFile::TempFile(const Bytes& contents, std::string_view name) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quillet-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so tmpl then holds the real folder name.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  path_ = dir_ + "/" + std::string(name);
  std::ofstream out(path_, std::ios::binary);
  out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
}

TempFile::~TempFile() {
  std::error_code ec;
  // With the error code a failed removal is ignored instead of throwing out of the destructor.
  std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> Texts(const tChunk& chunk) {
  static constexpr const char* kPrefix[] = {"E:", "W:", "N:", "I:"};
  std::vector<std::string> out;
  // The mask keeps the index within the four prefixes.
  for (const Message& m : chunk.Messages) out.push_back(std::string(kPrefix[m.Severity & 3]).append(m.Text));
  return out;
}

std::vector<std::string> BodyTexts(const tChunk& chunk) {
  std::vector<std::string> all = Texts(chunk);
  std::size_t begin = std::min<std::size_t>(4, all.size());
  std::size_t end = all.size();
  // The check run's own error on the last chunk of a file without IEND is no validator's.
  if (end > begin && all[end - 1] == "E:Missing IEND chunk.") --end;
  // This must follow the IEND step, since that error can stand after the CRC line. Seven messages
  // ending in both go from end 7 to 6 to 5, leaving the one at index 4.
  if (end > begin && all[end - 1].rfind("I:CRC ok (", 0) == 0) --end;
  return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(begin),
                                  all.begin() + static_cast<std::ptrdiff_t>(end));
}

const tChunk& CheckOutcome::Chunk(int n) const {
  static tChunk empty;
  // Row 0 is no chunk: with a RowCount of 6, n may be 1 to 5.
  if (n < 1 || n >= static_cast<int>(View->RowCount()) || !View->Record(static_cast<std::size_t>(n))) {
    ADD_FAILURE() << "no chunk " << n;
    return empty;
  }
  return *View->Record(static_cast<std::size_t>(n));
}

CheckOutcome CheckBytes(const Bytes& file, const CheckOptions& options) {
  CheckOutcome out;
  out.Ctx = std::make_unique<CheckContext>();
  out.View = std::make_unique<RecordWindow>();
  out.Ctx->Regional.DecimalSeparator = options.DecimalSeparator;
  out.Ctx->Png3 = options.Png3;
  // The callback keeps this address, so it is meant for the run below, while out is still here.
  auto* prompts = &out.Prompts;
  bool answer = options.Answer;
  out.Ctx->ContinuePrompt = [prompts, answer](const std::string& text) {
    prompts->push_back(text);
    return answer;
  };
  GridReset(*out.Ctx, *out.View);
  TempFile tmp(file);
  out.Result = CheckFile(*out.Ctx, *out.View, tmp.Path());
  // Whatever a test checks, every message it leads to must have a code in the catalogue.
  for (std::size_t r = 1; r < out.View->RowCount(); ++r)
    if (const tChunk* record = out.View->Record(r))
      for (const Message& m : record->Messages) {
        EXPECT_NE(FindMessageEntry(MessageCode(m)), nullptr) << "no message code: " << int{m.Severity} << " " << m.Text;
      }
  // The temporary file is deleted on return; callers have the records, not the file.
  return out;
}

}  // namespace quillet::test
