// Output speed of KESTRANE through its C ABI (65528-byte reads, 32768-byte window), of zlib's
// inflate with the same buffer shape, and of libdeflate decompressing the whole buffer at once,
// on the same in-memory raw DEFLATE streams: generated image data of several kinds, and the
// image data of the 16 corpus files with the most of it (file:NAME). After the runs the ratios
// are printed, with the geometric mean of the corpus files' ratios. InflateSplit/ runs the
// whole-buffer decoding (INFL_DECODEBUFFER) on 1, 2, 4 and 8 threads beside libdeflate on the
// photograph stand-in, the image data of /tmp/quillet-bench-pngs/photo-1m.png (make_bench_pngs)
// and a photograph of about 200 MB of image data; QUILLET_SPLIT_PIECE sets the piece size.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kestrane.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One test case: Stream is raw DEFLATE without a zlib wrapper, and Data is what it must decode to.
// The benchmarks compare the size of the output with Data, not its bytes.
struct Corpus {
  Bytes Data;
  Bytes Stream;
};

// Compresses in one call. The window bits of -15 select raw DEFLATE with a 32 KiB window, the form
// that the runners below expect.
Bytes Deflate(const Bytes& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The bound is asked for after deflateInit2, so that it fits these settings. With that much room
  // a single Z_FINISH call can write the whole stream, and total_out then gives the real length.
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// PNG's predictor: whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c.
// For a=10, b=20, c=12 the estimate is 18 and the distances are 8, 2 and 6, so b wins. Ties go to
// a, then b, and this order is part of the PNG format.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// PNG image data: rows of a filter byte and filtered RGB samples.
Bytes Filter(const Bytes& pixels, std::size_t width, std::size_t height, int type) {
  const std::size_t stride = width * 3;
  Bytes out;
  out.reserve(height * (stride + 1));
  for (std::size_t y = 0; y < height; ++y) {
    out.push_back(static_cast<uint8_t>(type));
    const uint8_t* row = &pixels[y * stride];
    const uint8_t* up = y > 0 ? row - stride : nullptr;
    for (std::size_t x = 0; x < stride; ++x) {
      // Neighbours are taken 3 bytes back, one RGB pixel, and count as 0 outside the image. They
      // come from the unfiltered pixels, as a PNG decoder will have them restored by then.
      const int a = x >= 3 ? row[x - 3] : 0, b = up ? up[x] : 0, c = (up && x >= 3) ? up[x - 3] : 0;
      // The cast keeps the difference modulo 256: sample 10 with prediction 250 gives -240, stored
      // as 16. Types other than 4 and 1 subtract nothing.
      out.push_back(static_cast<uint8_t>(row[x] - (type == 4 ? Paeth(a, b, c) : type == 1 ? a : 0)));
    }
  }
  return out;
}

// A 6000x4000 photograph stand-in: smooth gradients with sensor-like noise, Paeth filtered.
// (Larger ones for the decoding in pieces: 16000x8000 gives about 200 MB of image data.)
Corpus Photographic(std::size_t w = 6000, std::size_t h = 4000) {
  Bytes px(w * h * 3);
  // The fixed seed makes the generator repeat its sequence, so runs of the same build measure the
  // same stream.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 2.5);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      for (std::size_t c = 0; c < 3; ++c) {
        const double fx = static_cast<double>(x), fy = static_cast<double>(y), fc = static_cast<double>(c);
        // The waves swing 90 around 128, from 38 to 218 before noise. The factors with fc give
        // each colour channel its own pattern.
        const double v = 128 + 90 * std::sin(0.0011 * fx * (fc + 1) + 0.0007 * fy) * std::cos(0.0005 * fy * (3 - fc)) + noise(rng);
        // Clamped before the cast, because converting a double outside 0 to 255 to uint8_t is
        // undefined.
        px[(y * w + x) * 3 + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
  Corpus k;
  k.Data = Filter(px, w, h, 4);
  k.Stream = Deflate(k.Data, 6);
  return k;
}

// A 2560x1600 screenshot stand-in: flat window areas, bars, and rows of repeated glyphs.
Corpus Screenshot() {
  const std::size_t w = 2560, h = 1600;
  Bytes px(w * h * 3);
  std::mt19937 rng(8);
  uint8_t glyphs[64][8][6];
  // 64 random bitmaps of 8 rows by 6 columns, with about one pixel in three dark. The text below
  // draws on the first 50, so the same shapes come back and deflate finds matches.
  for (auto& g : glyphs)
    for (auto& r : g)
      for (auto& v : r) v = rng() % 3 == 0 ? 20 : 250;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      uint8_t r = 236, g = 236, b = 240;  // desktop
      if (x > 100 && x < 1500 && y > 80 && y < 1400) {
        r = g = b = 255;  // a window
        if (y < 110) r = 40, g = 90, b = 160;  // its title bar
        else if (x > 120 && x < 1480 && (y - 120) % 14 < 8 && (y - 120) / 14 % 9 != 8) {
          const std::size_t line = (y - 120) / 14, col = (x - 120) / 6;
          const uint8_t v = glyphs[(line * 7 + col * 13 + col / 9) % 50][(y - 120) % 14][(x - 120) % 6];
          r = g = b = v;
        }
      } else if (x > 1600 && x < 2500 && y > 200 && y < 1200) {
        r = 60, g = 60, b = 70;
        // Tiles of 40 by 40 pixels, coloured along diagonals: tile column 41 and row 8 add up to
        // 49, which divides by 7, so that tile is orange.
        if ((x / 40 + y / 40) % 7 == 0) r = 200, g = 120, b = 40;
      }
      px[(y * w + x) * 3] = r;
      px[(y * w + x) * 3 + 1] = g;
      px[(y * w + x) * 3 + 2] = b;
    }
  Corpus k;
  k.Data = Filter(px, w, h, 1);
  k.Stream = Deflate(k.Data, 6);
  return k;
}

// A literal-heavy stand-in: a 3000x2000 photograph with strong sensor noise, Sub filtered,
// where deflate finds few matches and most symbols are literals.
Corpus LiteralHeavy() {
  const std::size_t w = 3000, h = 2000;
  Bytes px(w * h * 3);
  std::mt19937 rng(12);
  std::normal_distribution<double> noise(0.0, 9.0);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      for (std::size_t c = 0; c < 3; ++c) {
        const double fx = static_cast<double>(x), fy = static_cast<double>(y), fc = static_cast<double>(c);
        const double v = 120 + 80 * std::sin(0.002 * fx * (fc + 1) + 0.0013 * fy) + noise(rng);
        px[(y * w + x) * 3 + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
  Corpus k;
  k.Data = Filter(px, w, h, 1);
  k.Stream = Deflate(k.Data, 6);
  return k;
}

// Builds sentences of 4 to 17 random words from a small vocabulary. The last sentence is finished
// after the 16 MiB mark is passed, so the data ends slightly above that size.
Corpus Text() {
  static const char* words[] = {"the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with",
                                "be", "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which",
                                "but", "have", "an", "had", "they", "you", "were", "their", "one", "all", "we",
                                "chunk", "image", "colour", "palette", "gamma", "window", "stream", "decoder"};
  std::mt19937 rng(9);
  std::string s;
  while (s.size() < (std::size_t{16} << 20)) {
    const std::size_t n = 4 + rng() % 14;
    for (std::size_t i = 0; i < n; ++i) {
      const char* word = words[rng() % (sizeof words / sizeof *words)];
      // Subtracting 32 turns an ASCII lower-case letter into its capital. New words must therefore
      // start with a lower-case letter.
      s.push_back(i == 0 ? static_cast<char>(word[0] - 32) : word[0]);
      s.append(word + 1);
      // A space follows all but the last word. The random draw is made just for that last one, and
      // on average one sentence in five closes a paragraph.
      s.append(i + 1 < n ? " " : rng() % 5 == 0 ? ".\n\n" : ". ");
    }
  }
  Corpus k;
  k.Data.assign(s.begin(), s.end());
  k.Stream = Deflate(k.Data, 6);
  return k;
}

// Random 64-bit values leave deflate nothing to shorten. The size is a multiple of 8, which the
// copy loop relies on to stay inside the buffer.
Corpus Incompressible() {
  Corpus k;
  k.Data.resize(std::size_t{16} << 20);
  std::mt19937_64 rng(10);
  for (std::size_t i = 0; i < k.Data.size(); i += 8) {
    const uint64_t v = rng();
    std::memcpy(&k.Data[i], &v, 8);
  }
  k.Stream = Deflate(k.Data, 6);
  return k;
}

// Small PNG icons, 16 to 64 pixels square, RGBA: simple shapes on a transparent ground with a
// little shading, each row Sub filtered, each image its own stream (a few hundred to a few
// thousand bytes). Their decoding is dominated by the per-call and per-block set-up.
std::vector<Corpus> Icons() {
  std::vector<Corpus> icons;
  std::mt19937 rng(11);
  for (unsigned i = 0; i < 64; ++i) {
    // Sizes cycle through 16, 32, 48 and 64 while even indices draw discs and odd ones rectangles,
    // so the 16 and 48 pixel icons are discs. Raw data runs from 16 * 65 = 1040 to 64 * 257 =
    // 16448 bytes.
    const std::size_t size = 16 + 16 * (i % 4);
    const uint8_t colour[3] = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
    const double radius = static_cast<double>(size) * (0.3 + 0.05 * (i % 4));
    Bytes raw;
    for (std::size_t y = 0; y < size; ++y) {
      raw.push_back(1);
      // Reset for each row, since the Sub filter takes the pixel left of the first one as zero.
      uint8_t previous[4] = {};
      for (std::size_t x = 0; x < size; ++x) {
        const double dx = static_cast<double>(x) - static_cast<double>(size) / 2, dy = static_cast<double>(y) - static_cast<double>(size) / 2;
        const double d = std::sqrt(dx * dx + dy * dy);
        uint8_t px[4] = {};
        if (i % 2 == 0 ? d < radius : std::abs(dx) < radius && std::abs(dy) < radius * 0.7) {
          const int shade = static_cast<int>(40.0 * (1.0 - d / radius)) + static_cast<int>(rng() % 3);
          for (unsigned c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(std::min(255, colour[c] + shade));
          px[3] = d > radius - 1 ? 128 : 255;
        }
        for (unsigned c = 0; c < 4; ++c) {
          raw.push_back(static_cast<uint8_t>(px[c] - previous[c]));
          previous[c] = px[c];
        }
      }
    }
    Corpus k;
    k.Data = raw;
    k.Stream = Deflate(raw, 9);
    icons.push_back(std::move(k));
  }
  return icons;
}

// Built at the first call and kept, so that repeated benchmark calls and all decoders work on the
// same streams.
const std::vector<Corpus>& GetIcons() {
  static const std::vector<Corpus> icons = Icons();
  return icons;
}

// Declared ahead because Get below calls it.
Corpus BenchPng(const std::string& path);

// Builds a corpus the first time its name is asked for and keeps it for the rest of the run.
// References stay valid when others are added, as std::map does not move its elements. A name not
// in the list gives the incompressible data.
const Corpus& Get(const std::string& name) {
  static std::map<std::string, Corpus> corpora;
  auto it = corpora.find(name);
  if (it == corpora.end()) {
    Corpus k = name == "photographic"    ? Photographic()
               : name == "screenshot"    ? Screenshot()
               : name == "literal-heavy" ? LiteralHeavy()
               : name == "text"          ? Text()
               : name == "photo-1m"      ? BenchPng("/tmp/quillet-bench-pngs/photo-1m.png")
               : name == "photo-200m"    ? Photographic(16000, 8000)
                                         : Incompressible();
    it = corpora.emplace(name, std::move(k)).first;
  }
  return it->second;
}

// The data of a PNG file's IDAT chunks joined, as far as the chunks lie whole in the file.
Bytes JoinedIdat(const Bytes& file) {
  // Unlike a decoder, this neither checks CRCs nor requires the IDAT chunks to be adjacent. The
  // signature is skipped unread, so a caller that needs it checked does so itself. A file too
  // short for one chunk gives an empty result.
  Bytes idat;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                               std::size_t{file[at + 2]} << 8 | file[at + 3];
    if (length > file.size() - at - 12) break;
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) idat.insert(idat.end(), &file[at + 8], &file[at + 8] + length);
    at += 12 + length;
  }
  return idat;
}

// The image data of the PNG files of the test corpus with the most image data (their IDAT
// chunks joined, without the zlib header and Adler-32), the largest first, as far as zlib
// decodes them.
std::vector<std::pair<std::string, Corpus>> CorpusFiles(std::size_t count) {
  std::vector<std::pair<std::string, Corpus>> files;
#ifdef QUILLET_CORPUS_DIR
  // With an error code, a directory that cannot be opened yields an empty range instead of an
  // exception. An empty list means that no file benchmarks are registered and no corpus mean is
  // printed.
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(QUILLET_CORPUS_DIR, error)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".png") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 8 || std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8) != 0) continue;
    const Bytes idat = JoinedIdat(file);
    // Two header bytes and four of Adler-32 are the least a zlib stream can have, and a low nibble
    // of 8 in the first byte means deflate.
    if (idat.size() < 6 || (idat[0] & 0x0F) != 8) continue;
    Corpus k;
    // Just the header is cut here. Where the DEFLATE data ends is known after zlib has decoded it,
    // so the checksum and anything behind it go at the resize below.
    k.Stream.assign(idat.begin() + 2, idat.end());
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes out(1 << 20);
    int rc = Z_OK;
    z.next_in = k.Stream.data();
    z.avail_in = static_cast<uInt>(k.Stream.size());
    // Decodes in steps of up to 1 MiB and appends what each step produced. A truncated stream ends
    // in Z_BUF_ERROR and a damaged one in another error, and both are dropped by the Z_STREAM_END
    // test.
    while (rc == Z_OK) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      k.Data.insert(k.Data.end(), out.data(), out.data() + (out.size() - z.avail_out));
      if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    // Bytes that zlib left unread do not belong to the stream: of 1000 bytes with 4 left over, 996
    // are kept.
    const std::size_t used = k.Stream.size() - z.avail_in;
    inflateEnd(&z);
    if (rc != Z_STREAM_END) continue;
    k.Stream.resize(used);
    files.emplace_back(entry.path().filename().string(), std::move(k));
  }
