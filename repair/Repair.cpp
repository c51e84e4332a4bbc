/*
 * Repairs a damaged PNG held in memory in stages and describes the outcome as a JSON receipt.
 * Early stages edit a working copy of the bytes; the chunk walk is then turned into a list of
 * pieces, which later stages drop, move or append to. The output is put together from that list,
 * then decoded and checked again. Changes are recorded as actions with a byte range and a proof,
 * and faults left alone are listed as unresolved. The stages share one object and depend on the
 * order in which Run calls them.
 */
#include "repair/Repair.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string_view>

#include "engine/Chunk.h"
#include "engine/Crc32.h"
#include "engine/Format.h"
#include "engine/Sha256.h"
#include "kestrane.h"
#include "repair/CrcSyndrome.h"
#include "repair/Diagnose.h"
#include "repair/Json.h"
#include "repair/LineEnds.h"
#include "repair/Pixels.h"
#include "repair/PngLayout.h"
#include "repair/StoredDeflate.h"
#include "validators/KnownChunks.h"

namespace quillet::repair {

namespace {

void PutBig32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

std::string ShaHex(const std::vector<uint8_t>& bytes) { return Sha256Hex(Sha256Of(bytes.data(), bytes.size())); }

// One chunk of the output: its bytes in the working copy, or bytes of its own.
struct Piece {
  int32_t Number = 0;  // in the input's walk; 0 for a chunk the repair made
  int64_t Offset = 0;
  // As the walk read it; stays 0 for a made chunk, whose size is that of Own.
  uint32_t Length = 0;
  std::array<uint8_t, 4> Type{};
  bool Whole = true;
  std::vector<uint8_t> Own;  // when not empty: the chunk's bytes
  bool Is(const char* t) const { return std::memcmp(Type.data(), t, 4) == 0; }
  std::string TypeName() const { return std::string(Type.begin(), Type.end()); }
};

// The inflated size of a zlib stream, up to `cap` bytes; -1 when it is not a whole valid stream.
class Inflater {
 public:
  static int64_t InflatedSize(const uint8_t* zlib, std::size_t size, uint64_t cap) {
    // Two header bytes and a four-byte Adler-32 are the least a zlib stream has. This also turns
    // away an empty vector, whose data pointer may be null.
    if (size < 6) return -1;
    // The callbacks receive nothing but the record, so a pointer to self is kept right behind it.
    // It goes in and out by memcpy because that spot need not be aligned for a pointer.
    std::vector<uint8_t> storage(INFL_GETRECORDSIZE() + sizeof(Inflater*), 0);
    auto* record = reinterpret_cast<INFL_RECORD*>(storage.data());
    Inflater self;
    self.in_ = zlib + 2;  // past the zlib header
    self.size_ = size - 2;
    self.cap_ = cap;
    Inflater* me = &self;
    std::memcpy(storage.data() + INFL_GETRECORDSIZE(), &me, sizeof me);
    record->ReadProc = &Inflater::Read;
    record->WriteProc = &Inflater::Write;
    record->InBufSize = 16384;
    record->WindowSize = 32768;
    const uint16_t result = INFL_READDATA(record);
    if (result != INFL_OK) return -1;
    return static_cast<int64_t>(self.out_);
  }

