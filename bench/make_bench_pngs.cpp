// Writes the PNG files of the whole-program comparison into a folder:
//   photo-8k.png, photo-1m.png    6000 x 4000 RGB, photographic-like (smooth shading, sensor
//                                 noise, sub/paeth filtered), IDAT chunks of 8 KiB and of 1 MiB
//   screen-8k.png, screen-1m.png  6000 x 4000 RGB, screenshot-like (flat panels, text-like
//                                 strokes, unfiltered), same two chunkings
//   icons/icon-NNNN.png           5000 small RGBA icons, 16 to 64 pixels square
//   thumbs/thumb-NNNN.png         5000 photographic-like RGB thumbnails, 48 to 96 pixels square
//   chunks-1m.png, chunks-100k.png  photographic-like images whose compressed data is written in
//                                 one-byte IDAT chunks: about 1.08 million and 100 000 chunks
//   photo-200m.png                only with --big, and alone: 14000 x 10000 RGB, photographic-like,
//                                 about 230 MB of image data in IDAT chunks of 1 MiB
// The images are real: filter bytes and filtered rows are computed as a decoder expects them.
// Usage: make_bench_pngs [--big] OUTPUT_DIR
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Rng {
  uint64_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 11);
  }
};

void Put32(Bytes& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutChunk(Bytes& out, const char* type, const uint8_t* data, std::size_t n) {
  Put32(out, static_cast<uint32_t>(n));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + n);
  uLong crc = crc32(0, out.data() + start, static_cast<uInt>(n + 4));
  Put32(out, static_cast<uint32_t>(crc));
}

// Filters one row of `bpp`-byte pixels with the given type (0, 1 sub, 4 paeth) into `out`.
void FilterRow(uint8_t type, const uint8_t* row, const uint8_t* prev, std::size_t n, std::size_t bpp, Bytes& out) {
  out.push_back(type);
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = prev != nullptr ? prev[i] : 0;
    const int c = (prev != nullptr && i >= bpp) ? prev[i - bpp] : 0;
    int pred = 0;
    if (type == 1) {
      pred = a;
    } else if (type == 4) {
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    }
    out.push_back(static_cast<uint8_t>(row[i] - pred));
  }
}

// A whole PNG: IHDR, the compressed rows in IDAT chunks of `chunkSize` bytes, IEND.
Bytes MakePng(uint32_t width, uint32_t height, uint8_t colorType, const Bytes& filtered, std::size_t chunkSize,
              int level) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  Put32(ihdr, width);
  Put32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, colorType, 0, 0, 0});
  PutChunk(out, "IHDR", ihdr.data(), ihdr.size());
  uLongf size = compressBound(static_cast<uLong>(filtered.size()));
  Bytes z(size);
  if (compress2(z.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()), level) != Z_OK) std::exit(1);
  for (std::size_t pos = 0; pos < size; pos += chunkSize)
    PutChunk(out, "IDAT", z.data() + pos, std::min<std::size_t>(chunkSize, size - pos));
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}

Bytes Photo(uint32_t w, uint32_t h) {
  Rng rng{0x9E3779B97F4A7C15ull};
  Bytes filtered, row(w * 3), prev(w * 3);
  filtered.reserve((w * 3 + 1) * std::size_t{h});
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Slow shading plus a little noise in the low bits, as a camera gives.
      const int base = static_cast<int>((x * 3 + y * 2) / 64 + ((x / 97 + y / 131) % 7) * 9);
      for (int c = 0; c < 3; ++c) {
        const int noise = static_cast<int>(rng.Next() % 9) - 4;
        row[x * 3 + static_cast<uint32_t>(c)] = static_cast<uint8_t>(base + c * 40 + noise);
      }
    }
    FilterRow(y % 2 == 0 ? 1 : 4, row.data(), y == 0 ? nullptr : prev.data(), row.size(), 3, filtered);
    prev.swap(row);
  }
  return filtered;
}

