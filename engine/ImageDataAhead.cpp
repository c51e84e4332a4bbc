#include "engine/ImageDataAhead.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "engine/CheckContext.h"
#include "engine/Crc32.h"
#include "kestrane.h"

namespace quillet {

namespace {

constexpr std::size_t kHuge = std::size_t{2} << 20;
constexpr std::size_t kPiece = kHuge;  // a thread's reads at a time: a huge page
constexpr std::size_t kMostParts = std::size_t{1} << 16;

// Whole huge pages where the system has them: the data is written once, by several threads, and
// small pages cost a fault each to take and time again to give back.
void* AllocateAheadMemory(uint64_t bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max() - kHuge) return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= 2 * kHuge) {
    const std::size_t rounded = static_cast<std::size_t>((bytes + kHuge - 1) / kHuge * kHuge);
    void* p = std::aligned_alloc(kHuge, rounded);
    if (p != nullptr) madvise(p, rounded, MADV_HUGEPAGE);
    return p;
  }
#endif
  return std::malloc(bytes != 0 ? static_cast<std::size_t>(bytes) : 1);
}

}  // namespace

std::size_t ImageDataAhead::IndexOf(int64_t dataPos, int32_t length) const {
  const auto at = std::lower_bound(Parts.begin(), Parts.end(), dataPos,
                                   [](const Part& p, int64_t pos) { return p.DataPos < pos; });
  if (at == Parts.end() || at->DataPos != dataPos || at->Length != length) return Parts.size();
  return static_cast<std::size_t>(at - Parts.begin());
}

const ImageDataAhead::Part* ImageDataAhead::Find(int64_t dataPos, int32_t length) const {
  const std::size_t i = IndexOf(dataPos, length);
  return i < Parts.size() ? &Parts[i] : nullptr;
}

void ReadImageDataAhead(CheckContext& ctx, const tChunk& first) {
  const CheckContext::ImageSplitSettings& settings = ctx.ImageSplit;
  FileReader& file = ctx.CheckedFile;
  ImageDataAhead& ahead = ctx.State.Ahead;
  const bool always = (settings.Flags & INFL_SPLIT_ALWAYS) != 0;
  if (!ahead.Parts.empty() || file.IsStream() || first.Remaining != first.Length) return;
  if (std::memcmp(first.ChunkType.data(), kImageDataType, 4) != 0) return;
  if (!always && (ctx.Threads == nullptr || ctx.Threads->Spare() == 0)) return;
  // Chunks this long and more make the walk's reads worth sharing; a run of short ones is read
  // as the walk meets it (its headers alone would cost a read each here).
  const int64_t threshold = std::max<int64_t>(settings.Threshold, 1);
  const int64_t longPart = std::max<int64_t>(threshold / 32, 4096);
  if (first.Length < longPart) return;

  // The run: IDAT chunks that lie whole in the file, one after the other, up to the first short
  // one (a run's last is often short) or one of another type.
  std::vector<ImageDataAhead::Part> parts;
  uint64_t total = 0;
  const int64_t size = file.Size();
  int64_t dataPos = first.DataPos;
  int32_t length = first.Length;
  for (;;) {
    parts.push_back({dataPos, length, 0, total});
    total += static_cast<uint64_t>(length);
    if (length < longPart || parts.size() >= kMostParts) break;
    const int64_t next = dataPos + int64_t{length} + 4;  // past the CRC
    uint8_t header[8];
    if (file.ReadShared(header, 8, next) != 8 || std::memcmp(header + 4, kImageDataType, 4) != 0) break;
    const auto nextLength = static_cast<int32_t>(BigEndian32(header));
    if (nextLength < 0 || next + 12 + int64_t{nextLength} > size) break;
    dataPos = next + 8;
    length = nextLength;
  }
  if (total < static_cast<uint64_t>(threshold) && !always) return;

  const unsigned most = static_cast<unsigned>(std::min<uint64_t>(std::max(settings.MostThreads, 1u) - 1u, total / kPiece));
  ThreadLease lease(ctx.Threads, most);
  if (lease.Count() == 0 && !always) return;
  ImageDataAhead::Memory data(static_cast<uint8_t*>(AllocateAheadMemory(total)));
  if (!data) return;

  // The reads: the parts cut where a block of kPiece bytes of the memory begins, so that each
  // of its (huge) pages is taken and written by one thread; a task reads the pieces of a block.
  // Each piece's register from 0, joined per part after.
  struct Piece {
    std::size_t Part;
    uint64_t From;  // in the part's data
    std::size_t Length;
    uint32_t Crc;
  };
  std::vector<Piece> pieces;
  std::vector<std::size_t> tasks;  // the first piece of each, and pieces.size() at the end
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto n = static_cast<uint64_t>(parts[i].Length);
    for (uint64_t at = 0; at < n;) {
      const uint64_t to = parts[i].Offset + at;
      const uint64_t end = std::min(n, at + (kPiece - to % kPiece));
      if (tasks.empty() || to % kPiece == 0) tasks.push_back(pieces.size());
      pieces.push_back({i, at, static_cast<std::size_t>(end - at), 0});
      at = end;
    }
  }
  tasks.push_back(pieces.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto reader = [&] {
    for (std::size_t t = next++; t + 1 < tasks.size() && !failed; t = next++) {
      for (std::size_t k = tasks[t]; k < tasks[t + 1]; ++k) {
        Piece& p = pieces[k];
        const ImageDataAhead::Part& part = parts[p.Part];
        uint8_t* to = data.get() + part.Offset + p.From;
        if (file.ReadShared(to, p.Length, part.DataPos + static_cast<int64_t>(p.From)) != p.Length) {
          failed = true;
          return;
        }
        p.Crc = CrcUpdate(0, to, p.Length);
      }
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(lease.Count());  // no allocation to fail once a thread runs
  try {
    for (unsigned t = 0; t < lease.Count() && t + 2 < tasks.size(); ++t) helpers.emplace_back(reader);
  } catch (const std::system_error&) {
    // No thread to be had: the ones started and this one read the rest.
  }
  reader();
  for (std::thread& helper : helpers) helper.join();
  if (failed) return;

  const uint32_t afterType = CrcUpdate(CrcPreset, kImageDataType, 4);
  for (auto& part : parts) part.Crc = afterType;
  for (const Piece& p : pieces) parts[p.Part].Crc = CrcJoin(parts[p.Part].Crc, p.Crc, p.Length);
  ahead.Parts = std::move(parts);
  ahead.Data = std::move(data);
}

}  // namespace quillet
