/*
 * Scans a regular file in blocks for PNG signatures and walks each candidate from its signature
 * through its chunks, checking CRCs on the way. The scan advances the descriptor's file position
 * with read, while the walk uses pread on the same descriptor, so walking a candidate in the
 * middle of a block doesn't disturb the scan. One walk can feed three things at once: the CRCs, an
 * output file and a memory buffer for the full check. The verdict comes from the walk unless a
 * complete candidate was held whole and checked.
 */
#include "repair/Search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/Chunk.h"
#include "engine/Crc32.h"
#include "repair/CheckFacts.h"
#include "repair/PngLayout.h"

namespace quillet::repair {

namespace {

constexpr std::size_t kBlock = std::size_t{4} << 20;
constexpr std::size_t kPiece = std::size_t{1} << 20;

// Owns one descriptor, so every return from SearchFile closes it. Copying is deleted because two
// owners would close the same number twice. A failed open may be held too: negative values aren't
// closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads at a given position until count bytes are in. A shorter result means end of file or a read
// error, which the caller can't tell apart; Walk treats both as a cut.
std::size_t PreadAll(int fd, uint8_t* out, std::size_t count, int64_t at) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, out + done, count - done, static_cast<off_t>(at + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// write may take only part of the bytes, so the loop goes on from where it stopped.
bool WriteAll(int fd, const uint8_t* data, std::size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string Plural(int64_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// Walks the candidate at `offset` through its chunk headers, reading each chunk's bytes piece by
// piece for its CRC, and copies it to `out` when that is open.
FoundPng Walk(int fd, int64_t fileSize, int64_t offset, int out, std::vector<uint8_t>* keep) {
  FoundPng f;
  f.Offset = offset;
  std::vector<uint8_t> piece(kPiece);
  int64_t pos = offset + 8;
  auto copy = [&](const uint8_t* b, std::size_t n) {
    if (out >= 0) WriteAll(out, b, n);
    if (keep != nullptr) {
      // Once the next bytes would pass the limit, keep is dropped for the rest of the walk. The
      // caller's vector then holds fewer bytes than the candidate's size, which is how SearchFile
      // knows not to check it.
      if (keep->size() + n <= static_cast<std::size_t>(CheckInMemoryLimit)) keep->insert(keep->end(), b, b + n);
      else keep = nullptr, (void)0;
    }
  };
  copy(PngSignature.data(), 8);
  std::string stop;
  while (true) {
    uint8_t header[8];
    const std::size_t got = PreadAll(fd, header, 8, pos);
    if (got < 8) {
      copy(header, got);
      pos += static_cast<int64_t>(got);
      stop = "cut off at byte " + std::to_string(pos);
      break;
    }
    const uint32_t length = BigEndian32(header);
    // The walk stops here without moving pos or copying the header, so neither Size nor the output
    // takes in the bytes that aren't a chunk.
    if (length > MaxChunkLength || !IsChunkType(header + 4)) {
      stop = "no chunk header at byte " + std::to_string(pos);
      break;
    }
    copy(header, 8);
    ++f.Chunks;
    // A PNG chunk's CRC covers the type and the data but not the length field.
    uint32_t reg = CrcUpdate(CrcPreset, header + 4, 4);
    // left counts the data and the four CRC bytes together, so even an empty chunk makes one pass.
    int64_t left = int64_t{length} + 4, at = pos + 8;
    uint8_t tail[4] = {};
    int tailFill = 0;
    bool cut = false;
    while (left > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(kPiece)));
      const std::size_t n = PreadAll(fd, piece.data(), want, at);
      copy(piece.data(), n);
      // The last four bytes are the stored CRC, the rest is data.
      const int64_t dataLeft = left - 4;
      // The stored CRC can straddle two pieces, so dataLeft may be below zero. With 1048574 data
      // bytes, the first piece holds all the data and two CRC bytes; then left is 2, dataLeft is
      // -2, dataHere is clamped to 0 and tail gets its last two bytes.
      const std::size_t dataHere = static_cast<std::size_t>(std::max<int64_t>(0, std::min<int64_t>(dataLeft, static_cast<int64_t>(n))));
      reg = CrcUpdate(reg, piece.data(), dataHere);
      for (std::size_t i = dataHere; i < n; ++i) tail[tailFill++] = piece[i];
      at += static_cast<int64_t>(n);
      left -= static_cast<int64_t>(n);
      if (n < want) {
        cut = true;
        break;
      }
    }
    if (cut) {
      stop = "cut off at byte " + std::to_string(at) + " inside chunk " + std::to_string(f.Chunks);
      pos = at;
      break;
    }
    // A CRC mismatch is only counted. The walk goes on, since the length still leads to the next
    // header.
    if (CrcFinal(reg) != BigEndian32(tail)) ++f.CrcFailures;
    pos = at;
    if (std::memcmp(header + 4, "IEND", 4) == 0) {
      f.Complete = true;
      break;
    }
  }
  (void)fileSize;
  f.Size = pos - offset;
  if (!f.Complete) {
    f.Verdict = stop;
  } else if (f.CrcFailures > 0) {
    f.Verdict = Plural(f.CrcFailures, "CRC failure");
  } else {
    f.Verdict = "ok";
  }
  return f;
}

}  // namespace

// Reports offsets in ascending order, overlapping blocks included, as the vector loop hands its
// position on to the plain loop.
void FindSignatures(const uint8_t* data, std::size_t size, const std::function<void(std::size_t)>& at) {
  if (size < 8) return;
  const std::size_t last = size - 8;  // the last offset a whole signature fits at
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i b0 = _mm_set1_epi8(static_cast<char>(0x89)), b1 = _mm_set1_epi8('P'), b2 = _mm_set1_epi8('N'),
                b3 = _mm_set1_epi8('G');
  // 16 offsets at a time: the first four signature bytes at each, then the whole signature.
  for (; i + 16 + 3 <= size && i + 15 <= last; i += 16) {
    const auto* p = reinterpret_cast<const __m128i*>(data + i);
    __m128i m = _mm_cmpeq_epi8(_mm_loadu_si128(p), b0);
    m = _mm_and_si128(m, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1)), b1));
    m = _mm_and_si128(m, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 2)), b2));
    m = _mm_and_si128(m, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 3)), b3));
    // One bit for each of the 16 offsets. The loop bounds keep both the load at i + 3 and an
    // eight-byte compare at i + 15 inside the data.
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(m));
    while (bits != 0) {
      const std::size_t k = i + static_cast<std::size_t>(__builtin_ctz(bits));
      if (std::memcmp(data + k, PngSignature.data(), 8) == 0) at(k);
      // Clears the lowest set bit, so the next round takes the next higher offset.
      bits &= bits - 1;
    }
  }