#endif
  // Ordered by decoded size, not file size. All files are decoded and held before the list is cut
  // to count.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.second.Data.size() > b.second.Data.size(); });
  if (files.size() > count) files.resize(count);
  return files;
}

const std::vector<std::pair<std::string, Corpus>>& GetCorpusFiles() {
  static const std::vector<std::pair<std::string, Corpus>> files = CorpusFiles(16);
  return files;
}

// Output MB/s of every run, for the ratios printed at the end.
std::map<std::string, std::map<std::string, double>>& Speeds() {
  static std::map<std::string, std::map<std::string, double>> speeds;
  return speeds;
}

// Record must stay the first member: the callbacks receive a pointer to it and cast that back to
// the whole session.
struct KestraneSession {
  INFL_RECORD Record;
  const Bytes* Stream;
  std::size_t Position;
  std::size_t Produced;
  uint8_t Last;
};

// Hands over the next part of the stream, at most InCount bytes, and returns how many. Requests of
// 65528 bytes on a 100000-byte stream get 65528, then 34472, then 0 at the end.
uint16_t BenchRead(INFL_RECORD* r) {
  auto& s = *reinterpret_cast<KestraneSession*>(r);
  std::size_t n = s.Stream->size() - s.Position;
  if (n > r->InCount) n = r->InCount;
  std::memcpy(r->InData, s.Stream->data() + s.Position, n);
  s.Position += n;
  return static_cast<uint16_t>(n);
}

