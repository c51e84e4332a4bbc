// The native picture of a file, as the desktop program's image window decodes it (the chunks as
// the check walked them, up to a header it could not read), for the page's test to compare the
// canvas with: the facts as one JSON line on stdout, the RGBA pixels and the damage marks
// (one byte a pixel, empty when no row is damaged) into the two files named.
//   web_picture_dump FILE.png PIXELS.rgba MASK.bin
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "check/CheckRun.h"
#include "check/RecordView.h"
#include "engine/CheckContext.h"
#include "picture/Picture.h"

namespace {

std::string JsonText(const std::string& latin1) {
  std::string out = "\"";
  for (const char ch : latin1) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 0x20) {
      out += ' ';
    } else if (b >= 0x80) {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: web_picture_dump FILE.png PIXELS.rgba MASK.bin\n");
    return 64;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  quillet::CheckContext ctx;
  quillet::RecordView view;
  quillet::GridReset(ctx, view);
  ctx.CheckedFile.OpenMemory(bytes.data(), bytes.size());
  quillet::CheckOpenFile(ctx, view, argv[1]);
  std::vector<quillet::picture::ChunkSpan> spans;
  for (std::size_t row = 1; row < view.RowCount(); ++row) {
    const quillet::tChunk* record = view.Record(row);
    if (record == nullptr || record->Length < 0) break;
    quillet::picture::ChunkSpan span;
    span.Type = record->ChunkType;
    span.DataPos = record->DataPos;
    span.Length = static_cast<uint32_t>(record->Length);
    spans.push_back(span);
  }
  view.DisposeRecords();
  const auto read = [&bytes](int64_t position, uint8_t* out, std::size_t count) -> std::size_t {
    if (position < 0 || static_cast<std::size_t>(position) >= bytes.size()) return 0;
    const std::size_t n = std::min(count, bytes.size() - static_cast<std::size_t>(position));
    std::copy_n(bytes.data() + position, n, out);
    return n;
  };
  const quillet::picture::Picture pic = quillet::picture::DecodePicture(spans, read);
  std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(pic.Rgba.data()),
                                                 static_cast<std::streamsize>(pic.Rgba.size()));
  std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char*>(pic.DamageMask.data()),
                                                 static_cast<std::streamsize>(pic.DamageMask.size()));
  std::printf("{\"problem\":%s,\"width\":%u,\"height\":%u,\"damaged_rows\":%lld,\"first_damaged_row\":%lld,\"damage_text\":%s}\n",
              JsonText(pic.Problem).c_str(), pic.Width, pic.Height, static_cast<long long>(pic.DamagedRows),
              static_cast<long long>(pic.FirstDamagedImageRow),
              JsonText(pic.HasPixels() ? pic.DamageText() : std::string()).c_str());
  return 0;
}
