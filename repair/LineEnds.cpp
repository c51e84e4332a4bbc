/*
 * Recognises from a PNG's first bytes which line-end conversion it went through, and rebuilds the
 * original bytes with the chunk CRCs as proof. When every LF seems converted, one pass that drops
 * the CR of each CR LF is tried first and accepted if the whole layout checks. Otherwise
 * ChunkSearch works chunk by chunk: it tries sets of positions to change, and the end of one
 * chunk's single solution is the start of the next. No solution, several, or too many tries end
 * the restoration with the offset where it stopped.
 */
#include "repair/LineEnds.h"

#include <algorithm>
#include <cstring>

#include "engine/Chunk.h"
#include "engine/Crc32.h"
#include "repair/PngLayout.h"

namespace quillet::repair {

namespace {

constexpr uint8_t kCr = 0x0D, kLf = 0x0A;
// The signature 89 P N G 0D 0A 1A 0A as each conversion leaves it: 7 bytes once CR LF became LF, 9
// when only the last LF gained a CR, 10 when both did.
constexpr uint8_t kSigCrLfToLf[] = {0x89, 'P', 'N', 'G', 0x0A, 0x1A, 0x0A};
constexpr uint8_t kSigLoneLf[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0D, 0x0A};
constexpr uint8_t kSigEveryLf[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0D, 0x0A, 0x1A, 0x0D, 0x0A};

// Bytes a header zone may hold choices in, and how many of them are tried each way.
constexpr std::size_t kHeaderZone = 12;
constexpr std::size_t kMaxHeaderChoices = 6;
// A minority choice goes against the mode's default: in insert mode an LF that gets a CR back, in
// delete mode a CR LF that keeps its CR.
constexpr int kMaxMinority = 8;
constexpr uint64_t kMaxTriesPerChunk = 20000;

// Both fields hold positions in the whole converted input, not offsets from the chunk's start.
struct Solution {
  std::size_t End = 0;              // converted bytes consumed
  std::vector<std::size_t> Altered;  // converted positions changed
};

// The input is borrowed and must outlive the search. The budget is a reference, so what one chunk
// spends is gone for the next, and out_ holds only the latest Build.
class ChunkSearch {
 public:
  ChunkSearch(const uint8_t* data, std::size_t size, bool insert, uint64_t& budget)
      : d_(data), n_(size), insert_(insert), budget_(budget) {}

  // Candidates: insert mode, each LF; delete mode, the CR of each CR LF.
  bool Candidate(std::size_t p) const {
    return insert_ ? d_[p] == kLf : (d_[p] == kCr && p + 1 < n_ && d_[p + 1] == kLf);
  }

  // Builds the original bytes from `s` with the changes at `altered` (sorted) until `want`
  // bytes exist or the input ends; returns the converted position reached.
  std::size_t Build(std::size_t s, const std::vector<std::size_t>& altered, std::size_t want) {
    out_.clear();
    std::size_t p = s, a = 0;
    while (out_.size() < want && p < n_) {
      // The subtraction below is unsigned, so altered positions must ascend and not lie before s.
      std::size_t next = a < altered.size() ? altered[a] : n_;
      std::size_t take = std::min(next - p, want - out_.size());
      out_.insert(out_.end(), d_ + p, d_ + p + take);
      p += take;
      if (out_.size() >= want || p >= n_) break;
      // p == next: an altered position
      if (insert_) {
        out_.push_back(kCr);
        if (out_.size() < want) out_.push_back(d_[p]), ++p;
      } else {
        ++p;  // the CR dropped
      }
      ++a;
    }
    return p;
  }

  // A cheap filter before any CRC is computed. The next type normally stands at e + 4, but at e +
  // 3 if its length field lost a CR and at e + 5 if it gained one.
  bool PlausibleEnd(std::size_t e) const {
    if (e == n_) return true;
    for (std::size_t at : {e + 4, e + 3, e + 5})
      if (at + 4 <= n_ && IsChunkType(d_ + at)) return true;
    return false;
  }