// Counts the output and keeps its last byte, without copying the rest, so the time measured holds
// no cost for storing the result.
uint16_t BenchWrite(INFL_RECORD* r) {
  auto& s = *reinterpret_cast<KestraneSession*>(r);
  s.Produced += r->OutCount;
  s.Last = r->OutData[r->OutCount - 1];
  return 0;
}

// Gives the number of bytes produced, or 0 on an error, which InflateOne and InflateIcons then see
// as a wrong size. The other runners report failure in the same way.
std::size_t RunKestrane(const Bytes& stream) {
  KestraneSession s{};
  s.Stream = &stream;
  s.Record.ReadProc = BenchRead;
  s.Record.WriteProc = BenchWrite;
  s.Record.InBufSize = 65528;
  s.Record.WindowSize = 32768;
  if (INFL_READDATA(&s.Record) != 0) return 0;
  benchmark::DoNotOptimize(s.Last);
  return s.Produced;
}

std::size_t RunZlib(const Bytes& stream) {
  z_stream z{};
  inflateInit2(&z, -15);
  uint8_t out[32768];
  std::size_t produced = 0, position = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    // Refilled when the last portion is used up, in the portion size that RunKestrane uses. Once
    // the stream is exhausted n is 0, and inflate ends the loop with Z_BUF_ERROR if the stream was
    // cut short.
    if (z.avail_in == 0) {
      const std::size_t n = std::min<std::size_t>(65528, stream.size() - position);
      z.next_in = const_cast<Bytef*>(stream.data() + position);
      z.avail_in = static_cast<uInt>(n);
      position += n;
    }
    // The same 32 KiB are overwritten at each step. That is allowed because zlib keeps its own
    // copy of the window for back references.
    z.next_out = out;
    z.avail_out = sizeof out;
    rc = inflate(&z, Z_NO_FLUSH);
    produced += sizeof out - z.avail_out;
    benchmark::DoNotOptimize(out[0]);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? produced : 0;
}

