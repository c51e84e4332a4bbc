// Test fixtures that build PNG bytes: signature, chunks with right or wrong CRC, any length or
// type bytes, truncation; and a harness that runs a whole check on them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CheckContext.h"
#include "check/CheckRun.h"
#include "check/RecordView.h"
#include "ui/RecordWindow.h"

namespace quillet::test {

using Bytes = std::vector<uint8_t>;

Bytes Be32(uint32_t v);
Bytes Be16(uint16_t v);
Bytes Str(std::string_view s);  // the bytes of a string, no terminator
Bytes Cat(std::initializer_list<Bytes> parts);
uint32_t ChunkCrc(std::string_view type, const Bytes& data);

class PngBuilder {
 public:
  PngBuilder& Signature();
  // A chunk with the right length and CRC.
  PngBuilder& Chunk(std::string_view type, const Bytes& data = {});
  // A chunk whose stored CRC is the right one XOR crcXor.
  PngBuilder& ChunkBadCrc(std::string_view type, const Bytes& data = {}, uint32_t crcXor = 1);
  // Everything given explicitly: the length field, four type bytes, data, stored CRC.
  PngBuilder& RawChunk(uint32_t length, const Bytes& type, const Bytes& data, uint32_t crc);
  PngBuilder& Raw(const Bytes& bytes);
  // IHDR from its fields; IEND.
  PngBuilder& Ihdr(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
                   uint8_t interlace = 0, uint8_t compression = 0, uint8_t filter = 0);
  PngBuilder& Iend();
  // IHDR of a 1x1 greyscale image, gAMA, its image data in one stored block, IEND: a whole file
  // that checks without any message below info.
  PngBuilder& SmallImage();
  // Drops the last n bytes.
  PngBuilder& Truncate(std::size_t n);
  const Bytes& Get() const { return bytes_; }

 private:
  Bytes bytes_;
};

// A Windows shell link of the layout shortcut resolution expects, `size` bytes long: "L" 0,
// filler, a control byte, the target, two zero bytes, then two counted strings.
Bytes ShortcutFile(std::size_t size, const std::string& target, uint8_t firstCount = 3);

// A file in a private temporary folder, removed with the object.
class TempFile {
 public:
  explicit TempFile(const Bytes& contents, std::string_view name = "test.png");
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();
  const std::string& Path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

// Messages as "E:text", "W:text", "N:text", "I:text" (severity 0-3).
std::vector<std::string> Texts(const tChunk& chunk);
// As Texts, without the walker's first four lines (chunk number, type, properties, contents),
// without the "Missing IEND chunk." error of a last chunk and without a final "CRC ok (...)."
// line: what the chunk's validator said.
std::vector<std::string> BodyTexts(const tChunk& chunk);

struct CheckOutcome {
  std::unique_ptr<CheckContext> Ctx;
  std::unique_ptr<RecordWindow> View;  // the main window's view of the run, over its rows
  CheckResult Result;
  std::vector<std::string> Prompts;  // texts passed to ContinuePrompt, in order

  int ChunkRows() const { return static_cast<int>(View->RowCount()) - 1; }
  // Chunk n (1-based); fails the test if there is none.
  const tChunk& Chunk(int n) const;
};

struct CheckOptions {
  bool Answer = true;          // what ContinuePrompt answers
  char DecimalSeparator = '.';
  bool Png3 = false;           // the PNG Third Edition mode
};

CheckOutcome CheckBytes(const Bytes& file, const CheckOptions& options = {});

}  // namespace quillet::test
