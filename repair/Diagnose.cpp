/*
 * Works out why a PNG fails its check and turns each cause into a finding with a byte range, a
 * text and, where the bytes bear it out, a proven mark. Diagnose hands the bytes and the check's
 * facts to a Diagnoser, which looks at the signature, walks the chunks and passes that layout from
 * step to step. The steps share the list of findings and the list of damaged ranges, so their
 * order matters: later ones read what earlier ones left. The JSON and text renderings at the end
 * read only the finished findings.
 */
#include "repair/Diagnose.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "engine/Chunk.h"
#include "engine/Crc32.h"
#include "engine/Format.h"
#include "repair/Json.h"
#include "repair/Pixels.h"
#include "repair/PngLayout.h"

namespace quillet::repair {

namespace {

constexpr int64_t kSector = 512;
// Shorter runs of one byte value occur in good data (stored blocks, palettes, text padding).
constexpr int64_t kMinRun = 64;
// How far past a chunk's start the search for a length that lines up goes.
constexpr std::size_t kLengthSearchLimit = std::size_t{64} << 20;

// The end of the file counts as a boundary too, since the last sector may be short: in a file of
// 1300 bytes, offsets 512, 1024 and 1300 are aligned.
bool Aligned(int64_t offset, int64_t size) { return offset % kSector == 0 || offset == size; }

// IEND carries no data, so its length, type and CRC are the same 12 bytes in every PNG and can be
// compared whole.
const uint8_t kIendChunk[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

struct Magic {
  const char* Bytes;
  std::size_t Length;
  const char* Name;
};
// The first match wins. Trailing() tells ZIP from the rest by the first two letters of Name, so
// renaming an entry can change its kind.
const Magic kMagics[] = {
    {"PK\x03\x04", 4, "ZIP archive"},     {"PK\x05\x06", 4, "ZIP archive"}, {"%PDF", 4, "PDF document"},
    {"\xFF\xD8\xFF", 3, "JPEG image"},    {"GIF8", 4, "GIF image"},         {"\x1F\x8B", 2, "gzip data"},
    {"7z\xBC\xAF\x27\x1C", 6, "7-Zip archive"}, {"Rar!", 4, "RAR archive"}, {"RIFF", 4, "RIFF file"},
    {"BM", 2, "BMP image"},
};

// The first offset in [from, to) where a walk of whole chunks with passing CRCs runs to the IEND
// at the very end of the bytes; -1 when none does.
int64_t EarlierVersionStart(const uint8_t* data, std::size_t size, std::size_t from) {
  // Tries every byte as a start, because the leftover usually begins in the middle of an old
  // chunk. The bound keeps 12 bytes readable, the size of a chunk without data.
  for (std::size_t q = from; q + 12 <= size; ++q) {
    if (!IsChunkType(data + q + 4)) continue;
    std::size_t p = q;
    bool ok = true;
    while (ok && p + 12 <= size) {
      const uint32_t length = BigEndian32(data + p);
      // The length is compared with what is left after subtracting, which can't wrap because the
      // loop holds p + 12 <= size.
      if (length > MaxChunkLength || !IsChunkType(data + p + 4) || size - p - 12 < length) {
        ok = false;
        break;
      }
      if (ChunkCrc(data + p, length) != BigEndian32(data + p + 8 + length)) ok = false;
      p += std::size_t{length} + 12;
      if (p == size) break;
    }
    // Both tests are needed: a failed CRC also moves p on, and a walk can stop with fewer than 12
    // bytes left over. That the last chunk is an IEND is tested by the caller, not here.
    if (ok && p == size) return static_cast<int64_t>(q);
  }
  return -1;
}

// One diagnosis of one buffer. It keeps a pointer to the bytes and a reference to the facts, so
// both must outlive it, and Run() moves the findings out, so an object serves for a single run.
class Diagnoser {
 public:
  Diagnoser(const uint8_t* data, std::size_t size, const CheckFacts& facts, uint64_t pictureMemory)
      : d_(data), n_(size), facts_(facts), pictureMemory_(pictureMemory) {}

  Diagnosis Run();

 private:
  void Add(Finding f) { out_.Findings.push_back(std::move(f)); }
  void Signature();
  void Chunks(const Layout& layout);
  void Runs(const Layout& layout);
  void Trailing(const Layout& layout);
  void CutOff(const Layout& layout);
  bool BadHeader(const Layout& layout);

  const uint8_t* d_;
  std::size_t n_;
  const CheckFacts& facts_;
  uint64_t pictureMemory_;
  // Built on first use: a file with no failing CRC never needs its table.
  std::optional<CrcSyndromeSolver> solver_;
  const CrcSyndromeSolver& Solver() {
    if (!solver_) solver_.emplace();
    return *solver_;
  }
  Diagnosis out_;
  // Set by Signature() to make Run() stop there.
  bool lineEndsFound_ = false;
  std::vector<std::pair<int64_t, int64_t>> damaged_;  // byte ranges that failed, for the run scan
};

// Looks for converted line ends first, since such a conversion also damages the signature and
// would otherwise be reported as plain signature damage.
void Diagnoser::Signature() {
  const LineEndChange change = DetectLineEnds(d_, n_);
  if (change != LineEndChange::None) {
    lineEndsFound_ = true;
    const LineEndRestore restore = RestoreLineEnds(d_, n_, change);
    Finding f;
    f.Kind = Cause::LineEnds;
    f.Begin = 0;
    f.End = static_cast<int64_t>(n_);
    f.LineEnd = change;
    f.LineEndOutcome = restore.Result;
    // Detection alone is a suspicion; only a restoration that the CRCs confirm makes it proven.
    f.Proven = restore.Result == LineEndRestore::Outcome::Confirmed;
    std::string how;
    switch (restore.Result) {
      case LineEndRestore::Outcome::Confirmed:
        how = "restoring " + Dec(restore.LineEnds) + " line ends makes every CRC pass (" + Dec(restore.Chunks) +
              " chunks)";
        break;
      case LineEndRestore::Outcome::NotConfirmed:
        how = "not confirmed: no restoration of the chunk at byte " + Dec(restore.StopOffset) + " makes its CRC pass";
        break;
      case LineEndRestore::Outcome::Ambiguous:
        how = "ambiguous: more than one restoration of the chunk at byte " + Dec(restore.StopOffset) +
              " makes its CRC pass";
        break;
      case LineEndRestore::Outcome::TooManyWays:
        how = "not confirmed: the chunk at byte " + Dec(restore.StopOffset) +
              " has too many ways to restore its line ends to try";
        break;
    }
    f.Text = "Line ends converted (" + LineEndChangeText(change) + ", a transfer in text mode): " + how + ".";
    Add(std::move(f));
    return;
  }
  // A file too short for a signature gets no finding here, nor does one whose signature is intact.
  if (n_ < 8 || std::memcmp(d_, PngSignature.data(), 8) == 0) return;
  Finding f;
  f.Kind = Cause::Signature;
  f.Begin = 0;
  f.End = 8;
  int differing = 0;
  // XOR leaves a 1 for each bit that differs, so the sum is the number of flipped bits over all 8
  // bytes.
  for (std::size_t i = 0; i < 8; ++i) differing += std::popcount(static_cast<unsigned>(d_[i] ^ PngSignature[i]));
  if (differing == 1) {
    for (std::size_t i = 0; i < 8; ++i)
      if (d_[i] != PngSignature[i]) {
        f.Kind = Cause::BitFlip;
        f.BitByte = static_cast<int64_t>(i);
        // Bits count from the lowest: a first byte of 0x09 instead of 0x89 differs by 0x80, which
        // is bit 7 of byte 0.
        f.BitInByte = std::countr_zero(static_cast<unsigned>(d_[i] ^ PngSignature[i]));
        f.Begin = f.BitByte;
        f.End = f.BitByte + 1;
      }
    f.Text = "One bit flipped in the signature: bit " + Dec(f.BitInByte) + " of byte " + Dec(f.BitByte) + ".";
  } else {
    f.Text = "The signature is damaged: " + Dec(differing) + " bits differ from the PNG signature.";
  }
  // The signature is a constant: its fix is proven when the chunks after it hold together.
  const Layout after = WalkLayout(d_, n_, 8);
  // The empty test must come before the index. An IHDR with a passing CRC right after the 8 bytes
  // shows that this is a PNG whose signature alone went wrong.
  f.Proven = !after.Chunks.empty() && after.Chunks[0].Is("IHDR") && after.Chunks[0].CrcOk();
  Add(std::move(f));
}

// The chunk must be readable for length + 12 bytes. A flip is accepted only if exactly one
// position explains the CRC difference; on false, fix may hold a rejected candidate and must not
// be used.
bool FindBitFlipImpl(const CrcSyndromeSolver& solver, const uint8_t* chunk, uint32_t length, BitFix& fix) {
  const uint32_t stored = BigEndian32(chunk + 8 + length);
  const uint32_t computed = ChunkCrc(chunk, length);
  const uint32_t syndrome = stored ^ computed;
  if (syndrome == 0) return false;
  int fits = 0;
  // A difference of a single bit may be a flip in the stored CRC itself, with type and data
  // intact.
  if (std::popcount(syndrome) == 1) {
    const int k = std::countr_zero(syndrome);
    // The CRC is stored high byte first, so low bits sit in its last byte. With length 13 the
    // field covers bytes 21 to 24, and a difference of 0x100 gives k = 8, thus byte 8 + 13 + 3 - 1
    // = 23, bit 0.
    fix.Byte = 8 + int64_t{length} + 3 - k / 8;
    fix.Bit = k % 8;
    ++fits;
  }
  // The CRC covers the 4 type bytes and the data but not the length field, so a flip in the length
  // can't be found this way.
  const uint64_t bits = (uint64_t{length} + 4) * 8;
  if (auto bit = solver.MessageBit(syndrome, bits)) {
    // The solver counts from the first type byte, hence the 4: message bit 70 is byte 4 + 8 = 12
    // of the chunk, bit 6.
    fix.Byte = 4 + static_cast<int64_t>(*bit / 8);
    fix.Bit = static_cast<int>(*bit % 8);
    ++fits;
  }
  return fits == 1;
}

// Gives each whole chunk with a failing CRC one finding, trying the most exact explanation first:
// a flipped bit, then a wrong length, then a bare mismatch.
void Diagnoser::Chunks(const Layout& layout) {
  int32_t number = 0;
  for (const ChunkAt& c : layout.Chunks) {
    // Counts passing chunks as well, so the number is the chunk's place in the file, from 1.
    ++number;
    // A chunk that runs past the end has no complete CRC to test and is left to CutOff().
    if (!c.Whole || c.CrcOk()) continue;
    // Noted before any explanation is tried, so Runs() also looks around chunks whose damage is
    // explained here.
    damaged_.emplace_back(c.Offset, c.End());
    const uint8_t* p = d_ + c.Offset;
    BitFix fix;
    Finding f;
    f.Chunk = number;
    f.ChunkType = c.TypeName();
    if (FindBitFlipImpl(Solver(), p, c.Length, fix)) {
      f.Kind = Cause::BitFlip;
      f.BitByte = c.Offset + fix.Byte;
      f.BitInByte = fix.Bit;
      f.Begin = f.BitByte;
      f.End = f.BitByte + 1;
      f.Proven = true;
      // Offsets 4 to 7 are the type, the next Length bytes the data, and what follows is the CRC.
      const char* where = fix.Byte < 8 ? "type" : fix.Byte < 8 + int64_t{c.Length} ? "data" : "CRC";
      f.Text = "One bit flipped in the " + std::string(where) + " of chunk " + Dec(number) + " (" + f.ChunkType +
               "): bit " + Dec(fix.Bit) + " of byte " + Dec(f.BitByte) + "; with it flipped back the CRC passes.";
      Add(std::move(f));
      continue;
    }
    // A wrong length leaves the walk at bytes that are no header, so only the chunk before such
    // bytes is searched for a length that lines up.
    const bool lastBeforeBadHeader = layout.BadHeaderAtEnd && number == static_cast<int32_t>(layout.Chunks.size());
    const int64_t good = lastBeforeBadHeader ? FindGoodLength(d_, n_, static_cast<std::size_t>(c.Offset)) : -1;
    if (good >= 0 && good != c.Length) {
      f.Kind = Cause::WrongLength;
      f.Begin = c.Offset;
      f.End = c.Offset + 4;
      f.GoodLength = good;
      f.Proven = true;
      f.Text = "The length of chunk " + Dec(number) + " (" + f.ChunkType + ") is wrong: " + Dec(c.Length) +
               " is stored, " + Dec(good) + " lines its CRC and the next chunk up.";
      Add(std::move(f));
      continue;
    }
    f.Kind = Cause::CrcMismatch;
    f.Begin = c.Offset;
    f.End = c.End();
    f.Text = "The CRC of chunk " + Dec(number) + " (" + f.ChunkType + ") fails (computed " + Hex(c.ComputedCrc, 8) +
             ", stored " + Hex(c.StoredCrc, 8) + ") and no single flipped bit explains it.";
    Add(std::move(f));
  }
}

// The walk met bytes that are no chunk header. The chunk before may have a wrong length; the
// bytes may be zeroed; or the header's type has a flipped bit.
bool Diagnoser::BadHeader(const Layout& layout) {
  const auto at = static_cast<std::size_t>(layout.End);
  // Covers the 12 bytes of a smallest chunk, cut at the end of the file, so that Runs() searches
  // here too.
  damaged_.emplace_back(layout.End, std::min<int64_t>(layout.End + 12, static_cast<int64_t>(n_)));
  if (!layout.Chunks.empty()) {
    const ChunkAt& prev = layout.Chunks.back();
    if (!prev.CrcOk()) {
      // With the length before it wrong, the walk merely landed in the wrong place, and a second
      // finding would report the same damage twice.
      for (const Finding& f : out_.Findings)
        if (f.Kind == Cause::WrongLength && f.Begin == prev.Offset) return true;
    }
  }
  // A type with one flipped bit: the header's own CRC tells.
  if (n_ - at >= 12) {
    const uint32_t length = BigEndian32(d_ + at);
    if (length <= MaxChunkLength && n_ - at - 12 >= length) {
      BitFix fix;
      // Only a flip in bytes 4 to 7 can explain a type that isn't valid; one located in the data
      // or CRC is turned down.
      if (FindBitFlipImpl(Solver(), d_ + at, length, fix) && fix.Byte >= 4 && fix.Byte < 8) {
        uint8_t type[4];
        std::memcpy(type, d_ + at + 4, 4);
        // The bit is flipped back in a copy, as the input is const, and the result must pass as a
        // chunk type before it is reported.
        type[fix.Byte - 4] = static_cast<uint8_t>(type[fix.Byte - 4] ^ (1u << fix.Bit));
        if (IsChunkType(type)) {
          Finding f;
          f.Kind = Cause::BitFlip;
          f.Chunk = static_cast<int32_t>(layout.Chunks.size()) + 1;
          f.ChunkType = std::string(type, type + 4);
          f.BitByte = static_cast<int64_t>(at) + fix.Byte;
          f.BitInByte = fix.Bit;
          f.Begin = f.BitByte;
          f.End = f.BitByte + 1;
          f.Proven = true;
          f.Text = "One bit flipped in the type of chunk " + Dec(f.Chunk) + " (" + f.ChunkType + "): bit " +
                   Dec(fix.Bit) + " of byte " + Dec(f.BitByte) + "; with it flipped back the CRC passes.";
          Add(std::move(f));
          return true;
        }
      }
    }
  }
  return false;
}

void Diagnoser::Runs(const Layout& layout) {
  (void)layout;
  // Without damage a long run is ordinary picture data, so nothing is searched.
  if (damaged_.empty()) return;
  // Ranges match when they overlap or lie less than 64 bytes apart. For damage at 1000 to 1100, a
  // run from 1120 counts and one from 1164 doesn't.
  auto touchesDamage = [&](int64_t b, int64_t e) {
    for (auto [db, de] : damaged_)
      if (b < de + kMinRun && db < e + kMinRun) return true;
    return false;
  };
  const auto n = static_cast<int64_t>(n_);
  // Starts behind the signature.
  int64_t i = 8;
  while (i < n) {
    int64_t j = i + 1;
    while (j < n && d_[j] == d_[i]) ++j;
    if (j - i >= kMinRun && touchesDamage(i, j)) {
      Finding f;
      f.Kind = d_[i] == 0 ? Cause::ZeroedBlock : Cause::RepeatedBlock;
      f.Begin = i;
      f.End = j;
      const std::string what = d_[i] == 0 ? "zero bytes" : "bytes of the value " + Dec(d_[i]);
      f.Text = "A run of " + Dec(j - i) + " " + what + " from byte " + Dec(i) + " to " + Dec(j) +
               (Aligned(i, n) && Aligned(j, n) ? ", on 512-byte sector boundaries" : "") + ".";
      Add(std::move(f));
    }
    // Jumps to the end of the run, so the scan passes over the file once however long the runs
    // are.
    i = j;
  }
  // A sector that repeats the sector before it.
  for (int64_t s = kSector; s + kSector <= n; s += kSector) {
    if (std::memcmp(d_ + s, d_ + s - kSector, kSector) != 0) continue;
    // A sector of one value is part of a run the first loop has already reported when it lies near
    // damage.
    bool oneValue = std::all_of(d_ + s, d_ + s + kSector, [&](uint8_t b) { return b == d_[s]; });
    if (oneValue || !touchesDamage(s, s + kSector)) continue;
    int64_t e = s + kSector;
    while (e + kSector <= n && std::memcmp(d_ + e, d_ + e - kSector, kSector) == 0) e += kSector;
    Finding f;
    f.Kind = Cause::RepeatedBlock;
    f.Begin = s;
    f.End = e;
    f.Text = "Bytes " + Dec(s) + " to " + Dec(e) + " repeat the 512-byte sector before them.";
    Add(std::move(f));
    // The loop adds one sector, so the scan goes on at e: with e = 2048, s becomes 1536 and then
    // 2048.
    s = e - kSector;
  }
}

// Names what follows the IEND. The order of tests counts: a whole PNG also ends with an IEND, so
// it must be recognised before the test for an earlier version.
void Diagnoser::Trailing(const Layout& layout) {
  if (!layout.EndedAtIend || layout.End >= static_cast<int64_t>(n_)) return;
  const auto from = static_cast<std::size_t>(layout.End);
  const std::size_t count = n_ - from;
  const uint8_t* t = d_ + from;
  Finding f;
  f.Kind = Cause::TrailingData;
  f.Chunk = static_cast<int32_t>(layout.Chunks.size());
  f.ChunkType = "IEND";
  f.Begin = layout.End;
  f.End = static_cast<int64_t>(n_);
  // Extra bytes are a fact whatever they turn out to be, so the finding is proven even when their
  // kind is unknown.
  f.Proven = true;
  std::string what;
  if (count >= 8 && std::memcmp(t, PngSignature.data(), 8) == 0) {
    // Inside this method of the same name, Trailing:: still means the type, because lookup before
    // :: skips functions.
    f.TrailingKind = Trailing::Png;
    const Layout inner = WalkLayout(t, count);
    what = "another PNG file" + std::string(inner.EndedAtIend ? " of " + Dec(inner.End) + " bytes" : ", cut off");
  } else if (std::all_of(t, t + count, [](uint8_t b) { return b == 0; })) {
    f.TrailingKind = Trailing::Zeros;
    what = "zero bytes";
  } else {
    for (const Magic& m : kMagics)
      if (count >= m.Length && std::memcmp(t, m.Bytes, m.Length) == 0) {
        f.TrailingKind = m.Name[1] == 'I' && m.Name[0] == 'Z' ? Trailing::Zip : Trailing::Other;
        f.TrailingName = m.Name;
        break;
      }
    // Reached only if no magic matched. Ending in the 12 IEND bytes is what marks the remains of
    // an older file.
    if (f.TrailingKind == Trailing::None && count >= 12 && std::memcmp(t + count - 12, kIendChunk, 12) == 0) {
      f.TrailingKind = Trailing::EarlierVersion;
      // Stays -1 if no unbroken walk of chunks reaches the end; the text then leaves out the
      // start, and the JSON its key.
      f.EarlierChunkAt = EarlierVersionStart(d_, n_, from);
      what = "the rest of an earlier, longer version of the file (it ends with its own IEND" +
             (f.EarlierChunkAt >= 0 ? "; its whole chunks start at byte " + Dec(f.EarlierChunkAt) : std::string()) +
             "), as a shorter file saved over a longer one leaves";
    } else if (f.TrailingKind == Trailing::Zip) {
      what = "a ZIP archive";
    } else if (f.TrailingKind == Trailing::Other) {
      what = "another file appended (" + f.TrailingName + ")";
    } else {
      f.TrailingKind = Trailing::Other;
      what = "data of no known kind";
    }
  }
  f.Text = Dec(static_cast<int64_t>(count)) + " bytes after IEND, from byte " + Dec(layout.End) + ": " + what + ".";
  Add(std::move(f));
}

// Handles a walk that ran out of bytes: inside a chunk, or after a whole chunk with no IEND. A
// walk stopped by a bad header is explained elsewhere.
void Diagnoser::CutOff(const Layout& layout) {
  if (layout.EndedAtIend || layout.BadHeaderAtEnd) return;
  const auto n = static_cast<int64_t>(n_);
  Finding f;
  if (layout.CutOff) {
    const ChunkAt& last = layout.Chunks.back();
    // A stored length that is too large looks just like a truncated file, so a length that fits is
    // searched for before the file is called cut off.
    const int64_t good = n - last.Offset >= 12 ? FindGoodLength(d_, n_, static_cast<std::size_t>(last.Offset)) : -1;
    if (good >= 0) {
      f.Kind = Cause::WrongLength;
      f.Chunk = static_cast<int32_t>(layout.Chunks.size());
      f.ChunkType = last.TypeName();
      f.Begin = last.Offset;
      f.End = last.Offset + 4;
      f.GoodLength = good;
      f.Proven = true;
      f.Text = "The length of chunk " + Dec(f.Chunk) + " (" + f.ChunkType + ") is wrong: " + Dec(last.Length) +
               " is stored, which runs past the end of the file; " + Dec(good) +
               " lines its CRC and the next chunk up.";
      Add(std::move(f));
      return;
    }
    f.Kind = Cause::CutOff;
    f.Chunk = static_cast<int32_t>(layout.Chunks.size());
    // The type can be read only if all 8 header bytes are there; otherwise it stays empty and the
    // text says the file ends inside the header.
    f.ChunkType = last.Offset + 8 <= n ? last.TypeName() : std::string();
    f.Begin = last.Offset;
    f.End = n;
    f.Text = "The file is cut off: it ends inside chunk " + Dec(f.Chunk) +
             (f.ChunkType.empty() ? std::string() : " (" + f.ChunkType + ")") + " at byte " + Dec(n) + ", " +
             (last.Offset + 8 <= n ? Dec(last.End() - n) + " bytes short of its end" : "inside its header");
  } else {
    f.Kind = Cause::MissingIend;
    f.Chunk = static_cast<int32_t>(layout.Chunks.size());
    f.ChunkType = layout.Chunks.empty() ? std::string() : layout.Chunks.back().TypeName();
    // An empty range at the end of the file marks the place where the IEND is missing.
    f.Begin = n;
    f.End = n;
    f.Text = "The file ends after chunk " + Dec(f.Chunk) + " without IEND (it may be cut off at a chunk boundary)";
  }
  const picture::Picture pic = DecodeBytes(d_, n_, pictureMemory_);
  if (pic.HasPixels()) {
    f.RowsTotal = pic.TotalRows;
    // With 100 rows in all and 30 damaged, 70 can be decoded. If the decoder gives no pixels, no
    // row counts are set or printed.
    f.RowsDecodable = pic.TotalRows - pic.DamagedRows;
    f.Text += "; " + Dec(f.RowsDecodable) + " of " + Dec(f.RowsTotal) + " image rows" +
              (pic.Interlaced ? " (of all 7 passes)" : "") + " can still be decoded";
  }
  // Both texts above are left without a full stop so that the row count can be joined on.
  f.Text += ".";
  Add(std::move(f));
}

// A file that passes and ends exactly with its IEND returns at once, without a scan of its bytes.
// Otherwise the steps run in a fixed order, as BadHeader() and Runs() depend on what Chunks()
// recorded.
Diagnosis Diagnoser::Run() {
  // Nothing wrong and nothing after IEND: the check's facts say all there is.
  if (facts_.Ok() && !facts_.Chunks.empty() && facts_.Chunks.back().Type == "IEND" &&
      facts_.Chunks.back().Offset + 12 == static_cast<int64_t>(n_))
    return {};
  Signature();
  // Converted line ends add or remove bytes throughout, so chunk offsets no longer hold and a walk
  // would report false damage.
  if (lineEndsFound_) return std::move(out_);
  if (n_ < 8) return std::move(out_);
  const Layout layout = WalkLayout(d_, n_, 8);
  Chunks(layout);
  // BadHeader() is called only if the walk met a bad header. Runs() is called once on either path,
  // here early because its findings may be the explanation.
  if (layout.BadHeaderAtEnd && !BadHeader(layout)) {
    bool explained = false;
    Runs(layout);
    for (const Finding& f : out_.Findings)
      explained = explained || ((f.Kind == Cause::ZeroedBlock || f.Kind == Cause::RepeatedBlock) &&
                                f.Begin <= layout.End + 12 && f.End >= layout.End);
    // The general finding is the last resort, added only when no run or repeated sector touches
    // the place of the header.
    if (!explained) {
      Finding f;
      f.Kind = Cause::BrokenHeader;
      f.Chunk = static_cast<int32_t>(layout.Chunks.size()) + 1;
      f.Begin = layout.End;
      // Eight bytes of header, or fewer at the end of the file: a header due at 5000 in a file of
      // 5003 bytes ends the range at 5003.
      f.End = std::min<int64_t>(layout.End + 8, static_cast<int64_t>(n_));
      f.Text = "No chunk header at byte " + Dec(layout.End) + " where chunk " + Dec(f.Chunk) + " should begin.";
      Add(std::move(f));
    }
  } else {
    Runs(layout);
  }
  CutOff(layout);
  Trailing(layout);
  // out_ is a member, not a local, so without the move it would be copied.
  return std::move(out_);
}

}  // namespace

bool FindBitFlip(const CrcSyndromeSolver& solver, const uint8_t* chunk, uint32_t length, BitFix& fix) {
  return FindBitFlipImpl(solver, chunk, length, fix);
}

// Tries each length from 0 up and wants both a passing CRC and something sensible after it.
// Returns -1 if none or more than one fits. The offset must not lie past size, or the unsigned
// subtraction wraps.
int64_t FindGoodLength(const uint8_t* data, std::size_t size, std::size_t offset) {
  if (size - offset < 12) return -1;
  const uint8_t* p = data + offset;
  // Keeps the CRC field of the longest candidate inside the buffer.
  const std::size_t room = std::min(size - offset - 12, kLengthSearchLimit);
  uint32_t reg = CrcUpdate(CrcPreset, p + 4, 4);
  int64_t found = -1;
  int fits = 0;
  for (std::size_t length = 0; length <= room; ++length) {
    // One more data byte goes into the running CRC at each step, so the search takes one pass
    // instead of a fresh CRC for each length.
    if (length > 0) reg = CrcUpdateBytewise(reg, p + 8 + length - 1, 1);
    if (CrcFinal(reg) != BigEndian32(p + 8 + length)) continue;
    const std::size_t next = offset + 12 + length;
    // A match must end the file or be followed by a header. From offset 33, length 100 puts the
    // next chunk at 145, so a chunk type is expected at 149.
    if (next != size && !(size - next >= 8 && IsChunkType(data + next + 4))) continue;
    found = static_cast<int64_t>(length);
    // Two lengths that fit leave no way to choose, so neither is reported.
    if (++fits > 1) return -1;
  }
  return fits == 1 ? found : -1;
}

// These names go into the JSON as "kind", so changing one changes the output for its readers.
std::string CauseName(Cause cause) {
  switch (cause) {
    case Cause::CutOff: return "cut-off";
    case Cause::MissingIend: return "missing-iend";
    case Cause::LineEnds: return "line-ends";
    case Cause::BitFlip: return "bit-flip";
    case Cause::CrcMismatch: return "crc-mismatch";
    case Cause::ZeroedBlock: return "zeroed-block";
    case Cause::RepeatedBlock: return "repeated-block";
    case Cause::TrailingData: return "data-after-iend";
    case Cause::WrongLength: return "wrong-length";
    case Cause::BrokenHeader: return "broken-header";
    case Cause::Signature: return "signature";
  }
  return "unknown";
}

std::string TrailingName(Trailing kind) {
  switch (kind) {
    case Trailing::EarlierVersion: return "earlier-version";
    case Trailing::Png: return "png";
    case Trailing::Zip: return "zip";
    case Trailing::Zeros: return "zeros";
    case Trailing::Other: return "other";
    // Leaves the switch for the shared return of "none", which also serves values outside the
    // list.
    case Trailing::None: break;
  }
  return "none";
}

// The Diagnoser is a temporary that lives until Run() has returned, and its findings are moved
// out, so the result doesn't depend on it.
Diagnosis Diagnose(const uint8_t* data, std::size_t size, const CheckFacts& facts, uint64_t pictureMemory) {
  return Diagnoser(data, size, facts, pictureMemory).Run();
}

// An array with one object per finding, empty if there are none. Chunk, type, range, proven mark
// and text are written for each finding; the other keys appear only where they apply.
std::string DiagnosisJson(const Diagnosis& diagnosis) {
  JsonWriter w;
  w.BeginArray();
  for (const Finding& f : diagnosis.Findings) {
    w.BeginObject();
    w.Key("kind").Latin1(CauseName(f.Kind));
    w.Key("chunk");
    // Chunk numbers start at 1, so 0 means the finding belongs to no chunk, as with the signature,
    // and is written as null.
    if (f.Chunk > 0) w.Number(f.Chunk); else w.Null();
    w.Key("type");
    if (f.ChunkType.empty()) w.Null(); else w.Latin1(f.ChunkType);
    w.Key("begin").Number(f.Begin).Key("end").Number(f.End).Key("proven").Bool(f.Proven);
    // Byte 0 is a real position, so the test is for a negative value, which stands for no bit
    // found.
    if (f.BitByte >= 0) w.Key("bit_byte").Number(f.BitByte).Key("bit").Number(f.BitInByte);
    if (f.GoodLength >= 0) w.Key("good_length").Number(f.GoodLength);
    if (f.RowsTotal >= 0) w.Key("rows_decodable").Number(f.RowsDecodable).Key("rows_total").Number(f.RowsTotal);
    if (f.Kind == Cause::TrailingData) {
      w.Key("trailing").Latin1(TrailingName(f.TrailingKind));
      if (f.EarlierChunkAt >= 0) w.Key("earlier_chunks_at").Number(f.EarlierChunkAt);
    }
    if (f.Kind == Cause::LineEnds) {
      // The last name is the fallback for any value other than the two tested.
      const char* change = f.LineEnd == LineEndChange::CrLfToLf ? "crlf-to-lf"
                           : f.LineEnd == LineEndChange::LoneLfToCrLf ? "lf-to-crlf"
                                                                       : "every-lf-to-crlf";
      w.Key("change").Latin1(change);
    }
    w.Key("text").Latin1(f.Text);
    w.EndObject();
  }
  w.EndArray();
  return w.Text();
}

std::string DiagnosisText(const Diagnosis& diagnosis) {
  std::string out;
  // One line for each finding in the order found, and an empty string when there is none.
  for (const Finding& f : diagnosis.Findings) out += "Diagnosis: " + f.Text + "\n";
  return out;
}

}  // namespace quillet::repair