// The caller supplies out, large enough for the whole result, since libdeflate has no streaming
// mode. The decompressor is made once per thread, so its allocation does not weigh on every small
// stream.
std::size_t RunLibdeflate(const Bytes& stream, Bytes& out) {
  static thread_local libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::size_t actual = 0;
  if (libdeflate_deflate_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &actual) != LIBDEFLATE_SUCCESS)
    return 0;
  benchmark::DoNotOptimize(out.data());
  return actual;
}

struct SplitCount {
  std::size_t Produced = 0;
  uint8_t Last = 0;
};

// Updates the counters without a lock, so the output calls of one job must not overlap.
uint16_t SplitOutput(void* user, const uint8_t* data, size_t count) {
  auto& c = *static_cast<SplitCount*>(user);
  c.Produced += count;
  c.Last = data[count - 1];
  return 0;
}

// INFL_DECODEBUFFER on `threads` threads, in pieces of QUILLET_SPLIT_PIECE bytes when that is set.
std::size_t RunSplit(const Bytes& stream, unsigned threads) {
  // Read once, at the first call, so a later change of the variable has no effect. Unset or not a
  // number gives 0.
  static const uint64_t piece = std::getenv("QUILLET_SPLIT_PIECE") ? std::strtoull(std::getenv("QUILLET_SPLIT_PIECE"), nullptr, 10) : 0;
  SplitCount c;
  INFL_BUFFER job{};
  job.Data = stream.data();
  job.Size = stream.size();
  job.Output = SplitOutput;
  // The job holds a pointer to this local counter, which is read after the call returns.
  job.User = &c;
  job.InBufSize = 65528;
  job.Threads = threads;
  job.PieceSize = piece;
  if (INFL_DECODEBUFFER(&job) != 0) return 0;
  benchmark::DoNotOptimize(c.Last);
  return c.Produced;
}