 private:
  static Inflater& Of(INFL_RECORD* record) {
    Inflater* me = nullptr;
    std::memcpy(&me, reinterpret_cast<uint8_t*>(record) + INFL_GETRECORDSIZE(), sizeof me);
    return *me;
  }
  static uint16_t Read(INFL_RECORD* record) {
    Inflater& self = Of(record);
    const std::size_t n = std::min<std::size_t>(record->InCount, self.size_ - self.pos_);
    std::memcpy(record->InData, self.in_ + self.pos_, n);
    self.pos_ += n;
    return static_cast<uint16_t>(n);
  }
  // The output is counted and not stored, so a large image costs no memory here. Past cap_ the
  // return value turns nonzero.
  static uint16_t Write(INFL_RECORD* record) {
    Inflater& self = Of(record);
    self.out_ += record->OutCount;
    return self.out_ > self.cap_ ? uint16_t{100} : uint16_t{0};
  }
  const uint8_t* in_ = nullptr;
  std::size_t size_ = 0, pos_ = 0;
  uint64_t out_ = 0, cap_ = 0;
};

// Samples per pixel for a PNG colour type. Type 3 has one, the palette index; 0 marks an undefined
// type, on which IhdrSize gives up.
int Channels(int colorType) {
  switch (colorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

// Null means that the type is not in the table, or is a PNG 3 type while png3 is off; Duplicates
// and Order then leave the chunk alone.
const KnownChunk* Entry(const std::array<uint8_t, 4>& type, bool png3) {
  const std::string_view name(reinterpret_cast<const char*>(type.data()), 4);
  for (const KnownChunk& k : KnownChunkTable)
    if (k.Name == name && (png3 || !k.Png3Only)) return &k;
  return nullptr;
}

// Holds one repair from start to end. Only Signature may change the size of bytes_; later edits
// are made in place, so the offsets in layout_ and pieces_ stay valid. Run moves result_ out, so
// an object serves for one run.
class Repairer {
 public:
  Repairer(const uint8_t* data, std::size_t size, const RepairOptions& options)
      : input_(data), inputSize_(size), options_(options), bytes_(data, data + size) {}

  RepairResult Run();

 private:
  void Act(RepairAction a) { result_.Actions.push_back(std::move(a)); }
  bool Signature();
  void Structure();
  void BitFlips();
  bool IhdrSize(const ChunkAt& ihdr, int32_t number);
  void BuildPieces();
  void Trailing();
  void Ending();
  // Appends a chunk the repair writes itself.
  void AddMadeChunk(const char* type, const uint8_t* data, std::size_t length);
  void Duplicates();
  void Order();
  void Unproven();
  void Salvage();
  std::vector<uint8_t> Assemble() const;
  const uint8_t* PieceBytes(const Piece& p) const { return p.Own.empty() ? bytes_.data() + p.Offset : p.Own.data(); }

  const uint8_t* input_;
  std::size_t inputSize_;
  RepairOptions options_;
  std::vector<uint8_t> bytes_;  // the working copy
  Layout layout_;
  // In output order; a piece keeps its Number when others are dropped or it is moved.
  std::vector<Piece> pieces_;
  bool cutInside_ = false;   // the last chunk of the walk is not whole
  bool brokenAfter_ = false;  // the walk ended at bytes that are no chunk
  int64_t brokenAt_ = -1;
  // The bytes from here on, which are no chunks, go to the output as they are unless a fix
  // dropped or replaced them; -1 for none.
  int64_t keepRestFrom_ = -1;
  // Built on first use: a file with no failing CRC never needs its table.
  std::optional<CrcSyndromeSolver> solver_;
  const CrcSyndromeSolver& Solver() {
    if (!solver_) solver_.emplace();
    return *solver_;
  }
  RepairResult result_;
};

// Returns false with Refusal set when no starting point can be proven. It has to run first,
// because the later walks start at byte 8 and count on a signature of exactly eight bytes.
bool Repairer::Signature() {
  const LineEndChange change = DetectLineEnds(bytes_.data(), bytes_.size());
  if (change != LineEndChange::None) {
    const LineEndRestore restore = RestoreLineEnds(bytes_.data(), bytes_.size(), change);
    if (restore.Result != LineEndRestore::Outcome::Confirmed) {
      result_.Refusal = "The line ends were converted (" + LineEndChangeText(change) + "), but " +
                        (restore.Result == LineEndRestore::Outcome::Ambiguous
                             ? "more than one restoration makes the CRCs pass"
                         : restore.Result == LineEndRestore::Outcome::TooManyWays
                             ? "a chunk has too many ways to restore them to try"
                             : "no restoration makes every CRC pass") +
                        " (the chunk at byte " + Dec(restore.StopOffset) + ").";
      return false;
    }
    RepairAction a;
    a.Kind = "line-ends-restored";
    a.Begin = 0;
    // Taken before bytes_ is replaced, so this range lies in the input's own bytes; the offsets of
    // later actions count in the restored bytes.
    a.End = static_cast<int64_t>(bytes_.size());
    a.Proof = "The signature shows " + LineEndChangeText(change) + "; restoring " + Dec(restore.LineEnds) +
              " line ends makes the CRCs of all " + Dec(restore.Chunks) + " chunks pass, and no other restoration " +
              "with as few changes does.";
    bytes_ = restore.Bytes;
    Act(std::move(a));
    return true;
  }
  if (bytes_.size() >= 8 && std::memcmp(bytes_.data(), PngSignature.data(), 8) == 0) return true;
  // Fewer than 8 bytes give an empty layout and so the refusal below. Otherwise a damaged
  // signature is replaced only if an IHDR with a passing CRC begins at byte 8, which shows that
  // the damage did not shift what follows.
  const Layout after = bytes_.size() >= 8 ? WalkLayout(bytes_.data(), bytes_.size(), 8) : Layout{};
  if (after.Chunks.empty() || !after.Chunks[0].Is("IHDR") || !after.Chunks[0].CrcOk()) {
    result_.Refusal = "Not a PNG file: no signature, and no IHDR chunk with a passing CRC where it should follow.";
    return false;
  }
  int bits = 0;
  // Example: a first byte of 0x09 in place of 0x89 differs by 0x80, which counts as one bit.
  for (std::size_t i = 0; i < 8; ++i) bits += std::popcount(static_cast<unsigned>(bytes_[i] ^ PngSignature[i]));
  RepairAction a;
  a.Kind = "signature-restored";
  a.Begin = 0;
  a.End = 8;
  a.Proof = "The signature is a constant; " + Dec(bits) + " of its bits differed, and an IHDR chunk with a passing " +
            "CRC follows it.";
  std::memcpy(bytes_.data(), PngSignature.data(), 8);
  Act(std::move(a));
  return true;
}

// Lengths that line the CRC and the next chunk up, and type bytes with one flipped bit, until the
// walk holds together or nothing more is proven.
void Repairer::Structure() {
  // Each round makes at most one fix and walks again, because a changed length or type can alter
  // every chunk found after it. A round without a fix returns, and the limit of 256 bounds the
  // work.
  for (int round = 0; round < 256; ++round) {
    layout_ = WalkLayout(bytes_.data(), bytes_.size(), 8);
    if (!layout_.BadHeaderAtEnd && !layout_.CutOff) return;
    if (!layout_.Chunks.empty()) {
      const ChunkAt& last = layout_.Chunks.back();
      // A failing CRC on the last chunk makes its length the suspect for the walk going wrong;
      // with a passing CRC the length is left alone. Twelve bytes are the least a chunk takes.
      if (!last.CrcOk() && bytes_.size() - static_cast<std::size_t>(last.Offset) >= 12) {
        const int64_t good = FindGoodLength(bytes_.data(), bytes_.size(), static_cast<std::size_t>(last.Offset));
        if (good >= 0 && good != last.Length) {
          RepairAction a;
          a.Kind = "length-corrected";
          a.Chunk = static_cast<int32_t>(layout_.Chunks.size());
          a.Type = last.TypeName();
          a.Begin = last.Offset;
          a.End = last.Offset + 4;
          a.Proof = "Stored length " + Dec(last.Length) + " leaves the walk at bytes that are no chunk; with length " +
                    Dec(good) + " the CRC passes and the next chunk's type (or the end of the file) follows, and no " +
                    "other length does both.";
          PutBig32(bytes_.data() + last.Offset, static_cast<uint32_t>(good));
          Act(std::move(a));
          continue;
        }
      }
    }
    if (layout_.BadHeaderAtEnd) {
      const auto at = static_cast<std::size_t>(layout_.End);
      if (bytes_.size() - at >= 12) {
        const uint32_t length = BigEndian32(bytes_.data() + at);
        BitFix fix;
        // The whole chunk must lie inside the bytes before its CRC can be computed. Only a flip in
        // bytes 4 to 7, the type, can explain a header refused for its letters; flips elsewhere
        // are not applied here.
        if (length <= MaxChunkLength && bytes_.size() - at - 12 >= length &&
            FindBitFlip(Solver(), bytes_.data() + at, length, fix) && fix.Byte >= 4 && fix.Byte < 8) {
          uint8_t& b = bytes_[at + static_cast<std::size_t>(fix.Byte)];
          b = static_cast<uint8_t>(b ^ (1u << fix.Bit));
          // Example: a type that starts with 0xC9 gets its 'I' (0x49) back when bit 7 is flipped.
          // If the four bytes still are not all letters, the flip is undone below.
          if (IsChunkType(bytes_.data() + at + 4)) {
            RepairAction a;
            a.Kind = "bit-flip-corrected";
            // The refused header is not in layout_.Chunks, so its chunk is the one after the last
            // listed.
            a.Chunk = static_cast<int32_t>(layout_.Chunks.size()) + 1;
            a.Type = std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                                 bytes_.begin() + static_cast<std::ptrdiff_t>(at) + 8);
            a.Begin = static_cast<int64_t>(at) + fix.Byte;
            a.End = a.Begin + 1;
            a.Proof = "The type bytes are no chunk type; flipping bit " + Dec(fix.Bit) + " of byte " + Dec(a.Begin) +
                      " makes them one and makes the CRC pass, and the CRC's syndrome fits no other single bit.";
            Act(std::move(a));
            continue;
          }
          b = static_cast<uint8_t>(b ^ (1u << fix.Bit));
        }
      }
    }
    return;
  }
}

// Tries a one-bit fix on each whole chunk whose CRC fails. CRC-32 is linear under XOR, so the
// difference between computed and stored CRC depends on which bits changed and not on the data
// itself. A cut-off chunk has no stored CRC and is passed over.
void Repairer::BitFlips() {
  int32_t number = 0;
  for (const ChunkAt& c : layout_.Chunks) {
    ++number;
    if (!c.Whole || c.CrcOk()) continue;
    BitFix fix;
    if (FindBitFlip(Solver(), bytes_.data() + c.Offset, c.Length, fix)) {
      RepairAction a;
      a.Kind = "bit-flip-corrected";
      a.Chunk = number;
      a.Type = c.TypeName();
      a.Begin = c.Offset + fix.Byte;
      a.End = a.Begin + 1;
      // Positions count from the length field. In an IHDR of length 13, bytes 4 to 7 are the type,
      // 8 to 20 the data and 21 to 24 the CRC.
      const char* where = fix.Byte < 8 ? "type" : fix.Byte < 8 + int64_t{c.Length} ? "data" : "stored CRC";
      a.Proof = "CRC computed " + Hex(c.ComputedCrc, 8) + ", stored " + Hex(c.StoredCrc, 8) + "; their difference " +
                Hex(c.ComputedCrc ^ c.StoredCrc, 8) + " is the trace of exactly one bit, bit " + Dec(fix.Bit) +
                " of byte " + Dec(a.Begin) + " (in the " + where + "), and with it flipped back the CRC passes.";
      uint8_t& b = bytes_[static_cast<std::size_t>(a.Begin)];
      b = static_cast<uint8_t>(b ^ (1u << fix.Bit));
      Act(std::move(a));
      continue;
    }
    // Tried only when no single bit explains the failure; without a result the chunk is left for
    // Unproven.
    if (c.Is("IHDR") && number == 1) IhdrSize(c, number);
  }
  // A flip can change a type, even into or out of IEND, so the list and the place where the walk
  // stops are taken afresh.
  layout_ = WalkLayout(bytes_.data(), bytes_.size(), 8);
}

// Width and height from the IHDR CRC: of the sizes whose rows make up exactly the image data's
// inflated size, the one whose IHDR has the stored CRC, if exactly one does.
bool Repairer::IhdrSize(const ChunkAt& ihdr, int32_t number) {
  if (ihdr.Length != 13) return false;
  uint8_t* h = bytes_.data() + ihdr.Offset;
  const int depth = h[16], colorType = h[17], interlace = h[20];
  const int channels = Channels(colorType);
  // The passes of an interlaced image have rows of different lengths, so its total is not one row
  // size times the height.
  if (channels == 0 || interlace != 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16))
    return false;
  std::vector<uint8_t> zlib;
  // Joins the first unbroken run of IDAT chunks, which carry one zlib stream between them. Another
  // chunk or a cut-off IDAT ends the run; with no IDAT at all InflatedSize gets an empty vector
  // and returns -1.
  for (const ChunkAt& c : layout_.Chunks) {
    if (c.Is("IDAT") && c.Whole) zlib.insert(zlib.end(), bytes_.begin() + c.DataPos(), bytes_.begin() + c.DataPos() + c.Length);
    else if (!zlib.empty()) break;
  }
  const int64_t inflated = Inflater::InflatedSize(zlib.data(), zlib.size(), uint64_t{1} << 32);
  if (inflated <= 0) return false;
  const uint32_t stored = ihdr.StoredCrc;
  const uint64_t bpp = static_cast<uint64_t>(depth) * static_cast<uint64_t>(channels);
  const auto total = static_cast<uint64_t>(inflated);
  // The 17 bytes the IHDR's CRC covers, type and data, with the width at 4 and the height at 8.
  // The other fields stay as the file has them, so a match covers them too.
  uint8_t trial[17];
  std::memcpy(trial, h + 4, 17);
  int matches = 0;
  uint32_t goodW = 0, goodH = 0;
  // A row is one filter byte plus rowBytes, which gives the height: for a total of 30 and rowBytes
  // 9 it is 3.
  auto tryRow = [&](uint64_t rowBytes) {
    const uint64_t height = total / (rowBytes + 1);
    if (height == 0 || height > 0x7FFFFFFF) return;
    // Widths whose rows take rowBytes bytes: ceil(w * bpp / 8) == rowBytes.
    const uint64_t lo = (rowBytes - 1) * 8 / bpp + 1, hi = rowBytes * 8 / bpp;
    // Example: with 24 bits per pixel and rowBytes 9, lo and hi are both 3; with rowBytes 10, lo
    // is 4 and hi 3, so no width fits. With 1 bit per pixel and rowBytes 2, the widths 9 to 16 are
    // tried.
    for (uint64_t w = lo; w <= hi && w <= 0x7FFFFFFF; ++w) {
      PutBig32(trial + 4, static_cast<uint32_t>(w));
      PutBig32(trial + 8, static_cast<uint32_t>(height));
      if (CrcFinal(CrcUpdate(CrcPreset, trial, 17)) == stored) {
        ++matches;
        goodW = static_cast<uint32_t>(w);
        goodH = static_cast<uint32_t>(height);
      }
    }
  };
  // A row with its filter byte must divide the total, so divisors are taken in pairs up to the
  // square root; a size of 1 would leave no room for pixels. For a total of 36 the pair 6 and 6 is
  // tried once, since a second try would count the same size twice and break the test for a single
  // match.
  for (uint64_t d = 1; d * d <= total; ++d) {
    if (total % d != 0) continue;
    if (d >= 2) tryRow(d - 1);
    if (total / d != d && total / d >= 2) tryRow(total / d - 1);
  }
  if (matches != 1) return false;
  RepairAction a;
  a.Kind = "ihdr-size-recovered";
  a.Chunk = number;
  a.Type = "IHDR";
  a.Begin = ihdr.Offset + 8;
  a.End = ihdr.Offset + 16;
  // Put together before the header is changed, as it quotes the old width and height.
  a.Proof = "The image data inflates to " + Dec(inflated) + " bytes; of the widths and heights whose rows make up " +
            "exactly that, only " + Dec(goodW) + " x " + Dec(goodH) + " gives the stored IHDR CRC " + Hex(stored, 8) +
            " (the file says " + Dec(BigEndian32(h + 8)) + " x " + Dec(BigEndian32(h + 12)) + ").";
  PutBig32(h + 8, goodW);
  PutBig32(h + 12, goodH);
  Act(std::move(a));
  return true;
}

// Turns the finished walk into the list the later stages work on. It has to follow every fix that
// can move a chunk's borders, because offsets and lengths are not derived again after this.
void Repairer::BuildPieces() {
  int32_t number = 0;
  for (const ChunkAt& c : layout_.Chunks) {
    Piece p;
    p.Number = ++number;
    p.Offset = c.Offset;
    p.Length = c.Length;
    p.Type = c.Type;
    p.Whole = c.Whole;
    pieces_.push_back(std::move(p));
  }
  // At most one of these two flags is set, since the walk stops at the first such place. brokenAt_
  // counts only together with brokenAfter_.
  cutInside_ = layout_.CutOff;
  brokenAfter_ = layout_.BadHeaderAtEnd;
  brokenAt_ = layout_.End;
  if (brokenAfter_) keepRestFrom_ = brokenAt_;
}

// Nothing is erased from bytes_ here: no piece covers the bytes after IEND and keepRestFrom_ is -1
// then, so Assemble leaves them out. A copy is kept in the result.
void Repairer::Trailing() {
  if (!layout_.EndedAtIend || layout_.End >= static_cast<int64_t>(bytes_.size())) return;
  RepairAction a;
  a.Kind = "trailing-data-removed";
  a.Chunk = static_cast<int32_t>(layout_.Chunks.size());
  a.Type = "IEND";
  a.Begin = layout_.End;
  a.End = static_cast<int64_t>(bytes_.size());
  a.Proof = "Nothing after IEND belongs to the PNG data stream; " + Dec(a.End - a.Begin) + " bytes taken off.";
  result_.Trailing.assign(bytes_.begin() + layout_.End, bytes_.end());
  Act(std::move(a));
}

bool ImageDataWhole(const uint8_t* data, std::size_t size, uint64_t memory) {
  const picture::Picture pic = DecodeBytes(data, size, memory);
  return pic.HasPixels() && !pic.IsDamaged();
}

// Number, Offset and Length keep their defaults; the filled Own tells the other stages that this
// chunk does not lie in the working copy.
void Repairer::AddMadeChunk(const char* type, const uint8_t* data, std::size_t length) {
  Piece p;
  std::memcpy(p.Type.data(), type, 4);
  p.Own = MakeChunk(type, data, length);
  pieces_.push_back(std::move(p));
}

// Gives a file without IEND a proper end, or records why not. The cases go from proven to
// destructive: add a missing IEND, complete a partial one, drop a broken tail on request,
// re-encode the image data on request. It relies on a cut-off chunk still being the last piece,
// which holds because Unproven skips pieces that are not whole.
void Repairer::Ending() {
  if (layout_.EndedAtIend) return;
  auto addIend = [&](const std::string& proof, bool proven) {
    AddMadeChunk("IEND", nullptr, 0);
    RepairAction a;
    a.Kind = "iend-added";
    a.Begin = a.End = static_cast<int64_t>(bytes_.size());
    a.Proven = proven;
    a.Proof = proof;
    Act(std::move(a));
  };
  if (!cutInside_ && !brokenAfter_) {
    addIend("The file ends after a whole chunk without IEND; IEND has no data, so its bytes are fixed.", true);
    return;
  }
  // The chunk the file ends in, or the bytes where no chunk is.
  const int64_t from = cutInside_ ? pieces_.back().Offset : brokenAt_;
  // The bytes left of the chunk are the start of IEND's twelve fixed bytes.
  static const uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  // Example: a tail of 00 00 00 00 49 is five bytes long and equals the first five of kIend. The
  // test for under 12 bytes comes first and keeps the comparison inside that array.
  const bool inIend = cutInside_ && bytes_.size() - static_cast<std::size_t>(from) < 12 &&
                      std::memcmp(bytes_.data() + from, kIend, bytes_.size() - static_cast<std::size_t>(from)) == 0;
  if (inIend) {
    pieces_.pop_back();
    addIend("The file ends inside IEND (its first " + Dec(static_cast<int64_t>(bytes_.size()) - from) +
            " bytes are there), which has no data; its 12 bytes are fixed.", true);
    return;
  }
  const bool idat = cutInside_ && pieces_.back().Offset + 8 <= static_cast<int64_t>(bytes_.size()) &&
                    pieces_.back().Is("IDAT");
  // Without the partial chunk (or the broken rest), does the image still decode whole?
  std::vector<uint8_t> before(bytes_.begin(), bytes_.begin() + from);
  const bool imageWhole = ImageDataWhole(before.data(), before.size(), options_.PictureMemory);
  // Bit 0x20 of the first type byte is the letter's case: set in 't' (0x74), so ancillary, and
  // clear in 'I' (0x49), so critical. A cut-off critical chunk is not dropped on this path, even
  // if the image decodes without it.
  const bool ancillary = cutInside_ && pieces_.back().Offset + 8 <= static_cast<int64_t>(bytes_.size()) &&
                         (pieces_.back().Type[0] & 0x20) != 0;
  if (imageWhole && (ancillary || brokenAfter_)) {
    if (!options_.DropBroken) {
      result_.Unresolved.push_back(std::string(brokenAfter_ ? "The bytes from " + Dec(from) + " are no chunks"
                                                            : "The file ends inside ancillary chunk " +
                                                                  Dec(pieces_.back().Number) + " (" +
                                                                  pieces_.back().TypeName() + ")") +
                                   "; --drop-broken drops them and ends the file with IEND.");
      return;
    }
    RepairAction a;
    a.Kind = "broken-dropped";
    a.Chunk = cutInside_ ? pieces_.back().Number : 0;
    a.Type = cutInside_ ? pieces_.back().TypeName() : std::string();
    a.Begin = from;
    a.End = static_cast<int64_t>(bytes_.size());
    a.Proven = false;
    a.Proof = "Dropped on request (--drop-broken): " + Dec(a.End - a.Begin) + " bytes that are " +
              (cutInside_ ? "a chunk cut off" : "no chunks") + "; the image data before them decodes whole.";
    // The tail has to go before IEND is appended, as a piece if the file was cut, through
    // keepRestFrom_ if it ended in unreadable bytes. With keepRestFrom_ still set, Assemble would
    // write those bytes after IEND.
    if (cutInside_) pieces_.pop_back();
    keepRestFrom_ = -1;
    Act(std::move(a));
    addIend("After the dropped bytes the file needs its IEND; IEND has no data, so its bytes are fixed.", true);
    return;
  }
  if (!options_.Salvage) {
    result_.Unresolved.push_back(
        std::string(idat ? "The file ends inside the image data (chunk " + Dec(pieces_.back().Number) + ", IDAT)"
                         : "The image data does not decode whole before the damage at byte " + Dec(from)) +
        "; --salvage re-encodes it from its decodable rows (changing pixels).");
    return;
  }
  Salvage();
}

// Decodes the working copy with its damaged end, so that rows held by a partial last IDAT count
// too. The pieces stay untouched until both pixels and an IDAT piece are known to exist.
void Repairer::Salvage() {
  // The rows the data up to the damage gives, re-encoded; every chunk from the first IDAT on is
  // replaced by the new image data and IEND.
  const picture::Picture pic = DecodeBytes(bytes_.data(), bytes_.size(), options_.PictureMemory);
  if (!pic.HasPixels()) {
    result_.Unresolved.push_back("The image data cannot be salvaged: " + pic.Problem);
    return;
  }
  std::size_t firstIdat = pieces_.size();
  for (std::size_t i = 0; i < pieces_.size(); ++i)
    if (pieces_[i].Is("IDAT")) {
      firstIdat = i;
      break;
    }
  if (firstIdat == pieces_.size()) {
    result_.Unresolved.push_back("The image data cannot be salvaged: there is no IDAT chunk.");
    return;
  }
  std::vector<uint8_t> filtered;
  const int64_t rowsGood = pic.TotalRows - pic.DamagedRows;
  // Rows go out pass by pass, the order a PNG stream has them in. An interlaced image can have
  // empty passes (at 1 x 1 pixel only the first holds a row), and those add not even a filter
  // byte.
  for (int pass = 0; pass < pic.PassCount; ++pass) {
    const auto& layout = pic.Passes[static_cast<std::size_t>(pass)];
    if (layout.Width == 0 || layout.Height == 0) continue;
    for (uint32_t r = 0; r < layout.Height; ++r) {
      filtered.push_back(0);  // filter type None: the rows are stored unfiltered
      const uint8_t* row = pic.Raw.data() + layout.Offset + r * layout.RowBytes;
      filtered.insert(filtered.end(), row, row + layout.RowBytes);
    }
  }
  const std::vector<uint8_t> zlib = ZlibStored(filtered.data(), filtered.size());
  const int64_t from = pieces_[firstIdat].Offset;
  const int32_t firstNumber = pieces_[firstIdat].Number;
  // Takes off the first IDAT and every piece after it, a cut-off one included; its offset and
  // number therefore had to be read before this.
  pieces_.resize(firstIdat);
  keepRestFrom_ = -1;
  constexpr std::size_t kIdatSize = std::size_t{1} << 20;
  // Example: a stream of 2500000 bytes becomes two chunks of 1048576 bytes and one of 402848.
  for (std::size_t at = 0; at < zlib.size(); at += kIdatSize)
    AddMadeChunk("IDAT", zlib.data() + at, std::min(kIdatSize, zlib.size() - at));
  AddMadeChunk("IEND", nullptr, 0);
  RepairAction a;
  a.Kind = "image-data-reencoded";
  a.Chunk = firstNumber;
  a.Type = "IDAT";
  a.Begin = from;
  a.End = static_cast<int64_t>(bytes_.size());
  a.Proven = false;
  a.ChangesPixels = true;
  a.Proof = "Salvaged on request (--salvage): " + Dec(rowsGood) + " of " + Dec(pic.TotalRows) +
            " rows decoded; the others are filled with zero bytes. The image data is written anew in stored " +
            "DEFLATE blocks (unfiltered rows, no compression), and the chunks after it are left out.";
  Act(std::move(a));
}

// A chunk between two IDAT chunks splits the image data; taking it out would join the runs and
// change which bytes the image data is, which no rule of order decides.
bool BetweenIdats(const std::vector<Piece>& pieces, std::size_t i) {
  bool before = false, after = false;
  for (std::size_t k = 0; k < i; ++k) before = before || pieces[k].Is("IDAT");
  for (std::size_t k = i + 1; k < pieces.size(); ++k) after = after || pieces[k].Is("IDAT");
  return before && after;
}

// Of a chunk type that may occur once, the first piece stays and later identical ones go. When two
// differ, nothing shows which is right, so both stay and the conflict is recorded.
void Repairer::Duplicates() {
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const Piece& first = pieces_[i];
    if (!first.Whole || !first.Own.empty()) continue;
    const KnownChunk* k = Entry(first.Type, options_.Png3);
    if (k == nullptr || k->Repeatable || first.Is("IEND")) continue;
    // j moves on only when nothing was erased, since the next piece slides into its place. Erasing
    // behind i keeps the reference first valid.
    for (std::size_t j = i + 1; j < pieces_.size();) {
      const Piece& copy = pieces_[j];
      if (copy.Type != first.Type || !copy.Whole || !copy.Own.empty() || BetweenIdats(pieces_, j)) {
        ++j;
        continue;
      }
      if (copy.Length != first.Length ||
          std::memcmp(bytes_.data() + copy.Offset, bytes_.data() + first.Offset, first.Length + std::size_t{12}) != 0) {
        result_.Unresolved.push_back("Chunk " + Dec(copy.Number) + " (" + copy.TypeName() + ") may occur once and " +
                                     "differs from chunk " + Dec(first.Number) + ": no one right copy to keep.");
        ++j;
        continue;
      }
      RepairAction a;
      a.Kind = "duplicate-dropped";
      a.Chunk = copy.Number;
      a.Type = copy.TypeName();
      a.Begin = copy.Offset;
      a.End = copy.Offset + 12 + copy.Length;
      a.Proof = "A " + copy.TypeName() + " chunk may occur once; this one repeats chunk " + Dec(first.Number) +
                " byte for byte.";
      Act(std::move(a));
      pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(j));
    }
  }
}