  // Every restoration of the chunk at `s` with the fewest minority choices whose CRC passes.
  // False when the search ran out of tries.
  bool Solve(std::size_t s, std::vector<Solution>& found) {
    // Choices in the header can change the length, and with it where the chunk ends, so every
    // subset of them is tried, each with its own end and body candidates.
    std::vector<std::size_t> head;
    for (std::size_t p = s; p < std::min(n_, s + kHeaderZone); ++p)
      if (Candidate(p)) head.push_back(p);
    if (head.size() > kMaxHeaderChoices) return false;
    uint64_t tries = 0;
    for (int level = 0; level <= kMaxMinority; ++level) {
      for (uint32_t mask = 0; mask < (1u << head.size()); ++mask) {
        std::vector<std::size_t> ah;
        int headMinority = 0;
        for (std::size_t i = 0; i < head.size(); ++i) {
          const bool altered = (mask >> i) & 1u;
          if (altered) ah.push_back(head[i]);
          if (altered == insert_) ++headMinority;
        }
        if (headMinority > level) continue;
        const int r = level - headMinority;
        Build(s, ah, 8);
        if (out_.size() < 8 || !IsChunkType(out_.data() + 4)) continue;
        const uint32_t length = BigEndian32(out_.data());
        if (length > MaxChunkLength || length > n_) continue;
        const std::size_t zoneEnd = s + kHeaderZone;
        std::vector<std::size_t> body;
        std::size_t e = 0;
        if (insert_) {
          // Original bytes = converted + changes: E = s + L + 12 - |A|.
          const std::size_t changes = ah.size() + static_cast<std::size_t>(r);
          // Skips an end inside the header zone, and keeps the subtraction below from wrapping.
          // With s = 7, length = 100 and two changes, e is 7 + 112 - 2 = 117.
          if (s + length + 12 < changes + zoneEnd) continue;
          e = s + length + 12 - changes;
          if (e > n_) continue;
          for (std::size_t p = zoneEnd; p < e; ++p)
            if (Candidate(p)) body.push_back(p);
          if (body.size() < static_cast<std::size_t>(r)) continue;
        } else {
          // Original bytes = converted - dropped CRs, the body's all dropped but r of them.
          e = s + length + 12 + ah.size();
          // The end depends on how many CRs are dropped, and that number on the end, so both are
          // recomputed until they agree. With s = 9, length = 100, no header changes and r = 0, e
          // starts at 121; three candidates before it move it to 124, and if no more lie there it
          // stays.
          for (int round = 0; round < 64; ++round) {
            body.clear();
            for (std::size_t p = zoneEnd; p < std::min(e, n_); ++p)
              if (Candidate(p)) body.push_back(p);
            if (body.size() < static_cast<std::size_t>(r)) break;
            const std::size_t next = s + length + 12 + ah.size() + body.size() - static_cast<std::size_t>(r);
            if (next == e) break;
            e = next;
          }
          if (body.size() < static_cast<std::size_t>(r) || e > n_) continue;
        }
        if (!PlausibleEnd(e)) continue;
        // Every way of choosing r minority positions among the body's candidates.
        std::vector<std::size_t> pick(static_cast<std::size_t>(r));
        for (std::size_t i = 0; i < pick.size(); ++i) pick[i] = i;
        while (true) {
          // Tries add up over all levels of this chunk. Running out discards even a solution
          // already found, since a second one could not be ruled out.
          if (++tries > kMaxTriesPerChunk || budget_ < length) return false;
          budget_ -= length;
          std::vector<std::size_t> altered = ah;
          if (insert_) {
            for (std::size_t i : pick) altered.push_back(body[i]);
          } else {
            // Here the picked positions are the ones left alone: with body {40, 55, 90} and pick
            // {1}, delete mode alters 40 and 90, where insert mode alters 55.
            std::size_t k = 0;
            for (std::size_t i = 0; i < body.size(); ++i) {
              if (k < pick.size() && pick[k] == i) {
                ++k;
                continue;
              }
              altered.push_back(body[i]);
            }
          }
          std::sort(altered.begin(), altered.end());
          const std::size_t reached = Build(s, altered, std::size_t{length} + 12);
          if (out_.size() == std::size_t{length} + 12 && reached == e &&
              ChunkCrc(out_.data(), length) == BigEndian32(out_.data() + 8 + length))
            found.push_back({reached, altered});
          // next combination
          std::size_t i = pick.size();
          while (i > 0 && pick[i - 1] == body.size() - pick.size() + (i - 1)) --i;
          // i is one past the rightmost index that can still move up; at 0 all combinations are
          // done, which for r = 0 is after one pass. With four candidates, {0, 3} is followed by
          // {1, 2}.
          if (i == 0) break;
          ++pick[i - 1];
          for (std::size_t j = i; j < pick.size(); ++j) pick[j] = pick[j - 1] + 1;
        }
      }
      // Tested only once a level is complete, so that a second solution with equally few minority
      // choices is seen too.
      if (!found.empty()) return true;
    }
    // An empty list with true means that every level was tried and nothing fits.
    return true;
  }

  const std::vector<uint8_t>& Out() const { return out_; }

 private:
  const uint8_t* d_;
  std::size_t n_;
  bool insert_;
  uint64_t& budget_;
  std::vector<uint8_t> out_;
};

// Every CR LF made LF again; no choice to make.
std::vector<uint8_t> UndoEveryLf(const uint8_t* data, std::size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Only the CR right before the LF goes: 0D 0D 0A becomes 0D 0A.
    if (data[i] == kCr && i + 1 < size && data[i + 1] == kLf) continue;
    out.push_back(data[i]);
  }
  return out;
}

}  // namespace