// The image data of a PNG file that make_bench_pngs wrote (its IDAT chunks joined, without the
// zlib header and Adler-32); empty when the file is not there.
Corpus BenchPng(const std::string& path) {
  Corpus k;
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Bytes idat = JoinedIdat(file);
  if (idat.size() < 6) return k;
  // Takes the last four bytes as the Adler-32, whereas CorpusFiles finds the end by decoding. With
  // exactly 6 bytes the stream is empty.
  k.Stream.assign(idat.begin() + 2, idat.end() - 4);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  // The decoded size is not known beforehand, so 1 GiB is set aside and cut to the real size
  // afterwards. The resize alone would keep the memory, hence shrink_to_fit.
  k.Data.resize(std::size_t{1} << 30);
  std::size_t actual = 0;
  if (libdeflate_deflate_decompress(d, k.Stream.data(), k.Stream.size(), k.Data.data(), k.Data.size(), &actual) !=
      LIBDEFLATE_SUCCESS)
    actual = 0;
  libdeflate_free_decompressor(d);
  k.Data.resize(actual);
  k.Data.shrink_to_fit();
  return k;
}

// Declared ahead for Inflate, which looks up a named corpus. The file benchmarks call it directly
// with their own data.
void InflateOne(benchmark::State& state, const Corpus& k, const std::string& corpus, const std::string& decoder);

void Inflate(benchmark::State& state, const std::string& corpus, const std::string& decoder) {
  // Fetched before InflateOne starts its clock, so generating a corpus is not counted in its
  // speed.
  const Corpus& k = Get(corpus);
  InflateOne(state, k, corpus, decoder);
}