// Moves a misplaced ancillary chunk to where its rules allow it. Duplicates has to run before, so
// that identical copies are gone when a place is sought. Without a whole 13-byte IHDR in front the
// colour type cannot be read, and nothing is moved.
void Repairer::Order() {
  if (pieces_.empty() || !pieces_[0].Is("IHDR") || pieces_[0].Length != 13 || !pieces_[0].Whole ||
      !pieces_[0].Own.empty())
    return;
  // Eight header bytes, then width (4), height (4) and bit depth (1) come before the colour type.
  const int colorType = bytes_[static_cast<std::size_t>(pieces_[0].Offset) + 17];
  auto firstOf = [&](std::string_view type) -> std::ptrdiff_t {
    for (std::size_t i = 0; i < pieces_.size(); ++i)
      if (std::memcmp(pieces_[i].Type.data(), type.data(), 4) == 0) return static_cast<std::ptrdiff_t>(i);
    return -1;
  };
  for (std::size_t i = 1; i < pieces_.size(); ++i) {
    // A copy, because the erase below would leave a reference on another piece.
    const Piece p = pieces_[i];
    const KnownChunk* k = Entry(p.Type, options_.Png3);
    if (k == nullptr || k->Repeatable || !p.Whole || (p.Type[0] & 0x20) == 0 || BetweenIdats(pieces_, i)) continue;
    // The place the rules leave: before the first of each Before type, after each After type.
    std::ptrdiff_t upper = static_cast<std::ptrdiff_t>(pieces_.size()), lower = 0;
    // upper is the index of the earliest chunk this one must precede, lower that of the latest it
    // must follow. Starting lower at 0 keeps IHDR in front.
    bool violated = false;
    for (const OrderRule& rule : k->Rules) {
      if (rule.Kind == Order::None || rule.Kind == Order::NotBetweenIdats) continue;
      const std::ptrdiff_t other = firstOf(rule.Other);
      // Kinds other than Before and After work like After, but only for colour type 3, the palette
      // images.
      if (rule.Kind == Order::Before) {
        if (other >= 0 && other < static_cast<std::ptrdiff_t>(i)) violated = true;
        if (other >= 0) upper = std::min(upper, other);
      } else if (rule.Kind == Order::After || colorType == 3) {
        if (other < 0) {
          violated = false;  // the other chunk is missing: no place is right
          upper = -1;
          break;
        }
        if (other > static_cast<std::ptrdiff_t>(i)) violated = true;
        lower = std::max(lower, other);
      }
    }
    // Example: in IHDR, PLTE, gAMA, IDAT, with gAMA due before PLTE and IDAT, i is 2, upper 1 and
    // lower 0. The target is then 1, which gives IHDR, gAMA, PLTE, IDAT.
    if (!violated || upper < 0 || lower >= upper) continue;
    const std::ptrdiff_t target = lower + 1 <= upper ? upper : lower + 1;
    RepairAction a;
    a.Kind = "chunk-moved";
    a.Chunk = p.Number;
    a.Type = p.TypeName();
    a.Begin = p.Offset;
    a.End = p.Offset + 12 + p.Length;
    const Piece& anchor = pieces_[static_cast<std::size_t>(std::min<std::ptrdiff_t>(target, static_cast<std::ptrdiff_t>(pieces_.size()) - 1))];
    a.Proof = "A " + p.TypeName() + " chunk stands where the order rules forbid it; it is the only one, so it moves " +
              "unchanged to before chunk " + Dec(anchor.Number) + " (" + anchor.TypeName() + "), where they allow it.";
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i));
    // Erasing shifts later indexes down by one. Example: in IHDR, tRNS, PLTE, IDAT, with tRNS due
    // after PLTE and before IDAT, i is 1 and the target 3; after the erase the place before IDAT
    // is 2.
    const std::ptrdiff_t at = target > static_cast<std::ptrdiff_t>(i) ? target - 1 : target;
    pieces_.insert(pieces_.begin() + at, p);
    Act(std::move(a));
  }
}