Bytes Screen(uint32_t w, uint32_t h) {
  Bytes filtered;
  filtered.reserve((w * 3 + 1) * std::size_t{h});
  Rng rng{12345};
  Bytes row(w * 3);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Window panels, a title bar every 600 rows, and text-like strokes on light ground.
      uint8_t r = 240, g = 240, b = 236;
      if ((x / 1500 + y / 1000) % 3 == 1) r = 32, g = 36, b = 44;
      if (y % 600 < 28) r = 60, g = 90, b = 160;
      const bool textLine = y % 20 >= 6 && y % 20 < 16 && x % 1500 > 40 && x % 1500 < 1200;
      if (textLine && ((x * 7 + (y % 20) * 3 + (x / 9) * (y / 20)) % 11 < 3)) r = g = b = 20;
      row[x * 3] = r;
      row[x * 3 + 1] = g;
      row[x * 3 + 2] = b;
    }
    if (rng.Next() % 50 == 0) row[(rng.Next() % w) * 3] ^= 0x55;  // the odd cursor or glyph
    FilterRow(0, row.data(), nullptr, row.size(), 3, filtered);
  }
  return filtered;
}

Bytes Icon(uint32_t size, uint32_t seed) {
  Rng rng{0xABCDEFull + seed};
  Bytes filtered, row(size * 4), prev(size * 4);
  const uint32_t hue = rng.Next();
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      const int dx = static_cast<int>(x) - static_cast<int>(size / 2), dy = static_cast<int>(y) - static_cast<int>(size / 2);
      const bool inside = dx * dx + dy * dy < static_cast<int>(size * size / 5);
      uint8_t* p = &row[x * 4];
      p[0] = static_cast<uint8_t>(hue + x * 3);
      p[1] = static_cast<uint8_t>((hue >> 8) + y * 2);
      p[2] = static_cast<uint8_t>(hue >> 16);
      p[3] = inside ? 255 : static_cast<uint8_t>(rng.Next() % 2 ? 0 : 40);
    }
    FilterRow(y == 0 ? 1 : 4, row.data(), y == 0 ? nullptr : prev.data(), row.size(), 4, filtered);
    prev.swap(row);
  }
  return filtered;
}

void Write(const std::filesystem::path& path, const Bytes& data) {
  FILE* f = std::fopen(path.string().c_str(), "wb");
  if (f == nullptr || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool big = argc == 3 && std::string(argv[1]) == "--big";
  if (argc != 2 && !big) {
    std::fprintf(stderr, "usage: %s [--big] OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[argc - 1];
  if (big) {
    // A big camera's photograph; over a gigabyte of memory while it is made.
    std::filesystem::create_directories(dir);
    Write(dir / "photo-200m.png", MakePng(14000, 10000, 2, Photo(14000, 10000), 1 << 20, 6));
    return 0;
  }
  std::filesystem::create_directories(dir / "icons");
  std::filesystem::create_directories(dir / "thumbs");
  constexpr uint32_t kW = 6000, kH = 4000;
  const Bytes photo = Photo(kW, kH);
  Write(dir / "photo-8k.png", MakePng(kW, kH, 2, photo, 8192, 6));
  Write(dir / "photo-1m.png", MakePng(kW, kH, 2, photo, 1 << 20, 6));
  const Bytes screen = Screen(kW, kH);
  Write(dir / "screen-8k.png", MakePng(kW, kH, 2, screen, 8192, 6));
  Write(dir / "screen-1m.png", MakePng(kW, kH, 2, screen, 1 << 20, 6));
  // Image data in one-byte IDAT chunks, as streaming encoders and fuzzers write it: about a
  // million chunks (the memory of a check must not grow with them), and a tenth of that.
  Write(dir / "chunks-1m.png", MakePng(931, 698, 2, Photo(931, 698), 1, 6));
  Write(dir / "chunks-100k.png", MakePng(280, 210, 2, Photo(280, 210), 1, 6));
  for (uint32_t i = 0; i < 5000; ++i) {
    const uint32_t size = 16 + (i * 7) % 49;
    char name[32];
    std::snprintf(name, sizeof name, "icon-%04u.png", i);
    Write(dir / "icons" / name, MakePng(size, size, 6, Icon(size, i), 8192, 9));
  }
  for (uint32_t i = 0; i < 5000; ++i) {
    const uint32_t size = 48 + (i * 7) % 49;
    char name[32];
    std::snprintf(name, sizeof name, "thumb-%04u.png", i);
    Write(dir / "thumbs" / name, MakePng(size, size, 2, Photo(size, size), 8192, 6));
  }
  return 0;
}