void InflateOne(benchmark::State& state, const Corpus& k, const std::string& corpus, const std::string& decoder) {
  Bytes out(k.Data.size());
  std::size_t total = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The name picks the decoder: "split4" runs RunSplit with the 4 parsed from its sixth
    // character on, and a name that matches nothing goes to libdeflate.
    const std::size_t n = decoder == "kestrane"         ? RunKestrane(k.Stream)
                          : decoder == "zlib"           ? RunZlib(k.Stream)
                          : decoder.rfind("split", 0) == 0 ? RunSplit(k.Stream, static_cast<unsigned>(std::stoul(decoder.substr(5))))
                                                        : RunLibdeflate(k.Stream, out);
    // A wrong size leaves before Speeds is touched, so a failed run cannot enter the tables.
    if (n != k.Data.size()) {
      state.SkipWithError("wrong output size");
      return;
    }
    total += n;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.SetBytesProcessed(static_cast<int64_t>(total));
  // Decoded megabytes of 10^6 bytes per second: ten passes over 72004000 bytes in 2 seconds give
  // 360 MB/s.
  const double mbs = static_cast<double>(total) / 1e6 / seconds;
  state.counters["out_MB/s"] = mbs;
  // How far the stream is compressed, decoded size over stream size. It is not the ratio between
  // decoders that main prints.
  state.counters["ratio"] = static_cast<double>(k.Data.size()) / static_cast<double>(k.Stream.size());
  double& best = Speeds()[corpus][decoder];  // the best of repeated runs: the machine is shared
  if (mbs > best) best = mbs;
}

// All icons one after the other, each stream on its own; MB/s of output and time per stream.
void InflateIcons(benchmark::State& state, const std::string& decoder) {
  const std::vector<Corpus>& icons = GetIcons();
  std::size_t largest = 0, expected = 0, streamBytes = 0;
  for (const Corpus& k : icons) {
    largest = std::max(largest, k.Data.size());
    expected += k.Data.size();
    streamBytes += k.Stream.size();
  }
  // One buffer, as large as the largest icon, serves them all and is allocated outside the timed
  // loop.
  Bytes out(largest);
  std::size_t total = 0, streams = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::size_t produced = 0;
    for (const Corpus& k : icons)
      produced += decoder == "kestrane" ? RunKestrane(k.Stream)
                  : decoder == "zlib"   ? RunZlib(k.Stream)
                                        : RunLibdeflate(k.Stream, out);
    // Compares the total of a whole pass, as the sizes of single icons are not checked here.
    if (produced != expected) {
      state.SkipWithError("wrong output size");
      return;
    }
    total += produced;
    streams += icons.size();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.SetBytesProcessed(static_cast<int64_t>(total));
  const double mbs = static_cast<double>(total) / 1e6 / seconds;
  state.counters["out_MB/s"] = mbs;
  // Shows the set-up cost per stream: 1000 passes over 64 icons in 0.32 seconds come to 5000 ns.
  state.counters["ns/stream"] = seconds * 1e9 / static_cast<double>(streams);
  state.counters["stream_bytes"] = static_cast<double>(streamBytes) / static_cast<double>(icons.size());
  double& best = Speeds()["icons"][decoder];
  if (mbs > best) best = mbs;
}

