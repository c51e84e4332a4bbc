// The yardstick of the one-big-file timing: libdeflate's single-core decode of a PNG's image data
// (its first IDAT run, concatenated, as one zlib stream), with the data already in memory.
// Prints the best and median of RUNS decodes in milliseconds.
// Usage: idat_libdeflate FILE [RUNS]
#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Widening each byte to uint32_t before the shift keeps a top byte of 128 or more out of the sign
// bit of int. The bytes 00 00 01 00 give 256.
uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<uint8_t> stream;
  uint64_t rawSize = 0;
  bool inRun = false;
  // Starts after the 8-byte signature. The condition leaves room for length, type and CRC (12
  // bytes), so the subtraction below cannot wrap.
  for (std::size_t pos = 8; pos + 12 <= file.size();) {
    const uint32_t length = Be32(&file[pos]);
    if (length > file.size() - pos - 12) break;
    const uint8_t* type = &file[pos + 4];
    if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
      const uint8_t* d = &file[pos + 8];
      static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
      // Bits per row: width times channels times depth. A palette row 5 pixels wide at 4 bits has
      // 20 bits, which round up to 3 bytes, plus 1 filter byte.
      const uint64_t bits = uint64_t{Be32(d)} * (d[9] < 7 ? channels[d[9]] : 4) * d[8];
      rawSize = ((bits + 7) / 8 + 1) * Be32(d + 4);
    }
    if (std::memcmp(type, "IDAT", 4) == 0) {
      inRun = true;
      stream.insert(stream.end(), &file[pos + 8], &file[pos + 8] + length);
    } else if (inRun) {
      // The first other chunk after an IDAT ends the run, so later IDAT chunks are not joined.
      break;
    }
    pos += 12 + std::size_t{length};
  }
  // The spare byte lets a stream that decodes to one byte too many finish, and then fail the size
  // comparison below.
  std::vector<uint8_t> out(rawSize + 1);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    std::size_t actual = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto rc = libdeflate_zlib_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &actual);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (rc != LIBDEFLATE_SUCCESS || actual != rawSize) {
      std::fprintf(stderr, "%s: libdeflate could not decode the image data (%d)\n", argv[1], static_cast<int>(rc));
      return 1;
    }
  }
  libdeflate_free_decompressor(d);
  // Sorting puts the best time in front. The median is the element at size / 2: index 2 for 5
  // runs, and also for 4, the upper of the middle pair.
  std::sort(ms.begin(), ms.end());
  std::printf("libdeflate %.1f MB -> %.1f MB: best %.1f ms, median %.1f ms\n", static_cast<double>(stream.size()) / 1e6,
              static_cast<double>(rawSize) / 1e6, ms.front(), ms[ms.size() / 2]);
  return 0;
}
