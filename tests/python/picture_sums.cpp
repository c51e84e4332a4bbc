// The native decoder's result for each file named, one line each, for the Python package's
// decode() to be compared with: name, then (tab-separated) the problem or "-", width, height,
// bit depth, colour type, CRC-32 of the RGBA pixels, CRC-32 of the damage marks, damaged rows,
// first damage kind, its pass, pass row and image row. Usage: picture_sums MAX_BYTES FILE...
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "picture/Picture.h"

using namespace quillet::picture;

namespace {

unsigned long Crc(const std::vector<uint8_t>& bytes) {
  return crc32_z(crc32_z(0, nullptr, 0), bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: picture_sums MAX_BYTES FILE...\n");
    return 64;
  }
  DecodeLimits limits;
  limits.MaxBytes = std::strtoull(argv[1], nullptr, 10);
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    const ReadAtFn read = [&file](int64_t pos, uint8_t* out, std::size_t count) -> std::size_t {
      if (pos < 0 || static_cast<uint64_t>(pos) >= file.size()) return 0;
      const std::size_t n = std::min(count, file.size() - static_cast<std::size_t>(pos));
      std::memcpy(out, file.data() + pos, n);
      return n;
    };
    const Picture pic = DecodePicture(WalkChunkSpans(read, static_cast<int64_t>(file.size())), read, limits);
    std::printf("%s\t%s\t%u\t%u\t%d\t%d\t%lu\t%lu\t%lld\t%d\t%d\t%lld\t%lld\n", argv[i],
                pic.HasPixels() ? "-" : pic.Problem.c_str(), pic.Width, pic.Height, int{pic.BitDepth},
                int{pic.ColorType}, Crc(pic.Rgba), Crc(pic.DamageMask), static_cast<long long>(pic.DamagedRows),
                static_cast<int>(pic.FirstDamage), pic.FirstDamagedPass, static_cast<long long>(pic.FirstDamagedPassRow),
                static_cast<long long>(pic.FirstDamagedImageRow));
  }
  return 0;
}