void Register() {
  for (const char* decoder : {"kestrane", "zlib", "libdeflate"}) {
    char name[64];
    std::snprintf(name, sizeof name, "Inflate/icons/%s", decoder);
    // The lambda runs long after this function has returned, so it owns a copy of the decoder
    // name.
    benchmark::RegisterBenchmark(name, [d = std::string(decoder)](benchmark::State& s) { InflateIcons(s, d); })
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(1.0);
  }
  // Loads the corpus files already at registration, because their names become part of the
  // benchmark names. The generated corpora wait until a benchmark asks for them.
  const auto& files = GetCorpusFiles();
  for (std::size_t i = 0; i < files.size(); ++i)
    for (const char* decoder : {"kestrane", "zlib", "libdeflate"}) {
      const std::string corpus = "file:" + files[i].first;
      benchmark::RegisterBenchmark(("Inflate/" + corpus + "/" + decoder).c_str(),
                                   [i, corpus, d = std::string(decoder)](benchmark::State& s) {
                                     // The index stays right because GetCorpusFiles returns the
                                     // same list for the whole run.
                                     InflateOne(s, GetCorpusFiles()[i].second, corpus, d);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.2);
    }
  for (const char* corpus : {"photographic", "screenshot", "literal-heavy", "text", "incompressible"})
    for (const char* decoder : {"kestrane", "zlib", "libdeflate"})
    {
      char name[64];
      std::snprintf(name, sizeof name, "Inflate/%s/%s", corpus, decoder);
      benchmark::RegisterBenchmark(name,
                                   [c = std::string(corpus), d = std::string(decoder)](benchmark::State& s) { Inflate(s, c, d); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0);
    }
  // The decoding in pieces on 1 to 8 threads, beside the single-core decoders.
  // Incompressible data (stored blocks) shows what data that does not split costs.
  for (const char* corpus : {"photographic", "photo-1m", "photo-200m", "incompressible"})
    for (const char* decoder : {"libdeflate", "kestrane", "split1", "split2", "split4", "split8"}) {
      char name[64];
      std::snprintf(name, sizeof name, "InflateSplit/%s/%s", corpus, decoder);
      // The corpus name is passed on without the InflateSplit prefix. Photographic and
      // incompressible thus share their libdeflate and kestrane entries in Speeds with the Inflate
      // benchmarks, and the faster result stands.
      benchmark::RegisterBenchmark(name,
                                   [c = std::string(corpus), d = std::string(decoder)](benchmark::State& s) { Inflate(s, c, d); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
  // Registration has to come before RunSpecifiedBenchmarks, which runs just what is registered and
  // passes the command line filter.
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nOutput MB/s and ratios of KESTRANE\n");
  std::printf("%-16s %10s %10s %10s %12s %14s\n", "stream", "kestrane", "zlib", "libdeflate", "vs zlib", "vs libdeflate");
  double logSum[2] = {}, files = 0;  // of the corpus files' ratios against zlib and libdeflate
  for (const auto& [corpus, speeds] : Speeds()) {
    // Gives 0 for a decoder that did not run or failed, and the divisions below test for that and
    // print 0.00x.
    auto at = [&](const char* d) {
      auto it = speeds.find(d);
      return it == speeds.end() ? 0.0 : it->second;
    };
    const double k = at("kestrane"), z = at("zlib"), l = at("libdeflate");
    std::printf("%-16s %10.0f %10.0f %10.0f %11.2fx %13.2fx\n", corpus.c_str(), k, z, l, z > 0 ? k / z : 0.0,
                l > 0 ? k / l : 0.0);
    // A file counts towards the mean when all three decoders have a speed, so both means cover the
    // same files.
    if (corpus.rfind("file:", 0) == 0 && k > 0 && z > 0 && l > 0) {
      logSum[0] += std::log(k / z);
      logSum[1] += std::log(k / l);
      ++files;
    }
  }
  // The exponential of the mean logarithm is the geometric mean: ratios of 2 and 0.5 balance to
  // 1.00, where an arithmetic mean would show 1.25.
  if (files > 0)
    std::printf("%-16s %10s %10s %10s %11.2fx %13.2fx\n", "corpus-geomean", "", "", "", std::exp(logSum[0] / files),
                std::exp(logSum[1] / files));
  std::printf("\nINFL_DECODEBUFFER: output MB/s on 1, 2, 4 and 8 threads, and 8 threads against 1 and libdeflate\n");
  std::printf("%-16s %8s %8s %8s %8s %10s %12s\n", "stream", "1", "2", "4", "8", "8 vs 1", "vs libdeflate");
  for (const auto& [corpus, speeds] : Speeds()) {
    auto at = [&](const char* d) {
      auto it = speeds.find(d);
      return it == speeds.end() ? 0.0 : it->second;
    };
    // Leaves out corpora without a result on 8 threads, such as the icons and the corpus files,
    // which have no split benchmarks.
    if (at("split8") == 0) continue;
    std::printf("%-16s %8.0f %8.0f %8.0f %8.0f %9.2fx %11.2fx\n", corpus.c_str(), at("split1"), at("split2"), at("split4"),
                at("split8"), at("split1") > 0 ? at("split8") / at("split1") : 0.0,
                at("libdeflate") > 0 ? at("split8") / at("libdeflate") : 0.0);
  }
  return 0;
}