#endif
  // Takes the offsets the vector loop left, or all of them without SSE2. memchr looks no further
  // than last, so the compare has eight bytes to read.
  for (; i <= last; ++i) {
    const void* hit = std::memchr(data + i, 0x89, last - i + 1);
    if (hit == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - data);
    if (std::memcmp(data + i, PngSignature.data(), 8) == 0) at(i);
  }
}

SearchResult SearchFile(const std::string& path, const SearchOptions& options,
                        const std::function<void(const FoundPng&)>& found) {
  SearchResult result;
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    result.Ok = false;
    result.Error = std::strerror(errno);
    return result;
  }
  struct stat st {};
  const int64_t fileSize = fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
  if (fileSize < 0) {
    result.Ok = false;
    result.Error = "not a regular file";
    return result;
  }
  posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  // Seven bytes of the block before stay in front of the next, for a signature across the seam.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBlock + 7]);
  std::size_t carry = 0;
  int64_t base = 0;  // file offset of buffer[0]
  std::vector<int64_t> hits;
  while (true) {
    ssize_t n = read(fd.get(), buffer.get() + carry, kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.Ok = false;
      result.Error = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    result.Scanned += n;
    const std::size_t have = carry + static_cast<std::size_t>(n);
    hits.clear();
    FindSignatures(buffer.get(), have, [&](std::size_t k) { hits.push_back(base + static_cast<int64_t>(k)); });
    for (int64_t offset : hits) {
      FoundPng f;
      int out = -1;
      std::string name;
      if (!options.ExtractDir.empty()) {
        char number[32];
        // Zero padding makes the names sort in file order: offset 4096 gives 000000004096.
        std::snprintf(number, sizeof number, "%012lld", static_cast<long long>(offset));
        name = options.ExtractDir + "/" + options.ExtractStem + "-at-" + number + ".png";
        out = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      }
      std::vector<uint8_t> keep;
      f = Walk(fd.get(), fileSize, offset, out, options.FullCheck ? &keep : nullptr);
      if (out >= 0) {
        close(out);
        f.Extracted = name;
      }
      // The size comparison lets only a buffer with the whole candidate through. Otherwise the
      // walk's own verdict stands.
      if (options.FullCheck && f.Complete && f.Size <= CheckInMemoryLimit && static_cast<int64_t>(keep.size()) == f.Size) {
        const CheckFacts facts = CheckBytes(keep.data(), keep.size());
        f.Verdict = facts.Ok() && facts.WarningCount == 0
                        ? "ok"
                        : Plural(facts.ErrorCount, "error") + ", " + Plural(facts.WarningCount, "warning");
      }
      ++result.Found;
      found(f);
    }
    // Seven bytes are one short of a signature, so none is reported twice. If one starts three
    // bytes before the end, it lies at index 4 of the next round, and base has moved by have -
    // carry to match.
    carry = std::min<std::size_t>(7, have);
    std::memmove(buffer.get(), buffer.get() + have - carry, carry);
    base += static_cast<int64_t>(have - carry);
  }
  return result;
}

}  // namespace quillet::repair