// Deals with CRCs that still fail after the proven fixes, as far as the options allow. For an
// ancillary chunk dropping wins over recomputing; with neither option the fault is only recorded.
// A cut-off chunk has no CRC to test and is left for Ending.
void Repairer::Unproven() {
  for (std::size_t i = 0; i < pieces_.size();) {
    Piece& p = pieces_[i];
    if (!p.Whole || !p.Own.empty()) {
      ++i;
      continue;
    }
    const uint8_t* c = bytes_.data() + p.Offset;
    const uint32_t computed = ChunkCrc(c, p.Length), stored = BigEndian32(c + 8 + p.Length);
    if (computed == stored) {
      ++i;
      continue;
    }
    const bool ancillary = (p.Type[0] & 0x20) != 0;
    RepairAction a;
    a.Chunk = p.Number;
    a.Type = p.TypeName();
    a.Proven = false;
    if (ancillary && options_.DropBroken) {
      a.Kind = "broken-dropped";
      a.Begin = p.Offset;
      a.End = p.Offset + 12 + p.Length;
      a.Proof = "Dropped on request (--drop-broken): an ancillary chunk whose CRC fails (computed " + Hex(computed, 8) +
                ", stored " + Hex(stored, 8) + ") and that no proven fix mends.";
      Act(std::move(a));
      pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (options_.TrustData) {
      a.Kind = "crc-recomputed";
      // Example: a chunk at byte 33 with length 9 has its CRC in bytes 50 to 53.
      a.Begin = p.Offset + 8 + p.Length;
      a.End = a.Begin + 4;
      // Set for the chunk types that determine the pixels, since their unproven data is now
      // accepted.
      a.ChangesPixels = p.Is("IDAT") || p.Is("PLTE") || p.Is("IHDR") || p.Is("tRNS");
      a.Proof = "Recomputed on request (--trust-data): the data is taken as it is, unproven; stored " + Hex(stored, 8) +
                ", now " + Hex(computed, 8) + ".";
      PutBig32(bytes_.data() + a.Begin, computed);
      Act(std::move(a));
    } else {
      result_.Unresolved.push_back("The CRC of chunk " + Dec(p.Number) + " (" + p.TypeName() + ") fails and no " +
                                   "proven fix mends it; " + (ancillary ? "--drop-broken drops it, " : "") +
                                   "--trust-data recomputes it.");
    }
    ++i;
  }
}

std::vector<uint8_t> Repairer::Assemble() const {
  std::vector<uint8_t> out(PngSignature.begin(), PngSignature.end());
  for (const Piece& p : pieces_) {
    const uint8_t* b = PieceBytes(p);
    std::size_t n = p.Own.empty() ? std::size_t{p.Length} + 12 : p.Own.size();
    // A chunk the file ends in stays as far as it goes.
    if (p.Own.empty()) n = std::min(n, bytes_.size() - static_cast<std::size_t>(p.Offset));
    // Example: a chunk at byte 100 of 1000 with a stored length of 8192 would take 8204 bytes but
    // adds the 900 that are there.
    out.insert(out.end(), b, b + n);
  }
  if (keepRestFrom_ >= 0) out.insert(out.end(), bytes_.begin() + keepRestFrom_, bytes_.end());
  return out;
}

// The order matters. Signature settles where walks start, Structure the chunk borders, and
// BitFlips needs those borders to know which bytes a CRC covers. Unproven follows so that it sees
// only what the proven fixes could not mend. Ending comes before Duplicates and Order because it
// expects a cut-off chunk at the end of the list.
RepairResult Repairer::Run() {
  result_.InputSize = static_cast<int64_t>(inputSize_);
  result_.InputSha256 = Sha256Hex(Sha256Of(input_, inputSize_));
  result_.PixelsBefore = PixelDigest(DecodeBytes(input_, inputSize_, options_.PictureMemory));
  // A member is not moved on return by itself; std::move avoids copying the whole result.
  if (!Signature()) return std::move(result_);
  Structure();
  BitFlips();
  BuildPieces();
  Trailing();
  Unproven();
  if (pieces_.empty() || !pieces_[0].Is("IHDR")) {
    result_.Refusal = "No IHDR chunk at the start of the file: nothing to build a repair on.";
    // No output is written, so the actions recorded so far must not appear as done.
    result_.Actions.clear();
    return std::move(result_);
  }
  Ending();
  Duplicates();
  Order();
  if (result_.Actions.empty()) {
    result_.Refusal = "No proven fix exists for this file.";
    for (const std::string& u : result_.Unresolved) result_.Refusal += " " + u;
    return std::move(result_);
  }
  // Unresolved faults can remain in the output. The digest and the check below therefore run on
  // the assembled bytes and not on the working copy.
  result_.Output = Assemble();
  result_.Written = true;
  result_.OutputSha256 = ShaHex(result_.Output);
  result_.PixelsAfter = PixelDigest(DecodeBytes(result_.Output.data(), result_.Output.size(), options_.PictureMemory));
  result_.Recheck = CheckBytes(result_.Output.data(), result_.Output.size(), options_.Png3);
  return std::move(result_);
}

}  // namespace