LineEndChange DetectLineEnds(const uint8_t* data, std::size_t size) {
  auto starts = [&](const uint8_t* sig, std::size_t n) { return size >= n && std::memcmp(data, sig, n) == 0; };
  // None stands for an intact signature as well as for one that matches no known conversion.
  if (starts(PngSignature.data(), 8)) return LineEndChange::None;
  if (starts(kSigEveryLf, sizeof kSigEveryLf)) return LineEndChange::EveryLfToCrLf;
  if (starts(kSigLoneLf, sizeof kSigLoneLf)) return LineEndChange::LoneLfToCrLf;
  if (starts(kSigCrLfToLf, sizeof kSigCrLfToLf)) return LineEndChange::CrLfToLf;
  return LineEndChange::None;
}

std::string LineEndChangeText(LineEndChange change) {
  switch (change) {
    case LineEndChange::CrLfToLf: return "CR LF converted to LF";
    case LineEndChange::LoneLfToCrLf: return "LF converted to CR LF (where no CR stood before it)";
    case LineEndChange::EveryLfToCrLf: return "every LF converted to CR LF";
    case LineEndChange::None: break;
  }
  return "none";
}

std::size_t ConvertedSignatureLength(LineEndChange change) {
  switch (change) {
    case LineEndChange::CrLfToLf: return sizeof kSigCrLfToLf;
    case LineEndChange::LoneLfToCrLf: return sizeof kSigLoneLf;
    case LineEndChange::EveryLfToCrLf: return sizeof kSigEveryLf;
    case LineEndChange::None: break;
  }
  return 8;
}

LineEndRestore RestoreLineEnds(const uint8_t* data, std::size_t size, LineEndChange change, uint64_t budget) {
  LineEndRestore result;
  if (change == LineEndChange::None) return result;
  if (change == LineEndChange::EveryLfToCrLf) {
    std::vector<uint8_t> restored = UndoEveryLf(data, size);
    const Layout layout = WalkLayout(restored.data(), restored.size());
    bool allOk = layout.Signature && layout.EndedAtIend;
    for (const ChunkAt& c : layout.Chunks) allOk = allOk && c.CrcOk();
    if (allOk) {
      result.Result = LineEndRestore::Outcome::Confirmed;
      result.Chunks = static_cast<int32_t>(layout.Chunks.size());
      // Bytes after IEND are not part of the picture; they keep their own conversion.
      restored.resize(static_cast<std::size_t>(layout.End));
      std::size_t convertedEnd = 0, kept = 0;
      for (; convertedEnd < size && kept < restored.size(); ++convertedEnd) {
        if (data[convertedEnd] == kCr && convertedEnd + 1 < size && data[convertedEnd + 1] == kLf) continue;
        ++kept;
      }
      restored.insert(restored.end(), data + convertedEnd, data + size);
      // Each dropped CR puts the converted end one byte further on: an end at 1007 for a layout
      // end of 1000 means 7 line ends, the signature's included.
      result.LineEnds = static_cast<int64_t>(convertedEnd - static_cast<std::size_t>(layout.End));
      result.Bytes = std::move(restored);
      return result;
    }
    // Not every LF was converted after all: try the reading with choices.
    change = LineEndChange::LoneLfToCrLf;
  }
  const bool insert = change == LineEndChange::CrLfToLf;
  std::vector<uint8_t> out(PngSignature.begin(), PngSignature.end());
  std::size_t pos = ConvertedSignatureLength(change);
  result.LineEnds = 1;
  ChunkSearch search(data, size, insert, budget);
  while (true) {
    std::vector<Solution> found;
    if (!search.Solve(pos, found)) {
      result.Result = LineEndRestore::Outcome::TooManyWays;
      result.StopOffset = static_cast<int64_t>(pos);
      return result;
    }
    if (found.empty()) {
      result.Result = LineEndRestore::Outcome::NotConfirmed;
      result.StopOffset = static_cast<int64_t>(pos);
      return result;
    }
    if (found.size() > 1) {
      result.Result = LineEndRestore::Outcome::Ambiguous;
      result.StopOffset = static_cast<int64_t>(pos);
      return result;
    }
    // out_ still holds the last combination tried, not the solution, so the header is rebuilt
    // first to read the length, then the whole chunk.
    search.Build(pos, found[0].Altered, 8);
    const std::size_t length = BigEndian32(search.Out().data()) + std::size_t{12};
    search.Build(pos, found[0].Altered, length);
    out.insert(out.end(), search.Out().begin(), search.Out().end());
    result.LineEnds += static_cast<int64_t>(found[0].Altered.size());
    ++result.Chunks;
    const bool iend = std::memcmp(search.Out().data() + 4, "IEND", 4) == 0;
    pos = found[0].End;
    // The input may also end here without an IEND; the result is then still Confirmed, for the
    // chunks that were there.
    if (iend || pos >= size) break;
  }
  out.insert(out.end(), data + pos, data + size);
  result.Result = LineEndRestore::Outcome::Confirmed;
  result.Bytes = std::move(out);
  return result;
}

}  // namespace quillet::repair