// Each call works on its own copy in a new Repairer, so calls share no state; data is only read
// and has to last until the return.
RepairResult Repair(const uint8_t* data, std::size_t size, const RepairOptions& options) {
  return Repairer(data, size, options).Run();
}

// Without a written file, output is null, refused gives the reason and recheck is left out. In an
// action a missing chunk or type is written as null, so that its keys are the same each time.
std::string ReceiptJson(const RepairResult& r, const std::string& inputName, const std::string& outputName) {
  JsonWriter w;
  w.BeginObject();
  w.Key("input").BeginObject().Key("file").Name(inputName).Key("size").Number(r.InputSize);
  w.Key("sha256").Latin1(r.InputSha256).EndObject();
  w.Key("output");
  if (r.Written) {
    w.BeginObject()
        .Key("file")
        .Name(outputName)
        .Key("size")
        .Number(static_cast<int64_t>(r.Output.size()))
        .Key("sha256")
        .Latin1(r.OutputSha256)
        .EndObject();
  } else {
    w.Null();
  }
  if (!r.Written) w.Key("refused").Latin1(r.Refusal);
  w.Key("actions").BeginArray();
  // Stays true when there are no actions, as in a refusal.
  bool allProven = true;
  for (const RepairAction& a : r.Actions) {
    allProven = allProven && a.Proven;
    w.BeginObject().Key("kind").Latin1(a.Kind).Key("chunk");
    if (a.Chunk > 0) w.Number(a.Chunk); else w.Null();
    w.Key("type");
    if (a.Type.empty()) w.Null(); else w.Latin1(a.Type);
    w.Key("begin").Number(a.Begin).Key("end").Number(a.End);
    w.Key("proven").Bool(a.Proven).Key("changes_pixels").Bool(a.ChangesPixels).Key("proof").Latin1(a.Proof);
    w.EndObject();
  }
  w.EndArray();
  w.Key("all_proven").Bool(allProven);
  w.Key("pixels_before");
  if (r.PixelsBefore) w.Latin1(*r.PixelsBefore); else w.Null();
  w.Key("pixels_after");
  if (r.PixelsAfter) w.Latin1(*r.PixelsAfter); else w.Null();
  w.Key("pixels_unchanged").Bool(r.PixelsUnchanged());
  w.Key("unresolved").BeginArray();
  for (const std::string& u : r.Unresolved) w.Latin1(u);
  w.EndArray();
  if (r.Written) {
    const CheckFacts& f = r.Recheck;
    w.Key("recheck").BeginObject().Key("ok").Bool(f.Ok());
    w.Key("error_count").Number(f.ErrorCount).Key("warning_count").Number(f.WarningCount);
    w.Key("stop");
    if (f.Stop != StopKind::None) w.Latin1(f.StopText); else w.Null();
    w.Key("left").BeginArray();
    for (const ReportChunk& c : f.Chunks)
      for (const ReportMessage& m : c.Messages) {
        // Only messages numbered up to SevWarning are listed; a chunk without one adds no entry.
        if (m.Sev > SevWarning) continue;
        w.BeginObject().Key("chunk").Number(c.Number).Key("type").Latin1(c.Type);
        w.Key("severity").Number(m.Sev).Key("code");
        if (m.Code().empty()) w.Null(); else w.Latin1(m.Code());
        w.Key("text").Latin1(m.Text).EndObject();
      }
    w.EndArray().EndObject();
  }
  w.EndObject();
  return w.Text();
}

}  // namespace quillet::repair
